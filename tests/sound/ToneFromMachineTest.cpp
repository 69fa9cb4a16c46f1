// The Electron's tone as the emulator records it: a machine-code loop switching the counter in
// &FE06 between two values, measured from the WAV file the recording writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/Emulator.h"
#include "sound/BandLimitedSteps.h"
#include "tests/host/AudioMeasure.h"
#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {
namespace {

constexpr std::uint8_t kHighCounter = 20;  // 31250 / 21 = 1488 Hz
constexpr std::uint8_t kLowCounter = 40;   // 31250 / 41 = 762 Hz
constexpr std::uint16_t kProgram = 0x2000;
constexpr std::uint16_t kPasses = 0x70;  // the loop counts its passes here, low byte first
constexpr int kSampleRate = 44100;

// SEI; sound mode (display mode 6); then for ever: the high counter, a delay, the low counter, a
// delay, a pass counted. The delay is 12 x 256 turns of DEY/BNE, entered over two NOPs: about
// 15.5 ms at the 1 MHz the processor has in RAM.
std::vector<std::uint8_t> SwitchingLoop() {
    return {
        0x78,                    // 2000 SEI
        0xA9, 0x32,              // 2001 LDA #&32
        0x8D, 0x07, 0xFE,        // 2003 STA &FE07
        0xA9, kHighCounter,      // 2006 LDA #high
        0x8D, 0x06, 0xFE,        // 2008 STA &FE06
        0x20, 0x20, 0x20,        // 200B JSR &2020
        0xA9, kLowCounter,       // 200E LDA #low
        0x8D, 0x06, 0xFE,        // 2010 STA &FE06
        0x20, 0x20, 0x20,        // 2013 JSR &2020
        0xE6, 0x70,              // 2016 INC &70
        0xD0, 0xEC,              // 2018 BNE &2006
        0xE6, 0x71,              // 201A INC &71
        0x4C, 0x06, 0x20,        // 201C JMP &2006
        0xEA, 0xEA, 0xEA,        // 201F NOP NOP NOP
        0xA2, 0x0C,              // 2022 LDX #12
        0xA0, 0x00,              // 2024 LDY #0
        0x88,                    // 2026 DEY
        0xD0, 0xFD,              // 2027 BNE &2026
        0xCA,                    // 2029 DEX
        0xD0, 0xF8,              // 202A BNE &2024
        0x60,                    // 202C RTS
    };
}

double ExpectedHalfPeriod(std::uint8_t counter) { return kSampleRate / (2.0 * 31250.0 / (counter + 1)); }

// A run of half-periods of one tone: where it starts (a crossing, in samples), how many
// half-periods, and the time they span.
struct Segment {
    bool high = false;
    double start = 0;
    int halfPeriods = 0;
    double span = 0;
};

// The half-periods between crossings, each put with the tone it belongs to. A half-period of
// neither tone (a break in the tone) is counted in `strays` and left out.
std::vector<Segment> Segments(const std::vector<double>& crossings, int& strays) {
    std::vector<Segment> segments;
    strays = 0;
    for (std::size_t i = 1; i < crossings.size(); ++i) {
        const double half = crossings[i] - crossings[i - 1];
        const bool high = std::abs(half / ExpectedHalfPeriod(kHighCounter) - 1.0) < 0.04;
        const bool low = std::abs(half / ExpectedHalfPeriod(kLowCounter) - 1.0) < 0.04;
        if (!high && !low) {
            ++strays;
            continue;
        }
        if (segments.empty() || segments.back().high != high) segments.push_back({high, crossings[i - 1], 0, 0});
        ++segments.back().halfPeriods;
        segments.back().span = crossings[i] - segments.back().start;
    }
    return segments;
}

class ToneFromMachineTest : public ::testing::TestWithParam<TimingModel> {};

TEST_P(ToneFromMachineTest, BothPitchesInSegmentsTheLoopTimes) {
    KESTROVE_REQUIRE_ROMS();
    TestEmulator t;
    ASSERT_TRUE(t.Boot());
    Emulator& emu = t.emu;
    RunFrames(emu, 50);
    emu.machine.SetTiming(GetParam());
    const std::vector<std::uint8_t> program = SwitchingLoop();
    for (std::size_t i = 0; i < program.size(); ++i) emu.machine.Poke(static_cast<std::uint16_t>(kProgram + i), program[i]);
    CpuRegisters registers = emu.machine.Registers();
    registers.pc = kProgram;
    emu.machine.SetRegisters(registers);
    RunFrames(emu, 10);

    const std::filesystem::path wav = t.directory.path() / "loop.wav";
    auto passes = [&emu] { return emu.machine.Peek(kPasses) | (emu.machine.Peek(kPasses + 1) << 8); };
    const int passesBefore = passes();
    const Cycles before = emu.machine.Now();
    ASSERT_TRUE(emu.RecordSound(wav.string()));
    RunFrames(emu, 150);
    const Cycles elapsed = emu.machine.Now() - before;
    const int passesRun = passes() - passesBefore;
    ASSERT_TRUE(emu.StopSoundRecording());
    ASSERT_GT(passesRun, 20);

    const std::vector<std::int16_t> samples = ReadWavSamples(wav);
    ASSERT_NEAR(static_cast<double>(samples.size()), static_cast<double>(elapsed) * kSampleRate / kCyclesPerSecond, 2.0);
    const std::vector<double> crossings = ZeroCrossings(std::span<const std::int16_t>(samples));
    int strays = 0;
    const std::vector<Segment> segments = Segments(crossings, strays);
    ASSERT_GT(segments.size(), 20u);
    // The loop was playing before the recording started: the tone is there from its first
    // sample (the first crossing comes within a half-period of the low tone, after the output's
    // delay), and it never breaks, at the start or where the tone changes.
    EXPECT_LT(crossings.front(), BandLimitedSteps::kDelay + ExpectedHalfPeriod(kLowCounter) + 1.0);
    EXPECT_EQ(strays, 0) << "half-periods of neither tone";

    // The loop's own time for one tone: half a pass, as the machine counted its passes.
    const double segmentSamples = static_cast<double>(elapsed) / (2.0 * passesRun) * kSampleRate / kCyclesPerSecond;
    double highLength = 0, lowLength = 0;
    int highCount = 0, lowCount = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        const std::uint8_t counter = s.high ? kHighCounter : kLowCounter;
        const double frequency = s.halfPeriods / 2.0 / (s.span / kSampleRate);
        EXPECT_NEAR(frequency, 31250.0 / (counter + 1), 0.005 * 31250.0 / (counter + 1)) << "segment " << i;
        // The first and last segments are cut by the recording: their lengths are not the loop's.
        if (i == 0 || i + 1 == segments.size()) continue;
        const double length = segments[i + 1].start - s.start;
        (s.high ? highLength : lowLength) += length;
        ++(s.high ? highCount : lowCount);
    }
    ASSERT_GT(highCount, 0);
    ASSERT_GT(lowCount, 0);
    // A new counter value takes effect when the counter next wraps, so each boundary comes up to
    // a half-period of the old tone late; over many segments the lengths average out.
    EXPECT_NEAR(highLength / highCount, segmentSamples, 0.02 * segmentSamples);
    EXPECT_NEAR(lowLength / lowCount, segmentSamples, 0.02 * segmentSamples);
}

INSTANTIATE_TEST_SUITE_P(BothTimings, ToneFromMachineTest,
                         ::testing::Values(TimingModel::kInstruction, TimingModel::kCycle));

}  // namespace
}  // namespace kestrove::test
