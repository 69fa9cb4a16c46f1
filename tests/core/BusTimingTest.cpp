// Ticks per instruction under each contention table, both through the cycle-by-cycle walk and
// through the derived wait tables the processor normally uses.
#include <initializer_list>

#include "tests/support/MachineRig.h"

namespace kestrove::test {
namespace {

// Chooses where Load puts the code. ROM code goes through PatchRom at &8000 and RAM code through
// Poke at &2000, and pc starts at the same address.
enum class Where { kRom, kRam };
using Table = ContentionKind;

// One instruction started at a given tick of a line under one contention table. expectTicks is
// what both StepReference and Step must return, with the waits included.
struct TimingCase {
    const char* name;
    Where where;
    std::initializer_list<std::uint8_t> code;
    Table table;
    int startTick;
    int expectTicks;
};

// The first test runs each case through both accountings from the same state, so every expected
// count must hold for the cycle walk and for the wait tables alike.
const TimingCase kCases[] = {
    {"LDA zp never waits with the free table", Where::kRom, {0xA5, 0x70}, Table::kFree, 61, 3},
    {"LDA zp, data cycle on an even tick", Where::kRom, {0xA5, 0x70}, Table::kShared, 60, 3},
    {"LDA zp, data cycle on an odd tick waits one", Where::kRom, {0xA5, 0x70}, Table::kShared, 61, 4},
    {"RAM cycle at tick 47 is before the display", Where::kRom, {0xA5, 0x70}, Table::kShared, 45, 3},
    {"RAM cycle at tick 49 waits", Where::kRom, {0xA5, 0x70}, Table::kShared, 47, 4},
    {"opcode from RAM is never examined", Where::kRam, {0xA9, 0x00}, Table::kShared, 59, 2},
    {"operand from RAM on an odd tick waits", Where::kRam, {0xA9, 0x00}, Table::kShared, 60, 3},
    {"STA &FE05 is an I/O cycle", Where::kRom, {0x8D, 0x05, 0xFE}, Table::kBlocked, 60, 4},
    {"LDA abs,X data cycle always takes one tick", Where::kRom, {0xBD, 0x00, 0x20}, Table::kShared, 61, 4},
    {"LDA abs data cycle is a RAM cycle", Where::kRom, {0xAD, 0x00, 0x20}, Table::kShared, 60, 5},
    {"branch from ROM always takes 5", Where::kRom, {0xD0, 0x10}, Table::kBlocked, 60, 5},
    {"(zp),Y read: every RAM cycle after a wait waits again", Where::kRom, {0xB1, 0x70}, Table::kShared, 60, 9},
    {"blocked RAM cycle is served after the table", Where::kRom, {0xA5, 0x70}, Table::kBlocked, 60, 89},
    {"blocked before tick 48 is free", Where::kRom, {0xA5, 0x70}, Table::kBlocked, 10, 3},
};

class BusTiming : public ::testing::Test {
protected:
    // Reused for each case and for each accounting within a case. It rewrites the code, the
    // registers, the table and the tick, so nothing left over from an earlier step changes the
    // count.
    void Load(const TimingCase& c) {
        m.PageRom(10);  // the STA &FE05 case pages another slot in
        std::uint16_t at = c.where == Where::kRom ? 0x8000 : 0x2000;
        for (std::uint8_t byte : c.code) {
            if (c.where == Where::kRom) m.PatchRom(at++, byte);
            else m.Poke(at++, byte);
        }
        CpuRegisters r;
        r.pc = c.where == Where::kRom ? 0x8000 : 0x2000;
        r.p = kFlagU | kFlagI;
        m.SetRegisters(r);
        m.SetContention(c.table);
        m.SetTick(c.startTick);
    }

