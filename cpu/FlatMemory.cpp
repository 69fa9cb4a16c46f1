/*
 * Resets the flat-memory processor from its reset vector and steps it one instruction at a time,
 * picking the cycle-timed or instruction-timed bus by the stored timing.
 */
#include "cpu/FlatMemory.h"

namespace kestrove {

void FlatMemoryCpu::Reset() {
    CpuState& state = machine_.state;
    // The vector is little-endian: bytes 00 at FFFC and C0 at FFFD give a pc of C000.
    state.registers.pc = static_cast<std::uint16_t>(machine_.memory[kResetVector] | machine_.memory[kResetVector + 1] << 8);
    state.registers.p |= kFlagU;
    state.jammed = false;
    state.interruptCheckOwed = false;
}

int FlatMemoryCpu::Step() {
    return timing_ == TimingModel::kCycle ? StepOnFlatMemory<true>(machine_) : StepOnFlatMemory<false>(machine_);
}

}  // namespace kestrove
