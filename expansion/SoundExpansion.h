#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/ExpansionPort.h"
#include "sound/Sn76489.h"

namespace kestrove {

// Snapshot chunk of the Sound Expansion cartridge (class &04): its latches and the SN76489.
inline constexpr std::uint16_t kChunkSoundExpansion = 0x04A8;

// The Sound Expansion cartridge: an SN76489 clocked at 4 MHz (the machine's 16 MHz crystal
// divided by four), written through a latch. Both models' registers are decoded, so software for
// either finds its chip:
//
//   &FC84 / &FC98  write: the byte for the chip, held in the latch
//   &FC85 / &FC99  write: bit 0 going from 0 to 1 hands the latched byte to the chip (a write
//                  with bit 0 set while it is already set does nothing)
//
// &FC84/&FC85 are the Project Expansions cartridge's, &FC98/&FC99 the later version 3's; each
// pair has its own latch and strobe bit. The cartridge drives nothing on reads: they give what
// an unclaimed address gives. Its sound is mixed with the ULA's through the sound stream:
// hand Chip() to SoundStream::MixSource while the cartridge is plugged in.
class SoundExpansion final : public ExpansionDevice {
public:
    static constexpr std::uint16_t kLatch = 0xFC84;
    static constexpr std::uint16_t kStrobe = 0xFC85;
    static constexpr std::uint16_t kVersion3Latch = 0xFC98;
    static constexpr std::uint16_t kVersion3Strobe = 0xFC99;

    std::string_view Name() const override { return "Sound Expansion"; }
    void Attach(ExpansionPort& port) override;
    std::uint8_t Read(std::uint16_t address, Cycles now) override;
    void Write(std::uint16_t address, std::uint8_t value, Cycles now) override;
    std::uint8_t Peek(std::uint16_t address) const override;
    // Power-on starts the chip silent; BREAK does not reach it.
    void Reset(ResetKind kind, Cycles now) override;
    void SaveState(std::vector<StateChunk>& chunks) const override;
    [[nodiscard]] Status LoadState(std::span<const StateChunk> chunks) override;

    Sn76489& Chip() { return chip_; }
    const Sn76489& Chip() const { return chip_; }

private:
    static constexpr std::size_t kPairs = 2;
    Cycles Now() const { return port_ ? port_->Now() : 0; }

    ExpansionPort* port_ = nullptr;
    Sn76489 chip_;
    std::array<std::uint8_t, kPairs> latch_{};
    std::array<bool, kPairs> strobe_{};
};

}  // namespace kestrove
