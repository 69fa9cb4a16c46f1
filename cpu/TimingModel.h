#pragma once

#include <cstdint>

namespace kestrove {

// How a processor run counts time.
enum class TimingModel : std::uint8_t {
    // Each instruction is charged after it has run, as the fixed pattern of bus cycles of its
    // kind; a bus may make some of them wait.
    kInstruction,
    // The chip's own time: every bus cycle of every instruction (page crossings, taken branches,
    // the dummy cycles) at its own tick.
    kCycle,
};

}  // namespace kestrove
