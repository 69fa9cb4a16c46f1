// The ULA's field as a program sees it: the cycles between the interrupt entries of a small
// 6502 program, in the cycle timing against a real chip's captured figures (fields of
// 40,000 cycles, 312 and 313 lines in turn), and in the instruction timing against its fixed
// 312-line frame.
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "tests/support/MachineRig.h"

namespace kestrove::test {
namespace {

constexpr std::uint16_t kMainLoop = 0x8000;
constexpr std::uint16_t kHandler = 0x8100;
constexpr std::uint8_t kTimedSources = kIrqMidFrame | kIrqEndOfFrame;

// One interrupt entry: the cycle its handler started at, and the timed sources pending then.
struct Entry {
    long cycle;
    std::uint8_t sources;
};

void PatchRomBytes(Machine& m, std::uint16_t at, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) m.PatchRom(at++, byte);
}

// In the paged ROM, with the clock and display-end interrupts enabled:
//   &8000: CLI / loop: JMP loop
//   &8100: LDA #&3A / STA &FE05 / RTI   (acknowledges both, and keeps slot 10 paged)
// The machine is stepped for `cycles` and each entry into the handler noted.
std::vector<Entry> InterruptEntries(TimingModel timing, int mode, long cycles) {
    MachineRig t;
    Machine& m = t.machine;
    m.SetTiming(timing);
    m.PageRom(10);
    PatchRomBytes(m, kMainLoop, {0x58, 0x4C, 0x01, 0x80});
    PatchRomBytes(m, kHandler, {0xA9, 0x3A, 0x8D, 0x05, 0xFE, 0x40});
    PatchRomBytes(m, kIrqVector, {kHandler & 0xFF, kHandler >> 8});
    m.WriteByte(0xFE07, static_cast<std::uint8_t>(mode << 3));
    m.WriteByte(0xFE00, kTimedSources);
    CpuRegisters r;
    r.pc = kMainLoop;
    r.s = 0xFF;
    r.p = kFlagU | kFlagI;
    m.SetRegisters(r);

    std::vector<Entry> entries;
    for (long cycle = 0; cycle < cycles;) {
        cycle += m.Step();
        if (m.Registers().pc == kHandler) entries.push_back({cycle, static_cast<std::uint8_t>(m.ula().State().irqStatus & kTimedSources)});
    }
    return entries;
}

// The cycles at which the timed sources' status bits rise, seen by stepping a JMP loop in ROM
// with interrupts masked: no RAM access, so the display's fetch delays nothing.
std::vector<Entry> StatusRises(int mode, long cycles) {
    MachineRig t;
    Machine& m = t.machine;
    m.SetTiming(TimingModel::kCycle);
    m.PageRom(10);
    PatchRomBytes(m, kMainLoop, {0x4C, 0x00, 0x80});  // JMP &8000
    m.WriteByte(0xFE07, static_cast<std::uint8_t>(mode << 3));
    CpuRegisters r;
    r.pc = kMainLoop;
    r.p = kFlagU | kFlagI;
    m.SetRegisters(r);

    std::vector<Entry> rises;
    for (long cycle = 0; cycle < cycles;) {
        cycle += m.Step();
        if (const std::uint8_t sources = m.ula().State().irqStatus & kTimedSources) {
            rises.push_back({cycle, sources});
            m.WriteByte(0xFE05, 0x30);
        }
    }
    return rises;
}

// The cycles from each entry for `from` to the next entry for `to`.
std::vector<long> Distances(const std::vector<Entry>& entries, std::uint8_t from, std::uint8_t to) {
    std::vector<long> distances;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].sources != from) continue;
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            if (entries[j].sources == to) {
                distances.push_back(entries[j].cycle - entries[i].cycle);
                break;
            }
        }
    }
    return distances;
}

// Each distance against the expected ones in turn (a list of one is every distance); an entry
// waits for the instruction under way, so `slack` cycles either way are allowed.
void ExpectInTurn(const std::vector<long>& distances, std::initializer_list<long> inTurn, long slack, const char* what) {
    ASSERT_GE(distances.size(), 4u) << what << ": too few interrupts";
    const std::vector<long> expected(inTurn);
    // Which of the expected values comes first depends on the field the run started in.
    std::size_t phase = 0;
    long bestMiss = -1;
    for (std::size_t p = 0; p < expected.size(); ++p) {
        const long miss = std::labs(distances[0] - expected[p]);
        if (bestMiss < 0 || miss < bestMiss) bestMiss = miss, phase = p;
    }
    for (std::size_t i = 0; i < distances.size(); ++i) {
        const long want = expected[(i + phase) % expected.size()];
        EXPECT_NEAR(distances[i], want, slack) << what << ", distance " << i;
    }
}

