/*
 * Models the ElkSD64, which has two sideways RAM banks (12 and 13), up to two flash banks (14 and
 * 15) and an SD card driven bit by bit. Attach hands all the banks to the port. Writes to &FC71
 * clock the card, and reads of &FC72 return its MISO line in bit 7. Snapshots keep the card and
 * the RAM; the flash comes only from the constructor.
 */
#include "expansion/ElkSd64.h"

#include <algorithm>

#include "expansion/StateBytes.h"

namespace kestrove {

namespace {

constexpr int kFirstAddress = 0x71;
constexpr int kLastAddress = 0x72;
constexpr int kRamBanks = 2;
constexpr std::uint8_t kFloatingBus = 0xFF;
constexpr std::uint8_t kFreshRam = 0xFF;
constexpr std::uint8_t kStateVersion = 1;

}  // namespace

ElkSd64::ElkSd64(std::span<const std::uint8_t> flash) : ram_(kRamBanks * kSidewaysBankSize, kFreshRam) {
    std::vector<std::vector<std::uint8_t>> banks = ElkSdFlashBanks(flash, kFlashBytes, static_cast<int>(flash_.size()));
    std::move(banks.begin(), banks.end(), flash_.begin());
}

void ElkSd64::Attach(ExpansionPort& port) {
    port_ = &port;
    port.Claim(*this, kFirstAddress, kLastAddress);
    // The last argument separates the RAM, handed over as writable, from the flash below it.
    for (int i = 0; i < kRamBanks; ++i) port.FillBank(kFirstRamBank + i, Ram(kFirstRamBank + i), true);
    for (std::size_t i = 0; i < flash_.size(); ++i)
        if (!flash_[i].empty()) port.FillBank(kFirstFlashBank + static_cast<int>(i), flash_[i], false);
}

std::span<std::uint8_t> ElkSd64::Ram(int bank) {
    if (bank < kFirstRamBank || bank >= kFirstRamBank + kRamBanks) return {};
    return std::span(ram_).subspan(static_cast<std::size_t>(bank - kFirstRamBank) * kSidewaysBankSize, kSidewaysBankSize);
}

std::uint8_t ElkSd64::Peek(std::uint16_t address) const {
    // Only bit 7 carries the card's output. The other bits read 0, and every other address reads
    // &FF.
    if (address == kMiso) return card_.Miso() ? kMisoBit : 0;
    return kFloatingBus;
}

void ElkSd64::Write(std::uint16_t address, std::uint8_t value, Cycles now) {
    if (address != kLines) return;
    // Every write selects the card, which then stays selected, and passes it this write's SCK and
    // MOSI levels.
    card_.Select(true);
    card_.Clock((value & kClock) != 0, (value & kMosi) != 0);
}

void ElkSd64::Reset(ResetKind kind, Cycles now) {
    // BREAK leaves the card alone, and the RAM is cleared by no reset.
    if (kind == ResetKind::kPowerOn) card_.PowerOn();
}

void ElkSd64::SaveState(std::vector<StateChunk>& chunks) const {
    StateWriter w;
    w.U8(kStateVersion);
    card_.Save(w);
    w.Bytes(ram_.data(), ram_.size());
    chunks.push_back({kChunkElkSd64, std::move(w.bytes())});
}

Status ElkSd64::LoadState(std::span<const StateChunk> chunks) {
    const auto chunk = std::find_if(chunks.begin(), chunks.end(), [](const StateChunk& c) { return c.id == kChunkElkSd64; });
    if (chunk == chunks.end()) return Ok();
    StateReader r(chunk->bytes);
    const bool known = r.U8() == kStateVersion;
    const std::optional<SdCardState> card = known ? SdCard::Load(r) : std::nullopt;
    std::vector<std::uint8_t> ram(ram_.size());
    r.Bytes(ram.data(), ram.size());
    // Everything is read before this check, so a damaged chunk or an unknown version leaves the
    // card and the RAM untouched.
    if (!card || !r.ok()) return Error{"the ElkSD64's state (chunk &04B0) is damaged"};
    card_.SetState(*card);
    std::copy(ram.begin(), ram.end(), ram_.begin());
    return Ok();
}

}  // namespace kestrove
