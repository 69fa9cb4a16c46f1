// The processor variants, each compiled in a file of this folder of its own: a run or a step,
// in a timing, with or without the monitor's watch.
#pragma once

#include "core/ElectronBus.h"

namespace kestrove {

#define KESTROVE_PROCESSOR_RUN(Bus, kWatch) \
    extern template DebugStop RunProcessor<Bus, kWatch>(Machine&, const DebugHooks*, bool);
#define KESTROVE_PROCESSOR_STEP(Bus, kWatch) \
    extern template int StepProcessor<Bus, kWatch>(Machine&, const DebugHooks*, DebugStop*);
KESTROVE_PROCESSOR_RUN(InstructionTimedBus, Watch::kNone)
KESTROVE_PROCESSOR_STEP(InstructionTimedBus, Watch::kNone)
KESTROVE_PROCESSOR_RUN(CycleTimedBus, Watch::kNone)
KESTROVE_PROCESSOR_STEP(CycleTimedBus, Watch::kNone)
KESTROVE_PROCESSOR_STEP(ReferenceTimedBus, Watch::kNone)
KESTROVE_PROCESSOR_RUN(InstructionTimedBus, Watch::kBreakpoints)
KESTROVE_PROCESSOR_RUN(CycleTimedBus, Watch::kBreakpoints)
KESTROVE_PROCESSOR_RUN(InstructionTimedBus, Watch::kAccesses)
KESTROVE_PROCESSOR_STEP(InstructionTimedBus, Watch::kAccesses)
KESTROVE_PROCESSOR_RUN(CycleTimedBus, Watch::kAccesses)
KESTROVE_PROCESSOR_STEP(CycleTimedBus, Watch::kAccesses)
#undef KESTROVE_PROCESSOR_RUN
#undef KESTROVE_PROCESSOR_STEP

}  // namespace kestrove