    // m is a reference into t, so t must stay declared first. Members are built in declaration
    // order, and binding m before t exists would refer to an unbuilt object.
    MachineRig t;
    Machine& m = t.machine;
};

TEST_F(BusTiming, EachInstructionTakesItsPatternPlusWaits) {
    for (const TimingCase& c : kCases) {
        // Load is repeated before the second step because the first step has already moved pc and
        // the tick.
        Load(c);
        EXPECT_EQ(m.StepReference(), c.expectTicks) << c.name << " (reference walk)";
        Load(c);
        EXPECT_EQ(m.Step(), c.expectTicks) << c.name << " (wait tables)";
    }
}

// Starting at tick 127, the three ticks reach 130. The line clock must advance exactly once, and
// the tick must become 2, which is 130 less a 128-tick line.
TEST_F(BusTiming, CrossingTheEndOfALineRunsTheClockOnceAndCarriesTheSurplus) {
    const TimingCase lda{"LDA zp", Where::kRom, {0xA5, 0x70}, Table::kFree, 127, 3};
    Load(lda);
    const int line = t.display.LineCounter();
    m.Step();
    EXPECT_EQ(t.display.LineCounter(), line + 1);
    EXPECT_EQ(m.Tick(), 2);
}

// Checks every table entry against the cycle walk. A mask's bit k-1 makes cycle k a RAM cycle when
// set and an I/O cycle when clear. Cycle 0 is always RAM. For example, mask 1 gives RAM, RAM, then
// I/O to the end.
TEST_F(BusTiming, WaitTablesAgreeWithTheWalkForEveryMaskAndTick) {
    for (const ContentionKind kind : {ContentionKind::kFree, ContentionKind::kShared, ContentionKind::kBlocked}) {
        const ContentionTable* table = &m.ContentionTableFor(kind);
        for (int mask = 0; mask < kRamMaskCount; ++mask) {
            AccessPattern pattern{};
            pattern.classes[0] = kClassRam;
            for (int k = 1; k < kMaxMaskedCycles; ++k) pattern.classes[k] = (mask >> (k - 1)) & 1 ? kClassRam : kClassIo;
            pattern.classes[kMaxMaskedCycles] = kClassEnd;
            // The walk must take one tick per cycle plus exactly the table's wait for that start
            // tick and mask. ASSERT stops at the first mismatch so one bad table does not flood
            // the output.
            for (int tick = 0; tick < kTicksPerLine; ++tick)
                ASSERT_EQ(TimePattern(pattern, *table, tick), kMaxMaskedCycles + table->waits[tick][mask])
                    << "mask " << mask << " tick " << tick;
        }
    }
}

// The instruction timing's two accountings, instruction by instruction, over a long run of the
// real system: boot, typing, BASIC printing in an 80-byte mode and a 40-byte mode.
TEST(BusTimingLongRun, FastAccountingMatchesTheReferenceTickByTick) {
    KESTROVE_REQUIRE_ROMS();
    // Two rigs are booted the same way, so any divergence can only come from the two accountings.
    MachineRig reference;
    ASSERT_TRUE(reference.Boot());
    MachineRig fast;
    ASSERT_TRUE(fast.Boot());
    const std::string program = "MODE 1\nFOR I=1 TO 200:PRINT I;:NEXT\nMODE 6\nFOR I=1 TO 200:PRINT I;:NEXT\n";
    for (MachineRig* e : {&reference, &fast}) {
        e->StartWithTiming(TimingModel::kInstruction);
        e->TypeText(program, 100);
    }
    constexpr long kInstructions = 6'000'000;
    for (long i = 0; i < kInstructions; ++i) {
        // The reference rig steps with the flag set and the fast one without it. The ticks and the
        // whole register set must agree after every instruction. The first difference reports its
        // index and its pc in hex.
        const int ticksReference = reference.StepInstruction(true);
        const int ticksFast = fast.StepInstruction();
        ASSERT_EQ(ticksReference, ticksFast) << "instruction " << i << " at &" << std::hex << fast.machine.Registers().pc;
        ASSERT_EQ(reference.machine.Registers(), fast.machine.Registers()) << "instruction " << i;
    }
    EXPECT_EQ(reference.FramesRun(), fast.FramesRun());
    // Both rigs must have run the same number of frames, and more than 150 of them, so the
    // comparison spans many frames and not just a few instructions.
    EXPECT_GT(fast.FramesRun(), 150u);
}

}  // namespace
}  // namespace kestrove::test
