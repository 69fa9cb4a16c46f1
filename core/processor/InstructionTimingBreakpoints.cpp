// A run of the processor in the instruction timing, stopping at the monitor's breakpoints. A step of the
// monitor checks watchpoints as well, so it takes the watchpoints variant.
#include "core/processor/Variants.h"

namespace kestrove {

template DebugStop RunProcessor<InstructionTimedBus, Watch::kBreakpoints>(Machine&, const DebugHooks*, bool);

}  // namespace kestrove
