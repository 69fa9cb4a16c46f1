// A 6502 alone on 64 KB of RAM, as processor test programs and single-instruction tests expect:
// no I/O, no other bus master, every cycle one tick.
#pragma once

#include <cstdint>
#include <span>

#include "cpu/CpuRegisters.h"
#include "cpu/FlatBus.h"
#include "cpu/TimingModel.h"

namespace kestrove {

class FlatMemoryCpu {
public:
    // The memory is the caller's and must outlive the processor.
    FlatMemoryCpu(std::span<std::uint8_t, 0x10000> memory, TimingModel timing) : timing_(timing) {
        machine_.memory = memory.data();
    }

    CpuRegisters Registers() const { return machine_.state.registers; }
    void SetRegisters(const CpuRegisters& registers) { machine_.state.registers = registers; }
    bool Jammed() const { return machine_.state.jammed; }
    // The reset line: pc from the reset vector, out of any lock.
    void Reset();

    // One instruction and its interrupt check; the cycles they took (in the instruction timing,
    // the cycles of the instruction's pattern).
    int Step();

    // The interrupt lines, for tests of interrupt entry: IRQ as a level, NMI as an edge.
    void SetIrq(bool asserted) { machine_.irq = asserted; }
    void PulseNmi() { machine_.nmi = true; }

private:
    FlatMachine machine_;
    TimingModel timing_;
};

}  // namespace kestrove
