#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Result.h"

namespace kestrove {

// One chunk of a tape UEF as it will be written.
struct TapeChunk {
    std::uint16_t id = 0;
    std::vector<std::uint8_t> data;
};

// A file in the Acorn cassette filing system: the name (1-10 printable characters, no spaces),
// the 32-bit load and execution addresses, and the bytes.
struct CassetteFile {
    std::string name;
    std::uint32_t load = 0;
    std::uint32_t exec = 0;
    std::vector<std::uint8_t> bytes;
};

inline constexpr std::size_t kCassetteNameMax = 10;
inline constexpr std::size_t kCassetteBlockSize = 256;
// Block numbers are 16 bits wide.
inline constexpr std::size_t kCassetteFileMax = 0x10000 * kCassetteBlockSize;

// Block flag bits.
inline constexpr std::uint8_t kCassetteLastBlock = 0x80;
inline constexpr std::uint8_t kCassetteEmptyBlock = 0x40;

// Carrier before a file's first block and between blocks, in cycles of 2400 Hz (about 5 s and
// 0.8 s, as the MOS writes), and the silence after a file's last block, in 1/2400 s.
inline constexpr std::uint16_t kCassetteLeadToneCycles = 12000;
inline constexpr std::uint16_t kCassetteBlockToneCycles = 2000;
inline constexpr std::uint16_t kCassetteFileGapUnits = 2400;

// The CFS CRC-16 as the MOS computes it: polynomial &1021, starting from 0, most significant
// bit first, no final inversion. Blocks store it high byte first.
std::uint16_t CassetteCrc(const std::uint8_t* data, std::size_t size);

// True when `name` can be a cassette file name.
bool ValidCassetteName(const std::string& name);

// The tape chunks of one file: a leading carrier tone (&0110), then each 256-byte block as a
// data chunk (&0100) holding the sync byte &2A, the header with its CRC and the data with its
// CRC, with carrier between blocks, and a gap (&0112) after the last. An empty file is one
// empty block. Empty when the name is not valid or the file is too long for 16-bit block
// numbers.
std::vector<TapeChunk> BuildCassetteChunks(const std::string& name, std::uint32_t load, std::uint32_t exec,
                                           const std::vector<std::uint8_t>& bytes);

// What the header of a block says about it.
struct CassetteBlockHeader {
    std::string name;
    std::uint16_t number = 0;
    std::uint16_t length = 0;
    std::uint8_t flags = 0;
};

// The header of a block as a tape data chunk (&0100) holds it: the sync byte &2A, then the name
// and the rest of the header with its CRC. Nothing when the bytes are no block header: too
// short, no sync byte, a name that is not one, or a CRC that does not match.
std::optional<CassetteBlockHeader> ReadCassetteBlockHeader(std::span<const std::uint8_t> chunk);
// Writes a UEF of these chunks in order. Fails when it could not be written (a partly written
// file is removed).
[[nodiscard]] Status WriteTapeChunks(const std::string& path, const std::vector<TapeChunk>& chunks);

// Writes a tape UEF holding the files in order, after an origin chunk (&0000) naming the
// maker. Fails when a file is not valid or the UEF could not be written (a partly written file
// is removed).
[[nodiscard]] Status WriteCassetteTape(const std::string& path, const std::vector<CassetteFile>& files);

}  // namespace kestrove
