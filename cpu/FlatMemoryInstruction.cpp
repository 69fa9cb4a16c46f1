// The flat-memory processor in the instruction timing.
#include "cpu/FlatBus.h"

namespace kestrove {

template int StepOnFlatMemory<false>(FlatMachine&);

}  // namespace kestrove
