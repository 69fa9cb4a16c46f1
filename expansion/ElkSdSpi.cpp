/*
 * Times the SPI controller's byte transfers against the machine clock, and splits an ElkSD flash
 * image into banks. WriteData exchanges the byte with the card at once but records when its eight
 * clocks start and end. ReadData and ReadStatus then work out from the given cycle how far the
 * input latch has shifted and whether a transfer is still under way. Save stores only the cycles
 * left, and Load rebuilds the start and end around the new clock.
 */
#include "expansion/ElkSdSpi.h"

#include <algorithm>

#include "core/ExpansionPort.h"
#include "expansion/StateBytes.h"

namespace kestrove {

namespace {

constexpr int kBitsPerByte = 8;

Cycles BitCycles(bool fast) { return fast ? ElkSdSpi::kFastBitCycles : ElkSdSpi::kSlowBitCycles; }

}  // namespace

std::uint8_t ElkSdSpi::ReadData(Cycles now) const {
    if (now >= state_.ends) return state_.received;
    // Part way: the bits clocked in so far have pushed the old latch's along.
    const auto bits = static_cast<int>((now - state_.started) / BitCycles(state_.fastTransfer));
    if (bits <= 0) return state_.previous;
    // Example, slow clock, 20 cycles in: bits = 20/8 = 2, so the old latch has moved up two places
    // and the card's top two bits fill bits 1-0. bits stays below 8 while now < ends.
    return static_cast<std::uint8_t>(state_.previous << bits | state_.received >> (kBitsPerByte - bits));
}

void ElkSdSpi::WriteData(std::uint8_t value, Cycles now) {
    // The latch is taken as it stands now, so a write in mid-transfer keeps its partly shifted
    // bits.
    state_.previous = ReadData(now);
    state_.received = card_.Exchange(value);
    state_.started = now;
    // The transfer keeps the clock chosen now, so a later WriteControl does not change its length
    // of 64 cycles slow or 8 fast.
    state_.fastTransfer = state_.fast;
    state_.ends = now + kBitsPerByte * BitCycles(state_.fast);
}

// With ends at 0 every cycle counts as finished: the status reads not busy and ReadData returns
// received.
void ElkSdSpi::Reset() { state_.ends = 0; }

void ElkSdSpi::PowerOn() {
    state_ = ElkSdSpiState{};
    card_.PowerOn();
    card_.Select(true);
}

void ElkSdSpi::Save(StateWriter& w, Cycles now) const {
    w.U8(state_.previous);
    w.U8(state_.received);
    // started is not saved, as it is always ends minus the transfer's length.
    const Cycles left = state_.ends > now ? state_.ends - now : 0;
    w.U16(static_cast<std::uint16_t>(left));
    w.Bool(state_.fastTransfer);
    w.Bool(state_.fast);
    card_.Save(w);
}

std::optional<ElkSdSpi::Saved> ElkSdSpi::Load(StateReader& r, Cycles now) {
    Saved saved;
    ElkSdSpiState& s = saved.spi;
    s.previous = r.U8();
    s.received = r.U8();
    const Cycles left = r.U16();
    s.fastTransfer = r.Bool();
    s.fast = r.Bool();
    const std::optional<SdCardState> card = SdCard::Load(r);
    const Cycles length = kBitsPerByte * BitCycles(s.fastTransfer);
    // More cycles left than a whole byte takes cannot come from Save, so the data is refused.
    if (!card || left > length) return std::nullopt;
    if (left > 0) {
        s.ends = now + left;
        // Example, fast clock with 3 cycles left: ends = now + 3 and started = now - 5. With 0
        // left, ends stays 0 and nothing is under way.
        s.started = s.ends - length;
    }
    saved.card = *card;
    return saved;
}

void ElkSdSpi::Restore(const Saved& saved) {
    state_ = saved.spi;
    card_.SetState(saved.card);
    card_.Select(true);
}

std::vector<std::vector<std::uint8_t>> ElkSdFlashBanks(std::span<const std::uint8_t> flash, std::size_t maxBytes, int count) {
    constexpr std::uint8_t kErased = 0xFF;
    flash = flash.first(std::min(flash.size(), maxBytes));
    // A negative count gives no banks.
    std::vector<std::vector<std::uint8_t>> banks(static_cast<std::size_t>(std::max(count, 0)));
    for (std::size_t i = 0; i < banks.size(); ++i) {
        const std::size_t start = i * kSidewaysBankSize;
        // Example: a 20 KB image as 3 banks gives bank 0 full, bank 1 with 4 KB then &FF, and bank
        // 2 empty.
        if (start >= flash.size()) break;
        const std::span<const std::uint8_t> part = flash.subspan(start, std::min(kSidewaysBankSize, flash.size() - start));
        banks[i].assign(kSidewaysBankSize, kErased);
        std::copy(part.begin(), part.end(), banks[i].begin());
    }
    return banks;
}

}  // namespace kestrove
