// The cycle timing: bus cycles at the chip's own ticks with RAM in 1 MHz slots beside the
// display, the ULA's interrupt lines, status and paging as the chip keeps them, and the speed of
// code in RAM in every mode against its 2 MHz time.
#include <initializer_list>

#include "cpu/FlatMemory.h"
#include "tests/support/MachineRig.h"

namespace kestrove::test {
namespace {

enum class Where { kRom, kRam };

// Places code at &8000 in the paged ROM or at &2000 in RAM and points pc at it, with X = 1.
void LoadCode(Machine& m, Where where, std::initializer_list<std::uint8_t> code, std::uint8_t p = kFlagU | kFlagI) {
    m.PageRom(10);
    std::uint16_t at = where == Where::kRom ? 0x8000 : 0x2000;
    for (std::uint8_t byte : code) {
        if (where == Where::kRom) m.PatchRom(at++, byte);
        else m.Poke(at++, byte);
    }
    CpuRegisters r;
    r.pc = where == Where::kRom ? 0x8000 : 0x2000;
    r.x = 1;
    r.s = 0xFF;
    r.p = p;
    m.SetRegisters(r);
}

TEST(CycleTiming, EachCycleTakesItsTickAndRamItsSlot) {
    const struct {
        const char* name;
        Where where;
        std::initializer_list<std::uint8_t> code;
        int startTick;
        bool ramHeld;  // a shown line of modes 0-3: the display holds RAM from tick 48
        int expectTicks;
        int slot = 10;  // the paged ROM while the code runs
    } cases[] = {
        {"NOP from ROM: two 2 MHz cycles", Where::kRom, {0xEA}, 0, false, 2},
        {"NOP from RAM: two 1 MHz slots", Where::kRam, {0xEA}, 0, false, 4},
        {"NOP from RAM on an odd tick waits for the slot", Where::kRam, {0xEA}, 1, false, 5},
        {"LDA zp from ROM: the data cycle starts on an even tick", Where::kRom, {0xA5, 0x70}, 1, false, 5},
        {"LDA abs,X across a page from ROM: five cycles", Where::kRom, {0xBD, 0xFF, 0x80}, 0, false, 5},
        {"branch not taken from ROM: two", Where::kRom, {0xF0, 0x10}, 0, false, 2},
        {"branch taken from ROM: three", Where::kRom, {0xD0, 0x10}, 0, false, 3},
        {"branch taken across a page from ROM: four", Where::kRom, {0xD0, 0xF0}, 0, false, 4},
        {"STA &FE09 from ROM: the I/O write waits for a 1 MHz slot", Where::kRom, {0x8D, 0x09, 0xFE}, 0, false, 3 + 1 + 2},
        {"STA &FE09 on an even tick: no wait", Where::kRom, {0x8D, 0x09, 0xFE}, 1, false, 3 + 2},
        {"LDA &FC72 from ROM: &FC is a 1 MHz page", Where::kRom, {0xAD, 0x72, 0xFC}, 0, false, 3 + 1 + 2},
        {"LDA &FDFF from ROM: so is &FD", Where::kRom, {0xAD, 0xFF, 0xFD}, 0, false, 3 + 1 + 2},
        {"STA &FE09 in the display fetch: I/O is never held", Where::kRom, {0x8D, 0x09, 0xFE}, 60, true, 3 + 1 + 2},
        {"LDA &BFFF from RAM, the keyboard selected: a 1 MHz slot", Where::kRam, {0xAD, 0xFF, 0xBF}, 0, false, 6 + 2, 8},
        {"LDA &BFFF from RAM, an empty slot selected: 2 MHz", Where::kRam, {0xAD, 0xFF, 0xBF}, 0, false, 6 + 1, 5},
        {"LDA &FFFF from RAM: the OS ROM at 2 MHz", Where::kRam, {0xAD, 0xFF, 0xFF}, 0, false, 6 + 1},
        {"a RAM cycle in the display fetch waits for the next line", Where::kRom, {0xA5, 0x70}, 60, true, 128 + 2 - 60},
        {"before the fetch starts RAM is reached", Where::kRom, {0xA5, 0x70}, 10, true, 4},
    };
    for (const auto& c : cases) {
        MachineRig t;
        Machine& m = t.machine;
        m.SetTiming(TimingModel::kCycle);
        LoadCode(m, c.where, c.code);
        m.PageRom(c.slot);
        m.SetTick(c.startTick);
        m.SetRamHeldFrom(c.ramHeld ? 48 : kTicksPerLine);
        EXPECT_EQ(m.Step(), c.expectTicks) << c.name;
    }
}

TEST(CycleTiming, TakingAnInterruptTakesSevenCycles) {
    MachineRig t;
    Machine& m = t.machine;
    m.SetTiming(TimingModel::kCycle);
    LoadCode(m, Where::kRom, {0xEA}, kFlagU);  // NOP with interrupts enabled
    m.WriteByte(0xFE00, kIrqMidFrame);
    m.ula().RaiseInterrupt(kIrqMidFrame);
    m.SetTick(0);
    // The NOP's two cycles; then two reads at pc and the two vector reads in ROM, and the three
    // pushes in 1 MHz slots.
    EXPECT_EQ(m.Step(), 2 + 4 + 3 * 2);
    EXPECT_EQ(m.Registers().s, 0xFC);
}

// The lines on which the scanline clock raises the ULA's two timed interrupts, stepped a whole
// line at a time: the instruction timing raises them as lines 156 and 256 (250) start; the
// cycle timing within lines 99 and 256 (250), so that they show when those lines end.
TEST(CycleTiming, TimedInterruptsComeOnTheirLinesInEachTiming) {
    const struct {
        TimingModel timing;
        int mode;
        int timerLine;
        int displayEndLine;
    } cases[] = {
        {TimingModel::kInstruction, 0, 156, 256},
        {TimingModel::kInstruction, 6, 156, 250},
        {TimingModel::kCycle, 1, 100, 257},
        {TimingModel::kCycle, 3, 100, 251},
    };
    for (const auto& c : cases) {
        MachineRig t;
        Machine& m = t.machine;
        Display& d = t.display;
        m.SetTiming(c.timing);
        m.WriteByte(0xFE07, static_cast<std::uint8_t>(c.mode << 3));
        m.WriteByte(0xFE00, kIrqMidFrame | kIrqEndOfFrame);
        int timer = -1;
        int displayEnd = -1;
        for (int line = 0; line < kFrameLines; ++line) {
            d.AdvanceScanline();
            const std::uint8_t status = m.ula().State().irqStatus;
            if (timer < 0 && (status & kIrqMidFrame)) timer = d.LineCounter();
            if (displayEnd < 0 && (status & kIrqEndOfFrame)) displayEnd = d.LineCounter();
        }
        EXPECT_EQ(timer, c.timerLine) << "mode " << c.mode;
        EXPECT_EQ(displayEnd, c.displayEndLine) << "mode " << c.mode;
    }
}

// The display holds RAM only while it fetches: on the shown lines of the 80-byte modes, and not
// on the two blank lines that end each character row of mode 3.
TEST(CycleTiming, TheDisplayHoldsRamOnlyOnTheLinesItFetches) {
    const struct {
        int mode;
        int line;
        bool held;
    } cases[] = {
        {0, 0, true}, {0, 8, true}, {0, 255, true}, {0, 256, false}, {3, 7, true}, {3, 8, false},
        {3, 9, false}, {3, 10, true}, {3, 247, true}, {3, 248, false}, {3, 250, false}, {4, 0, false}, {6, 7, false},
    };
    for (const auto& c : cases) {
        MachineRig t;
        Machine& m = t.machine;
        Display& d = t.display;
        m.SetTiming(TimingModel::kCycle);
        m.WriteByte(0xFE07, static_cast<std::uint8_t>(c.mode << 3));
        // From the start of a field to the line.
        while (d.LineCounter() != 0 || d.LinesRun() == 0) d.AdvanceScanline();
        while (d.LineCounter() != c.line) d.AdvanceScanline();
        LoadCode(m, Where::kRom, {0xA5, 0x70});  // LDA &70
        m.SetTick(60);
        EXPECT_EQ(m.Step(), c.held ? 128 + 2 - 60 : 4) << "mode " << c.mode << ", line " << c.line;
    }
}

// Mode 7 does not exist: the chip shows mode 4; the instruction timing keeps the mode it had.
TEST(CycleTiming, Mode7IsMode4OnlyInTheCycleTiming) {
    for (const TimingModel timing : {TimingModel::kInstruction, TimingModel::kCycle}) {
        MachineRig t;
        t.machine.SetTiming(timing);
        t.machine.WriteByte(0xFE07, 1 << 3);
        t.machine.WriteByte(0xFE07, 7 << 3);
        EXPECT_EQ(t.display.Mode(), timing == TimingModel::kCycle ? 4 : 1);
    }
}

class HardwareUla : public ::testing::Test {
protected:
    void SetUp() override { m.SetTiming(TimingModel::kCycle); }
    std::uint8_t Status() { return m.ReadByte(0xFE00); }

