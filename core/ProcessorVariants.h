// The processor's variants: one for each timing, each with the monitor's watch or without,
// compiled in files of their own (core/processor/) so that they build side by side, and chosen
// here from one table.
#pragma once

#include "cpu/DebugHooks.h"
#include "cpu/TimingModel.h"

namespace kestrove {

class Machine;

struct ProcessorVariant {
    // Runs until the scanline clock completes a frame, or until the hooks stop it.
    DebugStop (*run)(Machine& machine, const DebugHooks* hooks, bool passBreakpoint);
    // One instruction and its interrupt check; the cycles they took, and whether a watched access
    // stopped it.
    int (*step)(Machine& machine, const DebugHooks* hooks, DebugStop* stop);
};

const ProcessorVariant& SelectProcessor(TimingModel timing, Watch watch);

// One step of the instruction timing walked cycle by cycle against the contention table: the
// check of the derived waits the instruction timing runs on.
int StepWithReferenceTiming(Machine& machine);

}  // namespace kestrove
