// A run of the processor in the instruction timing, stopping at the monitor's breakpoints and
// watchpoints.
#include "core/processor/Variants.h"

namespace kestrove {

template DebugStop RunProcessor<InstructionTimedBus, Watch::kAccesses>(Machine&, const DebugHooks*, bool);

}  // namespace kestrove
