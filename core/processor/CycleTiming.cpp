// A run of the processor in the cycle timing.
#include "core/processor/Variants.h"

namespace kestrove {

template DebugStop RunProcessor<CycleTimedBus, Watch::kNone>(Machine&, const DebugHooks*, bool);

}  // namespace kestrove
