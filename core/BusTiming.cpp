#include "core/BusTiming.h"

namespace kestrove {

namespace {

// The display fetches its bytes from tick 48 of a line on.
constexpr int kDisplayFetchStart = 48;

std::int32_t DefaultClass(CycleMark mark) {
    // Cycles re-marked at run time start as RAM cycles, except the ones that always come from
    // the instruction stream or the vector area, which start as ROM cycles.
    switch (mark) {
        case CycleMark::kRom:
            return kClassRom;
        default:
            return kClassRam;
    }
}

}  // namespace

std::array<AccessPattern, kPatternCount> BuildAccessPatterns() {
    std::array<AccessPattern, kPatternCount> patterns{};
    for (int id = 0; id < kPatternCount; ++id) {
        const PatternShape& shape = kPatternShapes[id];
        AccessPattern& pattern = patterns[id];
        for (int k = 0; k < shape.cycles; ++k) pattern.classes[k] = DefaultClass(shape.marks[k]);
        pattern.classes[shape.cycles] = kClassEnd;
    }
    return patterns;
}

void BuildContentionTables(ContentionTable& free, ContentionTable& shared, ContentionTable& blocked) {
    for (int tick = 0; tick < kContentionTableSize; ++tick) {
        const bool displayIdle = tick < kDisplayFetchStart;
        free.ramFree[tick] = 1;
        shared.ramFree[tick] = displayIdle || tick % 2 == 0;
        blocked.ramFree[tick] = displayIdle;
    }
    free.DeriveWaits();
    shared.DeriveWaits();
    blocked.DeriveWaits();
}

int TimePattern(const AccessPattern& pattern, const ContentionTable& table, int startTick) {
    int tick = startTick;
    int cycle = 0;  // cycle 0 has already been fetched when timing starts; its class is never read
    while (pattern.classes[cycle] != kClassEnd) {
        ++cycle;
        ++tick;
        if (pattern.classes[cycle] == kClassRam && !table.RamFreeAt(tick)) --cycle;
    }
    return tick - startTick;
}

void ContentionTable::DeriveWaits() {
    for (int start = 0; start < kTicksPerLine; ++start) {
        for (int mask = 0; mask < kRamMaskCount; ++mask) {
            // The longest masked pattern: six examined cycles, RAM where the mask says so.
            AccessPattern pattern{};
            pattern.classes[0] = kClassRom;
            for (int k = 1; k < kMaxMaskedCycles; ++k)
                pattern.classes[k] = (mask >> (k - 1)) & 1 ? kClassRam : kClassRom;
            pattern.classes[kMaxMaskedCycles] = kClassEnd;
            waits[start][mask] =
                static_cast<std::uint8_t>(TimePattern(pattern, *this, start) - kMaxMaskedCycles);
        }
    }
}

}  // namespace kestrove
