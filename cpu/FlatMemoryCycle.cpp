// The flat-memory processor in the cycle timing.
#include "cpu/FlatBus.h"

namespace kestrove {

template int StepOnFlatMemory<true>(FlatMachine&);

}  // namespace kestrove
