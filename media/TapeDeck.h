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

    // Opens a tape; a file that cannot be opened leaves the deck empty and says why.
    [[nodiscard]] Status Insert(const std::string& path);
    void Eject();
    bool HasTape() const { return file_.IsOpen(); }
    // Called every 256 scanlines: plays one step of the current chunk while the motor runs.
    void Step();
    // Makes the next tape chunk that the deck plays current, around the end of the file.
    void LoadNextChunk();

    // &FE07 bit 6.
    void SetMotor(bool on) { motorOn_ = on; }
    bool MotorOn() const { return motorOn_; }
    // What &FE04 reads, and what a write to it leaves there.
    std::uint8_t DataByte() const { return dataByte_; }
    void SetDataByte(std::uint8_t value) { dataByte_ = value; }

    // A data block plays with the motor on: the machine runs unpaced and draws no frames.
    bool FastLoading() const { return motorOn_ && fastLoad_; }
    // The low byte of the current tape chunk's id; kKindNone when nothing plays.
    std::uint8_t ChunkKind() const { return chunkKind_; }
    const UefFile& file() const { return file_; }

private:
    // The parts of a &0111 chunk, in playing order.
    enum class TonePart : std::uint8_t { kBefore, kByte, kAfter };

    void DeliverByte(std::uint8_t value, bool delivered);
    void PlayTone();
    bool BeginChunk();

    Machine& machine_;
    UefFile file_;
    bool motorOn_ = false;
    bool fastLoad_ = false;  // a data block reached during play is current
    std::uint8_t dataByte_ = 0;
    std::uint8_t chunkKind_ = kKindNone;
    std::uint32_t stepCount_ = 0;
    std::uint32_t stepLimit_ = 0;
    TonePart tonePart_ = TonePart::kBefore;
    std::uint32_t stepsAfterByte_ = 0;  // &0111: length of the tone after the dummy byte
};

}  // namespace kestrove
