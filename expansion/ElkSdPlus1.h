#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/ExpansionPort.h"
#include "expansion/ElkSdSpi.h"

namespace kestrove {

// Snapshot chunk of the ElkSD-Plus 1 (class &04): the SPI controller and card, the RAM.
inline constexpr std::uint16_t kChunkElkSdPlus1 = 0x04B2;

// Ramtop Retro's ElkSD-Plus 1 (revision 2), a cartridge for a Plus 1 slot: the SPI controller
// at &FC80-&FC81 (see ElkSdSpi), a 16 KB ROM (MMFS's sideways RAM build) and 32 KB of RAM, in
// the slot's two banks:
//   even bank  &8000-&B5FF the ROM, &B600-&BFFF RAM (MMFS's workspace, in its own bank)
//   odd bank   16 KB of RAM
// Plugged after the Plus 1, it takes the slot's banks. The RAM is kept through resets.
class ElkSdPlus1 final : public ExpansionDevice {
public:
    // Where the even bank's RAM begins (&B600).
    static constexpr std::size_t kRamFrom = 0x3600;

    // In slot 1 (banks 2 and 3) or 2 (banks 0 and 1; any other number is taken as 1), with
    // `rom` (a 16 KB image, of which the RAM leaves &8000-&B5FF to be seen; a shorter one is
    // padded with &FF).
    ElkSdPlus1(int slot, std::span<const std::uint8_t> rom);

    std::string_view Name() const override { return "ElkSD-Plus 1"; }
    void Attach(ExpansionPort& port) override;
    std::uint8_t Read(std::uint16_t address, Cycles now) override { return Register(address, now); }
    void Write(std::uint16_t address, std::uint8_t value, Cycles now) override;
    std::uint8_t Peek(std::uint16_t address) const override { return Register(address, Now()); }
    void Reset(ResetKind kind, Cycles now) override;
    void SaveState(std::vector<StateChunk>& chunks) const override;
    [[nodiscard]] Status LoadState(std::span<const StateChunk> chunks) override;

    SdCard& card() { return spi_.card(); }
    const ElkSdSpi& spi() const { return spi_; }
    int evenBank() const { return evenBank_; }

private:
    Cycles Now() const { return port_ ? port_->Now() : 0; }
    std::uint8_t Register(std::uint16_t address, Cycles now) const;

    ExpansionPort* port_ = nullptr;
    int evenBank_;
    ElkSdSpi spi_;
    std::vector<std::uint8_t> even_;  // the ROM below kRamFrom, RAM above
    std::vector<std::uint8_t> odd_;
};

}  // namespace kestrove
