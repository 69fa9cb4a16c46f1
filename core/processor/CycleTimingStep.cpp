// One step of the processor in the cycle timing.
#include "core/processor/Variants.h"

namespace kestrove {

template int StepProcessor<CycleTimedBus, Watch::kNone>(Machine&, const DebugHooks*, DebugStop*);

}  // namespace kestrove
