// One step of the processor in the instruction timing.
#include "core/processor/Variants.h"

namespace kestrove {

template int StepProcessor<InstructionTimedBus, Watch::kNone>(Machine&, const DebugHooks*, DebugStop*);

}  // namespace kestrove
