// A run of the processor in the instruction timing.
#include "core/processor/Variants.h"

namespace kestrove {

template DebugStop RunProcessor<InstructionTimedBus, Watch::kNone>(Machine&, const DebugHooks*, bool);

}  // namespace kestrove
