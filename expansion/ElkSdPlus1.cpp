/*
 * Models the ElkSD-Plus 1 cartridge. Its even bank holds the ROM below &B600 and RAM above it, and
 * its odd bank is all RAM. An ElkSdSpi controller answers at &FC80-&FC81. The constructor builds
 * both banks and Attach gives them to the port, and register accesses go straight to the
 * controller. Snapshots keep the controller and the RAM only, as the ROM comes from the
 * constructor.
 */
#include "expansion/ElkSdPlus1.h"

#include <algorithm>

#include "expansion/Plus1.h"
#include "expansion/StateBytes.h"

namespace kestrove {

namespace {

constexpr int kFirstAddress = 0x80;
constexpr int kLastAddress = 0x81;
constexpr std::uint8_t kFloatingBus = 0xFF;
constexpr std::uint8_t kFresh = 0xFF;
constexpr std::uint8_t kStateVersion = 1;

}  // namespace

ElkSdPlus1::ElkSdPlus1(int slot, std::span<const std::uint8_t> rom)
    : evenBank_(Plus1::EvenBank(slot == 2 ? 2 : 1)), even_(kSidewaysBankSize, kFresh), odd_(kSidewaysBankSize, kFresh) {
    // Image bytes from kRamFrom on would lie under the RAM, so they are dropped. A shorter image
    // leaves the rest of the ROM as &FF.
    rom = rom.first(std::min(rom.size(), kRamFrom));
    std::copy(rom.begin(), rom.end(), even_.begin());
}

void ElkSdPlus1::Attach(ExpansionPort& port) {
    port_ = &port;
    port.Claim(*this, kFirstAddress, kLastAddress);
    // The even bank takes writes only from kRamFrom on, which keeps the ROM part intact. The odd
    // bank takes them everywhere.
    port.FillBank(evenBank_, even_, true, kRamFrom);
    port.FillBank(evenBank_ + 1, odd_, true);
}

std::uint8_t ElkSdPlus1::Register(std::uint16_t address, Cycles now) const {
    if (address == ElkSdSpi::kData) return spi_.ReadData(now);
    if (address == ElkSdSpi::kControl) return spi_.ReadStatus(now);
    return kFloatingBus;
}

void ElkSdPlus1::Write(std::uint16_t address, std::uint8_t value, Cycles now) {
    if (address == ElkSdSpi::kData) spi_.WriteData(value, now);
    else if (address == ElkSdSpi::kControl) spi_.WriteControl(value);
}

void ElkSdPlus1::Reset(ResetKind kind, Cycles now) {
    spi_.Reset();
    if (kind == ResetKind::kPowerOn) spi_.PowerOn();
}

void ElkSdPlus1::SaveState(std::vector<StateChunk>& chunks) const {
    StateWriter w;
    w.U8(kStateVersion);
    spi_.Save(w, Now());
    // Only the RAM is saved: &3600-&3FFF of the even bank (2560 bytes), then all 16 KB of the odd
    // bank, 18,944 bytes in all.
    w.Bytes(even_.data() + kRamFrom, kSidewaysBankSize - kRamFrom);
    w.Bytes(odd_.data(), odd_.size());
    chunks.push_back({kChunkElkSdPlus1, std::move(w.bytes())});
}

Status ElkSdPlus1::LoadState(std::span<const StateChunk> chunks) {
    const auto chunk = std::find_if(chunks.begin(), chunks.end(), [](const StateChunk& c) { return c.id == kChunkElkSdPlus1; });
    if (chunk == chunks.end()) return Ok();
    StateReader r(chunk->bytes);
    const bool known = r.U8() == kStateVersion;
    const std::optional<ElkSdSpi::Saved> spi = known ? ElkSdSpi::Load(r, Now()) : std::nullopt;
    std::vector<std::uint8_t> ram(2 * kSidewaysBankSize - kRamFrom);
    r.Bytes(ram.data(), ram.size());
    // Everything is read into locals before this check, so a damaged chunk or an unknown version
    // changes nothing.
    if (!spi || !r.ok()) return Error{"the ElkSD-Plus 1's state (chunk &04B2) is damaged"};
    spi_.Restore(*spi);
    // The first 2560 bytes go back above kRamFrom in the even bank, and the rest go into the odd
    // bank.
    const auto split = static_cast<std::ptrdiff_t>(kSidewaysBankSize - kRamFrom);
    std::copy(ram.begin(), ram.begin() + split, even_.begin() + static_cast<std::ptrdiff_t>(kRamFrom));
    std::copy(ram.begin() + split, ram.end(), odd_.begin());
    return Ok();
}

}  // namespace kestrove
