// A run of the processor in the cycle timing, stopping at the monitor's breakpoints and
// watchpoints.
#include "core/processor/Variants.h"

namespace kestrove {

template DebugStop RunProcessor<CycleTimedBus, Watch::kAccesses>(Machine&, const DebugHooks*, bool);

}  // namespace kestrove
