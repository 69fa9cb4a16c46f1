// One step of the processor in the cycle timing, stopping at the monitor's watchpoints.
#include "core/processor/Variants.h"

namespace kestrove {

template int StepProcessor<CycleTimedBus, Watch::kAccesses>(Machine&, const DebugHooks*, DebugStop*);

}  // namespace kestrove
