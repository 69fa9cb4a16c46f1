#include "core/ProcessorVariants.h"

#include "core/processor/Variants.h"

namespace kestrove {

namespace {

// The monitor's variants and the reference timing are left out of builds that never run the
// monitor or the timing's tests (the fuzz targets): a watched run there is an unwatched one.
#if KESTROVE_MONITOR_VARIANTS
constexpr bool kWatchedBuilt = true;
#else
constexpr bool kWatchedBuilt = false;
#endif

template <class Bus, Watch kRunWatch, Watch kStepWatch>
constexpr ProcessorVariant Variant() {
    if constexpr (kWatchedBuilt || (kRunWatch == Watch::kNone && kStepWatch == Watch::kNone))
        return {&RunProcessor<Bus, kRunWatch>, &StepProcessor<Bus, kStepWatch>};
    else
        return Variant<Bus, Watch::kNone, Watch::kNone>();
}

// By timing, then by watch.
constexpr ProcessorVariant kVariants[2][3] = {
    {
        Variant<InstructionTimedBus, Watch::kNone, Watch::kNone>(),
        Variant<InstructionTimedBus, Watch::kBreakpoints, Watch::kAccesses>(),
        Variant<InstructionTimedBus, Watch::kAccesses, Watch::kAccesses>(),
    },
    {
        Variant<CycleTimedBus, Watch::kNone, Watch::kNone>(),
        Variant<CycleTimedBus, Watch::kBreakpoints, Watch::kAccesses>(),
        Variant<CycleTimedBus, Watch::kAccesses, Watch::kAccesses>(),
    },
};

}  // namespace

const ProcessorVariant& SelectProcessor(TimingModel timing, Watch watch) {
    return kVariants[static_cast<int>(timing)][static_cast<int>(watch)];
}

int StepWithReferenceTiming(Machine& machine) {
#if KESTROVE_MONITOR_VARIANTS
    return StepProcessor<ReferenceTimedBus, Watch::kNone>(machine, nullptr, nullptr);
#else
    return SelectProcessor(TimingModel::kInstruction, Watch::kNone).step(machine, nullptr, nullptr);
#endif
}

}  // namespace kestrove
