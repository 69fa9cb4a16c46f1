#pragma once

#include <array>
#include <cstdint>

#include "core/ExpansionPort.h"
#include "expansion/StateBytes.h"

namespace kestrove {

// The ADC0844: four analogue inputs and one 8-bit converter. Writing the multiplexer address
// starts a conversion of the input it names; the result is latched when the conversion ends,
// and INTR goes active then until the result is read or another conversion is started.
//
// Multiplexer address (the low four bits written):
//   &4-&7        single-ended: channel 1-4
//   &0-&3, &8-&B differential: 1+ 2-, 2+ 1-, 3+ 4-, 4+ 3- (the + input less the - input,
//                nothing below zero)
//   &C-&E        pseudo-differential: channel 1-3 less channel 4
//   &F           undefined: converts to 0
class Adc0844 {
public:
    // 40 microseconds from the write to the result.
    static constexpr Cycles kConversionCycles = 80;
    static constexpr int kChannels = 4;
    // The inputs as the converter would give them single-ended: channel 1 first.
    using Inputs = std::array<std::uint8_t, kChannels>;

    // What a conversion of `inputs` at multiplexer address `address` gives.
    static std::uint8_t Convert(std::uint8_t address, const Inputs& inputs);

    // The inputs are sampled as the conversion starts: they change only between frames, far
    // more slowly than a conversion takes.
    void Start(std::uint8_t address, const Inputs& inputs, Cycles now);
    // The last result latched (what a conversion under way will give once it ends); the read
    // clears INTR.
    std::uint8_t Read(Cycles now);
    std::uint8_t Peek(Cycles now) const;
    // INTR active: a conversion has ended and nothing has read the result since.
    bool Interrupt(Cycles now) const;
    bool Converting(Cycles now) const { return now < doneAt_ && doneAt_ != ExpansionPort::kNever; }
    // Power on: no conversion, the result latch 0.
    void Reset();

    // The state relative to `now`, so that it means the same whatever the clock is on loading.
    void Save(StateWriter& w, Cycles now) const;
    // False when the fields make no sense (a conversion longer than the chip takes).
    [[nodiscard]] bool Load(StateReader& r, Cycles now);

private:
    // Finishes a conversion whose time has come.
    void Settle(Cycles now);

    std::uint8_t result_ = 0;   // the output latch
    std::uint8_t pending_ = 0;  // what the conversion under way will latch
    Cycles doneAt_ = ExpansionPort::kNever;
    bool interrupt_ = false;    // INTR, as of the last settle
};

}  // namespace kestrove
