// The instruction timing walked cycle by cycle, for checking its derived waits.
#include "core/processor/Variants.h"

namespace kestrove {

template int StepProcessor<ReferenceTimedBus, Watch::kNone>(Machine&, const DebugHooks*, DebugStop*);

}  // namespace kestrove
