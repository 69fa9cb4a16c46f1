// The ULA's tone generator: the pitch of each counter value, when a change takes effect, and
// which comms modes let the tone out.
#include <gtest/gtest.h>

#include <vector>

#include "sound/ToneGenerator.h"

namespace kestrove::test {
namespace {

using Mode = int;
constexpr Mode kInput = ToneGenerator::kCommsCassetteInput;
constexpr Mode kSound = ToneGenerator::kCommsSound;
constexpr Mode kOutput = ToneGenerator::kCommsCassetteOutput;
constexpr Mode kUnused = ToneGenerator::kCommsUnused;

// The cycles between the pin's changes over `cycles` from `from`, all of them.
std::vector<Cycles> Intervals(ToneGenerator& tone, Cycles from, Cycles cycles) {
    tone.TakeSteps();
    tone.RunUntil(from + cycles);
    std::vector<Cycles> gaps;
    const auto steps = tone.Steps();
    for (std::size_t i = 1; i < steps.size(); ++i) gaps.push_back(steps[i].at - steps[i - 1].at);
    return gaps;
}

TEST(ToneGenerator, EachCounterValueGivesItsPitch) {
    // 31250 / (value + 1) Hz: the pin changes every 32 * (value + 1) cycles.
    for (const int value : {0, 1, 4, 31, 63, 127, 255}) {
        ToneGenerator tone;
        tone.WriteCommsMode(kSound, 0);
        tone.WriteCounter(static_cast<std::uint8_t>(value), 0);
        // Past the wrap under way, which the old value still times.
        tone.RunUntil(20000);
        const std::vector<Cycles> gaps = Intervals(tone, 20000, 200000);
        ASSERT_GT(gaps.size(), 10u) << "value " << value;
        for (const Cycles gap : gaps) ASSERT_EQ(gap, 32u * (value + 1)) << "value " << value;
        EXPECT_NEAR(tone.Frequency(), 31250.0 / (value + 1), 1e-9);
    }
}

TEST(ToneGenerator, ANewValueTakesEffectWhenTheCounterWraps) {
    ToneGenerator tone;
    tone.WriteCommsMode(kSound, 0);
    tone.WriteCounter(99, 0);  // 3200 cycles between changes from the next wrap on
    tone.RunUntil(100000);
    tone.TakeSteps();
    tone.RunUntil(100001);
    tone.WriteCounter(9, 100001);  // 320 cycles
    tone.RunUntil(110000);
    const auto steps = tone.Steps();
    ASSERT_GE(steps.size(), 3u);
    // The count under way finishes at the old length, then the new value counts.
    EXPECT_GT(steps[0].at, 100001u);
    EXPECT_LE(steps[0].at, 100001u + 3200u);
    for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_EQ(steps[i].at - steps[i - 1].at, 320u);
}

TEST(ToneGenerator, CommsModesLetTheToneOutOrHoldThePinLow) {
    struct Case {
        std::vector<Mode> modes;  // written in turn
        bool sounding;
    };
    const Case cases[] = {
        {{kSound}, true},
        {{kSound, kInput}, false},
        {{kSound, kOutput}, false},
        {{kSound, kUnused}, true},   // mode 3 leaves the tone on
        {{kInput, kUnused}, false},  // and off
        {{kOutput, kUnused}, false},
        {{kSound, kUnused, kInput, kUnused}, false},
        {{kInput, kSound, kUnused, kUnused}, true},
        {{}, false},  // silent from power-on
    };
    for (const Case& c : cases) {
        ToneGenerator tone;
        Cycles at = 0;
        for (const Mode mode : c.modes) tone.WriteCommsMode(mode, at += 1000);
        tone.TakeSteps();
        tone.RunUntil(at + 50000);
        EXPECT_EQ(tone.Sounding(), c.sounding) << "after " << c.modes.size() << " mode writes";
        EXPECT_EQ(!tone.Steps().empty(), c.sounding) << "the pin moved while silent, or did not while sounding";
        if (!c.sounding) {
            EXPECT_EQ(tone.Level(), 0) << "a silent pin is held low";
        }
    }
}

TEST(ToneGenerator, APitchWrittenOutsideSoundModeIsNotRemembered) {
    struct Case {
        Mode mode;
        bool remembered;
    };
    for (const Case c : {Case{kInput, false}, Case{kOutput, false}, Case{kUnused, false}, Case{kSound, true}}) {
        ToneGenerator tone;
        tone.WriteCommsMode(kSound, 0);
        tone.WriteCounter(63, 10);  // 488 Hz
        tone.WriteCommsMode(c.mode, 1000);
        tone.WriteCounter(255, 2000);  // 122 Hz, if kept
        tone.WriteCommsMode(kSound, 3000);
        EXPECT_EQ(tone.Counter(), c.remembered ? 255 : 63) << "mode " << c.mode;
        const std::vector<Cycles> gaps = Intervals(tone, 60000, 100000);
        ASSERT_FALSE(gaps.empty());
        EXPECT_EQ(gaps.back(), c.remembered ? 32u * 256 : 32u * 64) << "mode " << c.mode;
    }
}

TEST(ToneGenerator, BeforeAnyPitchIsWrittenTheToneHasItsStartingPitch) {
    ToneGenerator tone;
    tone.WriteCounter(0, 5);  // not in sound mode: lost
    tone.WriteCommsMode(kSound, 10);
    const std::vector<Cycles> gaps = Intervals(tone, 10, 100000);
    ASSERT_FALSE(gaps.empty());
    EXPECT_EQ(gaps.front(), 32u * (ToneGenerator::kStartCounter + 1));
    EXPECT_NEAR(tone.Frequency(), 694.4, 0.1);
}

TEST(ToneGenerator, ChangesOfModeAreStampedAtTheirCycle) {
    // Pulse-width output: &00 in &FE06, the output switched through the comms mode.
    ToneGenerator tone;
    tone.WriteCommsMode(kSound, 0);
    tone.WriteCounter(0, 0);
    tone.WriteCommsMode(kInput, 0);
    tone.TakeSteps();
    for (Cycles at = 1000; at < 2000; at += 100) tone.WriteCommsMode(at % 200 ? kInput : kSound, at);
    tone.RunUntil(2000);
    for (const LevelStep& step : tone.Steps()) {
        const Cycles sinceWrite = step.at % 200;
        // Every change lies in a sounding stretch (or ends one exactly at its write).
        EXPECT_TRUE(sinceWrite < 100 || (sinceWrite == 100 && step.level == 0)) << "a change at " << step.at;
    }
}

TEST(ToneGenerator, ChangesNobodyTakesAreBoundedAndTheGapIsReported) {
    ToneGenerator tone;
    tone.WriteCommsMode(kSound, 0);
    tone.WriteCounter(0, 0);
    // Minutes of the highest pitch, never taken, and then a jump of years.
    tone.RunUntil(kCyclesPerSecond * 10);
    EXPECT_LE(tone.Steps().size(), ToneGenerator::kMaxPendingSteps);
    EXPECT_TRUE(tone.Discontinuity());
    tone.TakeSteps();
    EXPECT_FALSE(tone.Discontinuity());
    tone.RunUntil(kCyclesPerSecond * 3600 * 24 * 365);
    EXPECT_TRUE(tone.Discontinuity());
    EXPECT_LE(tone.Steps().size(), ToneGenerator::kMaxPendingSteps);
}

}  // namespace
}  // namespace kestrove::test
