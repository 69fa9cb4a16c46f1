#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "media/CassetteFile.h"
#include "media/TapeDeck.h"

namespace kestrove::test {

// Appends one chunk as it lies in a UEF stream. `claimedLength` overrides the length field, to
// make chunks that claim more (or less) than they hold.
void AppendChunk(std::vector<std::uint8_t>& stream, std::uint16_t id, const std::vector<std::uint8_t>& data);
void AppendChunk(std::vector<std::uint8_t>& stream, std::uint16_t id, const std::vector<std::uint8_t>& data,
                 std::uint32_t claimedLength);

// The uncompressed bytes of a UEF file: header of the given version, then the chunks.
std::vector<std::uint8_t> UefStream(const std::vector<TapeChunk>& chunks, std::uint8_t minor = 5,
                                    std::uint8_t major = 0);
std::vector<std::uint8_t> UefHeader(std::uint8_t minor = 5, std::uint8_t major = 0);

// Files on the host holding `bytes` as they are, or gzip-compressed.
void WritePlainFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void WriteGzipFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
// The file's bytes, decompressed when it is a gzip stream.
std::vector<std::uint8_t> ReadDecompressed(const std::filesystem::path& path);
std::vector<std::uint8_t> ReadPlainFile(const std::filesystem::path& path);

// Writes the chunks as a compressed UEF file, tape.uef, and puts it in the deck.
[[nodiscard]] Status InsertTape(TapeDeck& tape, const std::vector<TapeChunk>& chunks);

// Runs the uefmaketape tool with the arguments (shell words); its exit status.
int RunUefmaketape(const std::string& arguments);
// Runs the blank-disc tool mkdisc the same way, its output discarded.
int RunMkdisc(const std::string& arguments);

// The half-waves, in samples at `sampleRate`, of a cassette playing these tape chunks (&0100,
// &0110 and &0112) at 1200 baud: a 0 bit one cycle of 1200 Hz, a 1 bit two of 2400 Hz, a gap
// silence. Each half-wave is rounded so that no time is lost over the tape.
std::vector<std::uint32_t> CswPulsesOf(const std::vector<TapeChunk>& chunks, std::uint32_t sampleRate);

// A tokenised BASIC program that prints "SUM IS 78", long enough to fill three tape blocks: BASIC
// tokenises what is typed at it (on a machine booted for it, so it needs the ROMs); REM lines,
// whose text is stored as it is, are put in front by hand to make the program span the blocks.
std::vector<std::uint8_t> ThreeBlockBasicProgram();

// Little-endian helpers for chunk bodies.
std::vector<std::uint8_t> Le16(std::uint32_t value);

}  // namespace kestrove::test