struct FieldCase {
    TimingModel timing;
    int mode;
    std::initializer_list<long> clockToClock;
    std::initializer_list<long> displayEndToDisplayEnd;
    std::initializer_list<long> clockToDisplayEnd;
    long slack;
};

// The cycle timing, from logic-analyser captures of Ferranti and Synertek ULAs: the clock
// every 40,000 cycles; the end of the display 312 and 313 lines apart in turn, 20,066 cycles
// after the clock in mode 4 and 19,298 in mode 6 in one field, 64 fewer in the other. The
// instruction timing: a 312-line frame with the timer on line 156 and the end of the display at
// line 256 (250 in the gap modes).
const FieldCase kFieldCases[] = {
    {TimingModel::kCycle, 4, {40000}, {39936, 40064}, {20066, 20002}, 2},
    {TimingModel::kCycle, 5, {40000}, {39936, 40064}, {20066, 20002}, 2},
    {TimingModel::kCycle, 6, {40000}, {39936, 40064}, {19298, 19234}, 2},
    {TimingModel::kCycle, 7, {40000}, {39936, 40064}, {20066, 20002}, 2},  // mode 7 is mode 4
    {TimingModel::kInstruction, 4, {39936}, {39936}, {12800}, 8},
    {TimingModel::kInstruction, 6, {39936}, {39936}, {12032}, 8},
};

TEST(FieldTiming, InterruptEntriesComeAtTheFieldsDistances) {
    for (const FieldCase& c : kFieldCases) {
        SCOPED_TRACE(testing::Message() << (c.timing == TimingModel::kCycle ? "cycle" : "instruction")
                                        << " timing, mode " << c.mode);
        const std::vector<Entry> entries = InterruptEntries(c.timing, c.mode, 6 * 40000);
        ExpectInTurn(Distances(entries, kIrqMidFrame, kIrqMidFrame), c.clockToClock, c.slack, "clock to clock");
        ExpectInTurn(Distances(entries, kIrqEndOfFrame, kIrqEndOfFrame), c.displayEndToDisplayEnd, c.slack,
                     "display end to display end");
        ExpectInTurn(Distances(entries, kIrqMidFrame, kIrqEndOfFrame), c.clockToDisplayEnd, c.slack,
                     "clock to display end");
    }
}

// In the 80-byte modes an interrupt entry's pushes wait while the display fetches a line, so
// the entries carry the fetch's delay; the interrupts themselves keep their places in every
// mode.
TEST(FieldTiming, TheTimedInterruptsRiseAtTheSameCyclesInEveryMode) {
    for (int mode = 0; mode <= 6; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        const bool gapMode = mode == 3 || mode == 6;
        const std::vector<Entry> rises = StatusRises(mode, 6 * 40000);
        ExpectInTurn(Distances(rises, kIrqMidFrame, kIrqMidFrame), {40000}, 3, "clock to clock");
        ExpectInTurn(Distances(rises, kIrqEndOfFrame, kIrqEndOfFrame), {39936, 40064}, 3, "display end to display end");
        ExpectInTurn(Distances(rises, kIrqMidFrame, kIrqEndOfFrame), gapMode ? std::initializer_list<long>{19298, 19234}
                                                                             : std::initializer_list<long>{20066, 20002},
                     3, "clock to display end");
    }
}

// The frame loop's frames: the instruction timing's are all 312 lines; the cycle timing's are
// its fields, 312 and 313 lines in turn, so that fifty of them take exactly a second.
TEST(FieldTiming, FramesAreFieldsOf312And313LinesInTurnOnlyInTheCycleTiming) {
    for (const TimingModel timing : {TimingModel::kInstruction, TimingModel::kCycle}) {
        MachineRig t;
        Machine& m = t.machine;
        m.SetTiming(timing);
        m.PageRom(10);
        PatchRomBytes(m, kMainLoop, {0x4C, 0x00, 0x80});  // JMP &8000
        CpuRegisters r;
        r.pc = kMainLoop;
        r.p = kFlagU | kFlagI;
        m.SetRegisters(r);
        std::vector<std::uint64_t> lines;
        std::uint64_t before = t.display.LinesRun();
        long framesLines = 0;
        for (int frame = 0; frame < 50; ++frame) {
            m.RunFrame();
            lines.push_back(t.display.LinesRun() - before);
            before = t.display.LinesRun();
            framesLines += static_cast<long>(lines.back());
            EXPECT_EQ(t.display.LinesInLastFrame(), static_cast<int>(lines.back()));
        }
        if (timing == TimingModel::kInstruction) {
            for (std::uint64_t n : lines) EXPECT_EQ(n, 312u);
        } else {
            for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], i % 2 ? 313u : 312u) << "field " << i;
            EXPECT_EQ(framesLines * kTicksPerLine, 50 * 40000) << "fifty fields make a second of 2 MHz cycles";
        }
    }
}

}  // namespace
}  // namespace kestrove::test
