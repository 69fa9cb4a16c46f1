// One step of the processor in the instruction timing, stopping at the monitor's watchpoints.
#include "core/processor/Variants.h"

namespace kestrove {

template int StepProcessor<InstructionTimedBus, Watch::kAccesses>(Machine&, const DebugHooks*, DebugStop*);

}  // namespace kestrove
