#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/ExpansionPort.h"
#include "expansion/ElkSdSpi.h"
#include "expansion/SdCard.h"

namespace kestrove {

// Snapshot chunk of the ElkSD64 (class &04): the card and the RAM.
inline constexpr std::uint16_t kChunkElkSd64 = 0x04B0;

// Ramtop Retro's ElkSD64, on the Electron's expansion connector: 32 KB of sideways RAM in banks
// 12 and 13, flash in banks 14 and 15, and an SD card wired to where a Plus 1's printer port
// is, so that MMFS's Plus 1 printer port driver bit-bangs it:
//   &FC71  write: bit 0 MOSI, bit 1 SCK; every write selects the card (it stays selected)
//   &FC72  read: bit 7 MISO, bits 0-6 0. Writes do nothing (MMFS reads it with ROL, which
//          writes it back twice).
// The flash holds MMFS's sideways RAM build with a loader that copies it into RAM (bank 13);
// the flash itself cannot be written here. The RAM is kept through resets.
class ElkSd64 final : public ExpansionDevice {
public:
    static constexpr int kFirstRamBank = 12;  // and 13
    static constexpr int kFirstFlashBank = 14;  // and 15
    static constexpr std::size_t kFlashBytes = 128 * 1024;  // only the first 32 KB are reached
    static constexpr std::uint16_t kLines = 0xFC71;
    static constexpr std::uint16_t kMiso = 0xFC72;
    static constexpr std::uint8_t kMosi = 0x01;
    static constexpr std::uint8_t kClock = 0x02;
    static constexpr std::uint8_t kMisoBit = 0x80;

    // `flash`: the flash chip's image (up to 128 KB, longer is cut): its first 16 KB are bank
    // 14, the next bank 15; a bank the image does not reach is left empty.
    explicit ElkSd64(std::span<const std::uint8_t> flash = {});

    std::string_view Name() const override { return "ElkSD64"; }
    void Attach(ExpansionPort& port) override;
    std::uint8_t Read(std::uint16_t address, Cycles now) override { return Peek(address); }
    void Write(std::uint16_t address, std::uint8_t value, Cycles now) override;
    std::uint8_t Peek(std::uint16_t address) const override;
    void Reset(ResetKind kind, Cycles now) override;
    void SaveState(std::vector<StateChunk>& chunks) const override;
    [[nodiscard]] Status LoadState(std::span<const StateChunk> chunks) override;

    SdCard& card() { return card_; }
    const SdCard& card() const { return card_; }
    // A RAM bank's bytes (12 or 13).
    std::span<std::uint8_t> Ram(int bank);

private:
    ExpansionPort* port_ = nullptr;
    SdCard card_;
    std::vector<std::uint8_t> ram_;  // banks 12 and 13
    std::array<std::vector<std::uint8_t>, 2> flash_;
};

}  // namespace kestrove
