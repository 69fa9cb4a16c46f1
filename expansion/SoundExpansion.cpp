/*
 * Models a cartridge that hands bytes to an SN76489 through two latch-and-strobe register pairs.
 * Attach claims both pairs on the port. Write stores a byte in the addressed pair's latch, or, on
 * a strobe write whose bit 0 rises, passes that pair's latched byte to the chip at the write's
 * cycle. Latches and strobe bits reset only at power-on, and the snapshot chunk holds them
 * followed by the chip's own state bytes.
 */
#include "expansion/SoundExpansion.h"

#include <algorithm>

#include "core/ExpansionBus.h"
#include "expansion/StateBytes.h"

namespace kestrove {

namespace {

constexpr std::uint8_t kStateVersion = 1;
// Claim takes offsets from this base, so &FC84 to &FC85 are claimed as &84 to &85.
constexpr int kFredBase = 0xFC00;

// Which latch pair an address belongs to, and whether it is the strobe.
std::size_t PairOf(std::uint16_t address) {
    // Only the four claimed addresses reach Write, so anything but the version-3 pair's addresses
    // means the first pair.
    return address == SoundExpansion::kVersion3Latch || address == SoundExpansion::kVersion3Strobe ? 1 : 0;
}
bool IsStrobe(std::uint16_t address) {
    return address == SoundExpansion::kStrobe || address == SoundExpansion::kVersion3Strobe;
}

}  // namespace

void SoundExpansion::Attach(ExpansionPort& port) {
    port_ = &port;
    port.Claim(*this, kLatch - kFredBase, kStrobe - kFredBase);
    port.Claim(*this, kVersion3Latch - kFredBase, kVersion3Strobe - kFredBase);
}

std::uint8_t SoundExpansion::Read(std::uint16_t address, Cycles now) { return Peek(address); }

std::uint8_t SoundExpansion::Peek(std::uint16_t address) const { return ExpansionBus::kUnclaimed; }

void SoundExpansion::Write(std::uint16_t address, std::uint8_t value, Cycles now) {
    const std::size_t pair = PairOf(address);
    if (!IsStrobe(address)) {
        latch_[pair] = value;
        return;
    }
    const bool bit = (value & 1) != 0;
    // Only a rising bit 0 reaches the chip: writing 1 and then 1 again sends the latched byte
    // once, while 1, 0, 1 sends it twice.
    if (bit && !strobe_[pair]) chip_.Write(latch_[pair], now);
    strobe_[pair] = bit;
}

void SoundExpansion::Reset(ResetKind kind, Cycles now) {
    // BREAK and any other non-power-on reset leave the latches, the strobe bits and the chip as
    // they were.
    if (kind != ResetKind::kPowerOn) return;
    latch_.fill(0);
    strobe_.fill(false);
    chip_.PowerOn(now);
}

void SoundExpansion::SaveState(std::vector<StateChunk>& chunks) const {
    StateWriter w;
    w.U8(kStateVersion);
    for (std::size_t pair = 0; pair < kPairs; ++pair) {
        w.U8(latch_[pair]);
        w.Bool(strobe_[pair]);
    }
    const std::vector<std::uint8_t> chip = chip_.SaveState();
    // The chip's bytes follow a 32-bit length, so LoadState knows how many belong to it.
    w.U32(static_cast<std::uint32_t>(chip.size()));
    w.Bytes(chip.data(), chip.size());
    chunks.push_back({kChunkSoundExpansion, std::move(w.bytes())});
}

Status SoundExpansion::LoadState(std::span<const StateChunk> chunks) {
    const auto chunk = std::find_if(chunks.begin(), chunks.end(), [](const StateChunk& c) { return c.id == kChunkSoundExpansion; });
    if (chunk == chunks.end()) return Ok();
    StateReader r(chunk->bytes);
    const bool known = r.U8() == kStateVersion;
    std::array<std::uint8_t, kPairs> latch{};
    std::array<bool, kPairs> strobe{};
    for (std::size_t pair = 0; pair < kPairs; ++pair) {
        latch[pair] = r.U8();
        strobe[pair] = r.Bool();
    }
    // The length read is capped at the chunk's own size, so a damaged length cannot ask for a huge
    // buffer; the Bytes read then fails and ok() turns false.
    std::vector<std::uint8_t> chipBytes(std::min<std::size_t>(r.U32(), chunk->bytes.size()));
    r.Bytes(chipBytes.data(), chipBytes.size());
    if (!known || !r.ok()) return Error{"the Sound Expansion's state (chunk &04A8) is damaged"};
    // The chip is restored into a copy, and nothing is committed until that succeeds, so a failed
    // load leaves the cartridge as it was.
    Sn76489 chip = chip_;
    if (Status loaded = chip.LoadState(chipBytes, Now()); !loaded)
        return Error{"the Sound Expansion's state (chunk &04A8): " + loaded.reason()};
    chip_ = std::move(chip);
    latch_ = latch;
    strobe_ = strobe;
    return Ok();
}

}  // namespace kestrove
