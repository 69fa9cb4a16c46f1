#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/Result.h"
#include "media/CassetteFile.h"

namespace kestrove {

// A CSW file ("Compressed Square Wave"): a recording of the cassette signal as the lengths of
// its half-waves, in samples at the file's sample rate. Version 1 holds them run-length coded;
// version 2 run-length coded or, that code, zlib-compressed.
//
// The tape is read as the ULA's cassette input reads the signal: only the time between level
// changes matters, so the polarity does not. A half-wave shorter than kShortestPulseMicros is a
// glitch and passes unseen; one shorter than kShortLongSplitMicros is half a cycle of 2400 Hz,
// a longer one half a cycle of 1200 Hz; one longer than kLongestPulseMicros is silence. A 0 bit
// is one cycle of 1200 Hz (two long half-waves), a 1 bit two cycles of 2400 Hz (four short).
//
// The bits become tape chunks the deck plays at the tape's real rate: each stretch of carrier a
// tone (&0110), the bytes between them, framed as the tape carries them, explicit bits (&0102),
// and silences gaps (&0112); an origin chunk (&0000) goes first.
inline constexpr std::uint32_t kShortestPulseMicros = 31;
inline constexpr std::uint32_t kShortLongSplitMicros = 312;
inline constexpr std::uint32_t kLongestPulseMicros = 1500;

// True when the bytes begin as a CSW file does.
bool IsCswFile(std::span<const std::uint8_t> bytes);

// The tape chunks of a CSW file. Fails with a reason: "CSW file ends inside its header", "CSW
// version 3.0 is not one this program reads", "CSW sample rate of 0", "CSW compression 7 is
// unknown", "CSW data damaged: ...", "CSW file ends inside a pulse", "more than 64 MB when
// decompressed".
[[nodiscard]] Result<std::vector<TapeChunk>> ReadCswTape(std::span<const std::uint8_t> bytes, std::size_t maxBytes);

// A CSW file of these half-wave lengths (in samples), for tests and tools: version 1.01 (RLE),
// or version 2 with RLE or Z-RLE.
enum class CswLayout : std::uint8_t { kVersion1, kVersion2, kVersion2Compressed };
std::vector<std::uint8_t> MakeCswFile(const std::vector<std::uint32_t>& pulses, std::uint32_t sampleRate, CswLayout layout);

}  // namespace kestrove
