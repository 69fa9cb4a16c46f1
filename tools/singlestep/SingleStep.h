#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/Result.h"
#include "cpu/FlatMemory.h"

namespace kestrove {

// One processor state of a single-instruction test: the registers and the bytes of RAM the
// test names.
struct SingleStepState {
    CpuRegisters registers;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> ram;
};

// One case: a state, one instruction, the state it leads to and the bus cycles it takes.
struct SingleStepCase {
    std::string name;
    SingleStepState initial;
    SingleStepState final;
    int cycles = 0;
};

// The cases of one file of the compact single-step format (16-bit values high byte first):
// a 10-byte zero-terminated name, the initial PC, S, A, X, Y, P and RAM entries (a count, then
// address and value for each), the same for the final state, then the bus cycles (a count, then
// address, value and 'r' or 'w' for each). A file cut short or larger than kMaxSingleStepBytes
// is refused with the reason.
inline constexpr std::size_t kMaxSingleStepBytes = 64u << 20;
[[nodiscard]] Result<std::vector<SingleStepCase>> ReadSingleStepFile(const std::string& path);
[[nodiscard]] Result<std::vector<SingleStepCase>> ParseSingleStepCases(std::span<const std::uint8_t> bytes);

struct SingleStepOutcome {
    bool stateMatches = false;
    bool cyclesMatch = false;
    std::string difference;  // the first register or byte that differs, or the cycle counts
};

// Runs one case on a processor whose flat memory is `memory`:
// resets the processor out of any lock, sets the initial state, steps one instruction, and
// compares the registers (P without bits 4 and 5, which the chip does not hold), every final RAM
// entry and the ticks the step took with the case's bus cycles.
SingleStepOutcome RunSingleStepCase(FlatMemoryCpu& cpu, std::span<std::uint8_t, 0x10000> memory, const SingleStepCase& c);

}  // namespace kestrove
