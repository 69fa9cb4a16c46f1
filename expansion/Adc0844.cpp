/*
 * Models the converter's timing lazily. Start works out the conversion result at once, keeps it as
 * pending, and records the cycle it will be done. Settle, run at the top of each access with the
 * current cycle, latches the pending value and raises INTR once that cycle is reached. Const
 * queries and Save settle a copy, so they report the settled state without changing the object.
 * Save stores only the cycles still to go, which Load adds back to its own clock.
 */
#include "expansion/Adc0844.h"

#include <algorithm>

namespace kestrove {

namespace {

constexpr std::uint8_t kAddressMask = 0x0F;
constexpr std::uint8_t kUndefined = 0x0F;

std::uint8_t Difference(std::uint8_t plus, std::uint8_t minus) {
    // Computed in int and clamped at zero: plus 50, minus 80 gives 0.
    return static_cast<std::uint8_t>(std::max(0, int{plus} - int{minus}));
}

}  // namespace

std::uint8_t Adc0844::Convert(std::uint8_t address, const Inputs& in) {
    address &= kAddressMask;
    // Bits 2–3 choose the mode: 01 is single-ended, 11 is pseudo-differential, and 00 or 10 is
    // differential.
    const bool singleEnded = (address & 0x0C) == 0x04;
    const bool pseudoDifferential = (address & 0x0C) == 0x0C;
    const int channel = address & 0x03;
    if (address == kUndefined) return 0;
    if (singleEnded) return in[static_cast<std::size_t>(channel)];
    // For example, &D gives in[1] less in[3], clamped at zero.
    if (pseudoDifferential) return Difference(in[static_cast<std::size_t>(channel)], in[3]);
    // Differential: the pairs 1-2 and 3-4, either way round.
    const std::size_t plus = static_cast<std::size_t>(channel);
    // Flipping bit 0 gives the partner: &0 is in[0]−in[1], &1 is in[1]−in[0], &2 is in[2]−in[3],
    // &3 is in[3]−in[2]. Bit 3 is ignored, so &8–&B behave the same.
    const std::size_t minus = plus ^ 1;
    return Difference(in[plus], in[minus]);
}

void Adc0844::Settle(Cycles now) {
    if (doneAt_ == ExpansionPort::kNever || now < doneAt_) return;
    result_ = pending_;
    interrupt_ = true;
    doneAt_ = ExpansionPort::kNever;
}

void Adc0844::Start(std::uint8_t address, const Inputs& inputs, Cycles now) {
    // Settling first latches a conversion that ended before this write. One still under way is
    // abandoned: its pending value is overwritten and result_ keeps the older result.
    Settle(now);
    pending_ = Convert(address, inputs);
    doneAt_ = now + kConversionCycles;
    interrupt_ = false;
}

std::uint8_t Adc0844::Read(Cycles now) {
    Settle(now);
    interrupt_ = false;
    return result_;
}

std::uint8_t Adc0844::Peek(Cycles now) const {
    Adc0844 settled = *this;
    settled.Settle(now);
    return settled.result_;
}

bool Adc0844::Interrupt(Cycles now) const {
    Adc0844 settled = *this;
    settled.Settle(now);
    return settled.interrupt_;
}

void Adc0844::Reset() { *this = Adc0844(); }

void Adc0844::Save(StateWriter& w, Cycles now) const {
    Adc0844 settled = *this;
    settled.Settle(now);
    w.U8(settled.result_);
    w.U8(settled.pending_);
    w.Bool(settled.interrupt_);
    // After settling, doneAt_ is either kNever or later than now, so the difference lies between 1
    // and kConversionCycles; 0 means no conversion is under way.
    w.U32(settled.doneAt_ == ExpansionPort::kNever ? 0 : static_cast<std::uint32_t>(settled.doneAt_ - now));
}

bool Adc0844::Load(StateReader& r, Cycles now) {
    Adc0844 loaded;
    loaded.result_ = r.U8();
    loaded.pending_ = r.U8();
    loaded.interrupt_ = r.Bool();
    const std::uint32_t remaining = r.U32();
    if (remaining > kConversionCycles) return false;
    loaded.doneAt_ = remaining == 0 ? ExpansionPort::kNever : now + remaining;
    *this = loaded;
    return true;
}

}  // namespace kestrove
