#pragma once

#include <array>
#include <cstdint>

#include "cpu/BusCycles.h"

namespace kestrove {

// Cost class of one bus cycle.
enum CostClass : std::int32_t {
    kClassIo = 0,    // &FC00-&FEFF: one tick
    kClassRom = 2,   // paged and OS ROM: one tick
    kClassRam = 3,   // &0000-&7FFF: may only start in a tick the display leaves free
    kClassEnd = 4,   // terminates a pattern
};

// Ticks of a scanline the processor may start a RAM cycle in: 0-127 for the line itself and up
// to 147 for an instruction that runs past its end. A RAM cycle still waiting after tick 147 is
// served in the first tick after the table.
inline constexpr int kTicksPerLine = 128;
inline constexpr int kContentionTableSize = 148;

// Patterns of up to seven are charged through the derived wait tables: cycle 0 is never
// examined, so their RAM cycles fit a 6-bit mask (bit k-1 for cycle k); longer ones are walked.
inline constexpr int kMaxMaskedCycles = 7;
inline constexpr int kRamMaskCount = 1 << (kMaxMaskedCycles - 1);

struct ContentionTable {
    std::array<std::uint8_t, kContentionTableSize> ramFree{};

    // Extra ticks an instruction waits for RAM, by the tick it starts in (0-127) and the mask
    // of its RAM cycles. Derived once from ramFree by the same walk the reference timing makes,
    // so the processor's fast path needs one lookup per instruction.
    std::array<std::array<std::uint8_t, kRamMaskCount>, kTicksPerLine> waits{};

    bool RamFreeAt(int tick) const { return tick >= kContentionTableSize || ramFree[tick] != 0; }
    void DeriveWaits();
};

// One instruction kind's bus cycles: its classes, ended by kClassEnd. The processor re-marks
// the classes of the pages an instruction touched before the instruction is timed.
struct AccessPattern {
    std::array<std::int32_t, kMaxPatternCycles + 1> classes{};
};

// Builds the default classes of every pattern.
std::array<AccessPattern, kPatternCount> BuildAccessPatterns();

// Fills the three tables: free throughout; shared (even ticks only from 48 on); blocked from 48 on.
void BuildContentionTables(ContentionTable& free, ContentionTable& shared, ContentionTable& blocked);

// The tick accounting cycle by cycle: walks the pattern from cycle 0, one tick per step,
// stepping back while a RAM cycle finds its tick taken. Returns the ticks the
// instruction took.
int TimePattern(const AccessPattern& pattern, const ContentionTable& table, int startTick);

}  // namespace kestrove