    MachineRig t;
    Machine& m = t.machine;
};

TEST_F(HardwareUla, SourcesSetTheirBitsWhenDisabledAndOnlyTheLineFollowsTheMask) {
    m.ula().RaiseInterrupt(kIrqMidFrame);
    EXPECT_EQ(Status(), 0x80 | kIrqPowerOn | kIrqMidFrame) << "bit 7 reads 1; no master bit while disabled";
    EXPECT_EQ(Status(), 0x80 | kIrqMidFrame) << "reading clears only power-on";
    EXPECT_FALSE(m.ula().State().irqLine);
    m.WriteByte(0xFE00, kIrqMidFrame);
    EXPECT_EQ(Status(), 0x80 | kIrqMidFrame | kIrqMaster) << "enabling a pending source raises the line";
    EXPECT_TRUE(m.ula().State().irqLine);
    m.WriteByte(0xFE05, 0x20 | 0x0A);
    EXPECT_EQ(Status(), 0x80);
    EXPECT_FALSE(m.ula().State().irqLine);
}

TEST_F(HardwareUla, TheCassetteBitsClearThroughFe04) {
    Status();
    m.WriteByte(0xFE00, kIrqReceiveFull | kIrqTransmitEmpty);
    m.ula().RaiseCassetteInterrupt(kIrqReceiveFull | kIrqTransmitEmpty);
    EXPECT_EQ(Status(), 0x80 | kIrqReceiveFull | kIrqTransmitEmpty | kIrqMaster) << "a status read clears neither";
    m.ReadByte(0xFE04);
    EXPECT_EQ(Status(), 0x80 | kIrqTransmitEmpty | kIrqMaster) << "reading &FE04 clears receive-full";
    m.WriteByte(0xFE04, 0x55);
    EXPECT_EQ(Status(), 0x80) << "writing &FE04 clears transmit-empty";
    EXPECT_FALSE(m.ula().State().irqLine);
}

// Every write to &FE07 that selects cassette output sets receive-full; loaders wait for it.
TEST_F(HardwareUla, SelectingCassetteOutputSetsReceiveFull) {
    Status();
    const struct {
        std::uint8_t control;
        bool receiveFull;
    } writes[] = {
        {0x00, false},  // cassette input
        {0x02, false},  // sound
        {0x04, true},   // cassette output
        {0x44, true},   // again, with the motor on
        {0x06, false},  // the unused comms mode
    };
    for (const auto& w : writes) {
        m.ReadByte(0xFE04);  // clears receive-full
        m.WriteByte(0xFE07, w.control);
        EXPECT_EQ((Status() & kIrqReceiveFull) != 0, w.receiveFull) << "&FE07 = " << int{w.control};
    }
}

TEST(CycleTiming, CassetteOutputLeavesReceiveFullAloneInTheInstructionTiming) {
    MachineRig t;
    Machine& m = t.machine;
    m.WriteByte(0xFE00, kIrqReceiveFull);
    m.WriteByte(0xFE07, 0x04);
    EXPECT_FALSE(m.ula().State().irqStatus & kIrqReceiveFull);
}

TEST_F(HardwareUla, WritesWithBit3ClearAreIgnoredOnlyWhileSlot8To11IsSelected) {
    const struct {
        std::initializer_list<std::uint8_t> writes;
        int slot;
    } cases[] = {
        {{0x0A, 0x04}, 10},  // BASIC selected: the write is ignored
        {{0x08, 0x03}, 8},   // the keyboard selected: ignored
        {{0x0C, 0x04}, 4},   // slot 12 first, then 4
        {{0x0C, 0x04, 0x02}, 2},
        {{0x0F, 0x0B}, 11},
    };
    for (const auto& c : cases) {
        for (const std::uint8_t value : c.writes) m.WriteByte(0xFE05, value);
        EXPECT_EQ(m.ula().PagedSlot(), c.slot) << "after writing " << int{*c.writes.begin()} << "...";
    }
}

// DEX:BNE 65536 times from RAM with interrupts masked, in each mode, against the same loop on
// RAM at 2 MHz: 2.0 times as long in modes 4-6, where every access takes a 1 MHz slot, and 4.0
// to 4.6 times in modes 0-2, where RAM is out of reach while a shown line is fetched.
TEST(CycleTiming, ALoopInRamRunsAtTheElectronsSpeedInEachMode) {
    // &2000: LDX #0 / LDY #0 / loop: DEX / BNE loop / DEY / BNE loop / done: JMP done
    const std::initializer_list<std::uint8_t> loop = {0xA2, 0x00, 0xA0, 0x00, 0xCA, 0xD0, 0xFD, 0x88, 0xD0, 0xFA, 0x4C, 0x0A, 0x20};
    constexpr std::uint16_t kDone = 0x200A;
    auto run = [&](auto& m) {
        long ticks = 0;
        while (m.Registers().pc != kDone) ticks += m.Step();
        return ticks;
    };

    std::vector<std::uint8_t> memory(0x10000);
    FlatMemoryCpu flat(std::span<std::uint8_t, 0x10000>(memory.data(), memory.size()), TimingModel::kCycle);
    std::copy(loop.begin(), loop.end(), memory.begin() + 0x2000);
    flat.SetRegisters({0x2000, 0, 0, 0, 0xFF, kFlagU | kFlagI});
    const double twoMegahertz = static_cast<double>(run(flat));

    const struct {
        int mode;
        double low, high;
    } cases[] = {
        {0, 4.0, 4.6}, {1, 4.0, 4.6}, {2, 4.0, 4.6}, {4, 1.9, 2.1}, {5, 1.9, 2.1}, {6, 1.9, 2.1},
    };
    for (const auto& c : cases) {
        MachineRig t;
        Machine& m = t.machine;
        m.SetTiming(TimingModel::kCycle);
        m.WriteByte(0xFE07, static_cast<std::uint8_t>(c.mode << 3));
        LoadCode(m, Where::kRam, loop);
        const double ratio = run(m) / twoMegahertz;
        EXPECT_GE(ratio, c.low) << "mode " << c.mode;
        EXPECT_LE(ratio, c.high) << "mode " << c.mode;
    }
}

}  // namespace
}  // namespace kestrove::test
