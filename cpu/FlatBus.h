// The bus of FlatMemoryCpu: RAM on every page, one tick a cycle.
#pragma once

#include <utility>

#include "cpu/Cpu6502.h"

namespace kestrove {

// A processor alone with its memory: its state, its 64 KB and its interrupt lines.
struct FlatMachine {
    CpuState state;
    std::uint8_t* memory = nullptr;
    bool irq = false;
    bool nmi = false;  // an edge not yet taken
};

template <bool kEveryCycleTimed>
class FlatBus {
public:
    static constexpr bool kEveryCycle = kEveryCycleTimed;

    explicit FlatBus(FlatMachine& machine) : machine_(machine) {}

    KESTROVE_ALWAYS_INLINE CpuState& State() { return machine_.state; }

    KESTROVE_ALWAYS_INLINE void Cycle(std::uint16_t) { ++elapsed_; }
    template <PatternId kPattern>
    KESTROVE_ALWAYS_INLINE void Charge(const CycleAddresses&) {
        elapsed_ += kPatternShapes[kPattern].cycles;
    }
    KESTROVE_ALWAYS_INLINE void Settle() {}

    KESTROVE_ALWAYS_INLINE bool IsIoPage(unsigned) const { return false; }
    KESTROVE_ALWAYS_INLINE const std::uint8_t* ReadPage(unsigned page) const { return machine_.memory + page * 256; }
    KESTROVE_ALWAYS_INLINE std::uint8_t* WritePage(unsigned page) const { return machine_.memory + page * 256; }
    std::uint8_t ReadIo(std::uint16_t address) { return machine_.memory[address]; }
    void WriteIo(std::uint16_t address, std::uint8_t value) { machine_.memory[address] = value; }
    std::uint8_t Peek(std::uint16_t address) const { return machine_.memory[address]; }

    KESTROVE_ALWAYS_INLINE bool InterruptRequested() const { return machine_.irq || machine_.nmi; }
    bool IrqAsserted() const { return machine_.irq; }
    bool TakeNmi() { return std::exchange(machine_.nmi, false); }
    void InterruptTaken() {}
    void Jammed(std::uint8_t, std::uint16_t) {}
    KESTROVE_ALWAYS_INLINE bool StopRequested() const { return false; }
    std::int64_t Elapsed() const { return elapsed_; }

private:
    FlatMachine& machine_;
    std::int64_t elapsed_ = 0;
};

// One instruction on flat memory; each timing is instantiated in a file of its own.
template <bool kEveryCycle>
int StepOnFlatMemory(FlatMachine& machine) {
    return Cpu6502<FlatBus<kEveryCycle>>(machine).Step();
}
extern template int StepOnFlatMemory<false>(FlatMachine&);
extern template int StepOnFlatMemory<true>(FlatMachine&);

}  // namespace kestrove
