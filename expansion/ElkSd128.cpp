/*
 * Models the ElkSD128 board at &FC80-&FC83: 128 KB of sideways RAM, up to three flash banks and an
 * ElkSdSpi controller. Attach hands the port all the banks. A write to the lock register re-fills
 * banks 6 and 7 so the port sees the new write limit. Snapshots hold the controller, the lock and
 * the RAM, but not the flash.
 */
#include "expansion/ElkSd128.h"

#include <algorithm>

#include "expansion/StateBytes.h"

namespace kestrove {

namespace {

constexpr int kFirstAddress = 0x80;
constexpr int kLastAddress = 0x83;
// Bank for each flash_ entry in order: image offset 0 goes to bank 14, &4000 to bank 15, &8000 to
// bank 12.
constexpr std::array<int, 3> kFlashBanks = {14, 15, 12};
constexpr std::uint8_t kFloatingBus = 0xFF;
constexpr std::uint8_t kFreshRam = 0xFF;
constexpr std::uint8_t kStateVersion = 1;

}  // namespace

ElkSd128::ElkSd128(std::span<const std::uint8_t> flash) : ram_(kRamBanks * kSidewaysBankSize, kFreshRam) {
    // Entries the image does not reach stay empty, and Attach skips them.
    std::vector<std::vector<std::uint8_t>> banks = ElkSdFlashBanks(flash, kFlashBytes, static_cast<int>(flash_.size()));
    std::move(banks.begin(), banks.end(), flash_.begin());
}

void ElkSd128::Attach(ExpansionPort& port) {
    port_ = &port;
    port.Claim(*this, kFirstAddress, kLastAddress);
    // port_ is set first, as FillRam does nothing without it.
    for (int bank = 0; bank < kRamBanks; ++bank) FillRam(bank);
    for (std::size_t i = 0; i < flash_.size(); ++i)
        if (!flash_[i].empty()) port.FillBank(kFlashBanks[i], flash_[i], false);
}

void ElkSd128::FillRam(int bank) {
    if (!port_) return;
    // The two bits have opposite senses. A lock_ of 0 leaves bank 6 open and bank 7 locked; &C0
    // locks bank 6 and opens bank 7.
    const bool locked = (bank == 6 && (lock_ & kLockBank6)) || (bank == 7 && !(lock_ & kUnlockBank7));
    port_->FillBank(bank, Ram(bank), true, locked ? kLockedFrom : 0);
}

std::span<std::uint8_t> ElkSd128::Ram(int bank) {
    if (bank < 0 || bank >= kRamBanks) return {};
    return std::span(ram_).subspan(static_cast<std::size_t>(bank) * kSidewaysBankSize, kSidewaysBankSize);
}

Status ElkSd128::LoadRam(int bank, std::span<const std::uint8_t> image) {
    const std::span<std::uint8_t> ram = Ram(bank);
    if (ram.empty()) return Error{"the ElkSD128's RAM is in banks 0-7, not " + std::to_string(bank)};
    if (image.empty()) return Error{"the ROM image is empty"};
    if (image.size() > kSidewaysBankSize)
        return Error{"the ROM image is " + std::to_string(image.size()) + " bytes, more than a 16 KB bank holds"};
    // The fill starts where the copy ended, so an 8 KB image leaves &2000-&3FFF as &FF.
    std::fill(std::copy(image.begin(), image.end(), ram.begin()), ram.end(), kFreshRam);
    return Ok();
}

// Reading has no side effects.
std::uint8_t ElkSd128::Read(std::uint16_t address, Cycles now) { return Register(address, now); }
std::uint8_t ElkSd128::Peek(std::uint16_t address) const { return Register(address, Now()); }

std::uint8_t ElkSd128::Register(std::uint16_t address, Cycles now) const {
    switch (address) {
        case ElkSdSpi::kData: return spi_.ReadData(now);
        case ElkSdSpi::kControl: return spi_.ReadStatus(now);
        case kIdentity: return kIdentityValue;
        default: return kFloatingBus;  // the lock register cannot be read
    }
}

void ElkSd128::Write(std::uint16_t address, std::uint8_t value, Cycles now) {
    switch (address) {
        case ElkSdSpi::kData: spi_.WriteData(value, now); break;
        case ElkSdSpi::kControl: spi_.WriteControl(value); break;
        case kLock:
            lock_ = value;
            // Both lockable banks are re-filled so the new lock takes effect at once.
            FillRam(6);
            FillRam(7);
            break;
        default: break;
    }
}

void ElkSd128::Reset(ResetKind kind, Cycles now) {
    spi_.Reset();
    // BREAK keeps the lock; power-on clears it and re-fills banks 6 and 7 to match.
    if (kind == ResetKind::kPowerOn) {
        spi_.PowerOn();
        lock_ = 0;
        FillRam(6);
        FillRam(7);
    }
}

void ElkSd128::SaveState(std::vector<StateChunk>& chunks) const {
    StateWriter w;
    w.U8(kStateVersion);
    spi_.Save(w, Now());
    w.U8(lock_);
    w.Bytes(ram_.data(), ram_.size());
    chunks.push_back({kChunkElkSd128, std::move(w.bytes())});
}

Status ElkSd128::LoadState(std::span<const StateChunk> chunks) {
    const auto chunk = std::find_if(chunks.begin(), chunks.end(), [](const StateChunk& c) { return c.id == kChunkElkSd128; });
    if (chunk == chunks.end()) return Ok();
    StateReader r(chunk->bytes);
    const bool known = r.U8() == kStateVersion;
    const std::optional<ElkSdSpi::Saved> spi = known ? ElkSdSpi::Load(r, Now()) : std::nullopt;
    const std::uint8_t lock = r.U8();
    std::vector<std::uint8_t> ram(ram_.size());
    r.Bytes(ram.data(), ram.size());
    // All fields are read into locals before this check, so a damaged chunk or an unknown version
    // changes nothing.
    if (!spi || !r.ok()) return Error{"the ElkSD128's state (chunk &04B1) is damaged"};
    spi_.Restore(*spi);
    lock_ = lock;
    std::copy(ram.begin(), ram.end(), ram_.begin());
    // Every RAM bank is re-filled so the restored lock applies.
    for (int bank = 0; bank < kRamBanks; ++bank) FillRam(bank);
    return Ok();
}

}  // namespace kestrove
