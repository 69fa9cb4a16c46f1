#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/ExpansionPort.h"
#include "expansion/ElkSdSpi.h"

namespace kestrove {

// Snapshot chunk of the ElkSD128 (class &04): the SPI controller and card, the lock, the RAM.
inline constexpr std::uint16_t kChunkElkSd128 = 0x04B1;

// Ramtop Retro's ElkSD128, on the Electron's expansion connector: 128 KB of sideways RAM in
// banks 0-7, flash in banks 12, 14 and 15, and the SD card interface of the ElkSD-Plus 1
// revision 2 (see ElkSdSpi):
//   &FC80, &FC81  the SPI controller
//   &FC82  write: the sideways RAM lock. Bit 6 set locks bank 6; bit 7 set unlocks bank 7. A
//          locked bank still takes writes from &B600 up, where MMFS keeps its workspace. 0 at
//          power-on, kept through BREAK.
//   &FC83  read: the board's identity, &80
// The only description of the lock found (MAME's model) gives the two bits opposite senses;
// that is kept, as nothing better is known. Its threshold there is past &B600 (not at it), but
// MMFS's build for this board puts its marker at &B5FE "to match the ROM/RAM threshold of
// existing hardware", so the threshold is taken as &B600, a page boundary.
// The RAM is kept through resets, so an image put in it stays. The board's joystick port is
// not modelled.
class ElkSd128 final : public ExpansionDevice {
public:
    static constexpr int kRamBanks = 8;  // banks 0-7
    static constexpr std::size_t kFlashBytes = 512 * 1024;
    static constexpr std::uint16_t kLock = 0xFC82;
    static constexpr std::uint16_t kIdentity = 0xFC83;
    static constexpr std::uint8_t kIdentityValue = 0x80;
    static constexpr std::uint8_t kLockBank6 = 0x40;
    static constexpr std::uint8_t kUnlockBank7 = 0x80;
    // A locked bank takes writes from here on (&B600).
    static constexpr std::size_t kLockedFrom = 0x3600;

    // `flash`: the flash chip's image (up to 512 KB, longer is cut; empty for none). Its
    // offsets 0, &4000 and &8000 are banks 14, 15 and 12; a bank the image does not reach is
    // left empty.
    explicit ElkSd128(std::span<const std::uint8_t> flash = {});

    std::string_view Name() const override { return "ElkSD128"; }
    void Attach(ExpansionPort& port) override;
    std::uint8_t Read(std::uint16_t address, Cycles now) override;
    void Write(std::uint16_t address, std::uint8_t value, Cycles now) override;
    std::uint8_t Peek(std::uint16_t address) const override;
    void Reset(ResetKind kind, Cycles now) override;
    void SaveState(std::vector<StateChunk>& chunks) const override;
    [[nodiscard]] Status LoadState(std::span<const StateChunk> chunks) override;

    SdCard& card() { return spi_.card(); }
    const ElkSdSpi& spi() const { return spi_; }
    std::uint8_t lock() const { return lock_; }
    // A RAM bank's bytes (0-7).
    std::span<std::uint8_t> Ram(int bank);
    // Puts an image (up to 16 KB, the rest &FF) in a RAM bank: MMFS for sideways RAM, say.
    [[nodiscard]] Status LoadRam(int bank, std::span<const std::uint8_t> image);

private:
    Cycles Now() const { return port_ ? port_->Now() : 0; }
    std::uint8_t Register(std::uint16_t address, Cycles now) const;
    void FillRam(int bank);

    ExpansionPort* port_ = nullptr;
    ElkSdSpi spi_;
    std::uint8_t lock_ = 0;
    std::vector<std::uint8_t> ram_;  // kRamBanks banks
    std::array<std::vector<std::uint8_t>, 3> flash_;  // banks 14, 15, 12; empty where the image ends
};

}  // namespace kestrove
