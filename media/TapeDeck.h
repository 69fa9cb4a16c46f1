#pragma once

#include <cstdint>
#include <string>

#include "media/UefFile.h"

namespace kestrove {

class Machine;

// Tape chunks (class &01) that the deck plays.
inline constexpr std::uint16_t kChunkTapeData = 0x0100;          // bytes in order
inline constexpr std::uint16_t kChunkTapeDefinedData = 0x0104;   // format bytes, then data
inline constexpr std::uint16_t kChunkTapeTone = 0x0110;          // 16-bit length in cycles
inline constexpr std::uint16_t kChunkTapeToneWithByte = 0x0111;  // tone, dummy byte, tone
inline constexpr std::uint16_t kChunkTapeGap = 0x0112;           // 16-bit length
inline constexpr std::uint16_t kChunkTapeFloatGap = 0x0116;      // 32-bit float, seconds

// Plays a UEF tape into the ULA's cassette interface a byte at a time: data blocks deliver one
// byte per step into &FE04, carrier tones raise the high-tone interrupt, gaps are silence.
// The scanline clock steps it every 256 lines.
class TapeDeck {
public:
    // chunkKind while no tape chunk is current (a file holding none): nothing plays.
    static constexpr std::uint8_t kKindNone = 0xFF;
    // The dummy byte that a &0111 tone carries between its two halves.
    static constexpr std::uint8_t kDummyByte = 0xAA;

    explicit TapeDeck(Machine& machine);

    // Opens a tape (a missing or unreadable file leaves the deck empty). Always 0.
    int Insert(const std::string& name);
    void Eject();
    void Step();
    // Makes the next tape chunk that the deck plays current, around the end of the file.
    void LoadNextChunk();

    // A data block plays with the motor on: the machine runs unpaced and draws no frames.
    bool FastLoading() const { return motorOn && fastLoad; }

    std::uint8_t motorOn = 0;    // &FE07 bit 6
    std::uint8_t fastLoad = 0;   // a data block reached during play is current
    std::uint8_t dataByte = 0;   // what &FE04 reads
    std::uint8_t chunkKind = kKindNone;  // low byte of the current tape chunk's id
    std::uint32_t stepCount = 0;
    std::uint32_t stepLimit = 0;
    UefFile file;

private:
    // The parts of a &0111 chunk, in playing order.
    enum class TonePart : std::uint8_t { kBefore, kByte, kAfter };

    void DeliverByte(std::uint8_t value, bool delivered);
    void PlayTone();
    bool BeginChunk();

    Machine& machine_;
    TonePart tonePart_ = TonePart::kBefore;
    std::uint32_t stepsAfterByte_ = 0;  // &0111: length of the tone after the dummy byte
};

}  // namespace kestrove
