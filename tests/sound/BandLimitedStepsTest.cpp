// The tone generator's changes drawn as samples: pitches and their timing measured in the
// samples, notes too short for a frame, on/off patterns, pulse-width sound and aliasing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "sound/BandLimitedSteps.h"
#include "sound/ToneGenerator.h"
#include "tests/host/AudioMeasure.h"

namespace kestrove::test {
namespace {

constexpr int kRate = 44100;
constexpr Cycles kFrame = 40000;
constexpr double kSamplesPerCycle = static_cast<double>(kRate) / kCyclesPerSecond;

// The machine's side and the host's, run frame by frame as the emulator does.
struct Rig {
    ToneGenerator tone;
    BandLimitedSteps synth{kRate};
    std::vector<float> out;
    Cycles rendered = 0;

    // Renders whole frames up to `until` (the writes before it already made).
    void RunTo(Cycles until) {
        while (rendered < until) {
            const Cycles end = std::min(until, rendered + kFrame);
            tone.RunUntil(end);
            synth.Render(tone.Steps(), end, out);
            tone.TakeSteps();
            rendered = end;
        }
    }
    // The tone of counter `value`, switched on and off through the comms mode at 1 kHz (on for
    // half a millisecond, off for half) `periods` times from kSwitchStart; rendered beyond.
    void SwitchAtOneKilohertz(std::uint8_t value, int periods) {
        tone.WriteCommsMode(ToneGenerator::kCommsSound, 0);
        tone.WriteCounter(value, 0);
        tone.WriteCommsMode(ToneGenerator::kCommsCassetteInput, 0);
        for (int p = 0; p < periods * 2; ++p) {
            const Cycles at = kSwitchStart + p * kSwitchHalf;
            RunTo(at);
            tone.WriteCommsMode(p % 2 ? ToneGenerator::kCommsCassetteInput : ToneGenerator::kCommsSound, at);
        }
        RunTo(kSwitchStart + periods * 2 * kSwitchHalf + kFrame);
    }
    static constexpr Cycles kSwitchHalf = 1000;
    static constexpr Cycles kSwitchStart = 200000;

    // The output sample that shows the pin at `at` (the steps' own delay included).
    double SampleAt(Cycles at) const { return static_cast<double>(at) * kSamplesPerCycle + BandLimitedSteps::kDelay; }
};

// How far the samples stray from their own mean: the sound in them, whatever level they sit at.
double Spread(std::span<const float> samples) {
    double sum = 0, squares = 0;
    for (const float s : samples) {
        sum += s;
        squares += static_cast<double>(s) * s;
    }
    const double n = static_cast<double>(samples.size());
    return std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n)));
}

double Rms(std::span<const float> samples) {
    double sum = 0;
    for (const float s : samples) sum += static_cast<double>(s) * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

TEST(BandLimitedSteps, TwoPitchesSwitchedEveryFewMillisecondsKeepTheirPitchesAndTheirLengths) {
    // &FE06 switched between 4 (6250 Hz) and 6 (4464 Hz), the stretches 10, 14 and 6 ms long in
    // turn, each write made at its cycle within the frames.
    const std::uint8_t values[] = {4, 6};
    const Cycles lengths[] = {20000, 28000, 12000};
    Rig rig;
    rig.tone.WriteCommsMode(ToneGenerator::kCommsSound, 0);
    struct Stretch {
        int value;
        Cycles start, end;
    };
    std::vector<Stretch> stretches;
    Cycles at = 1000;
    for (int i = 0; i < 30; ++i) {
        rig.RunTo(at);
        rig.tone.WriteCounter(values[i % 2], at);
        stretches.push_back({values[i % 2], at, at + lengths[i % 3]});
        at += lengths[i % 3];
    }
    // The last stretch runs on.
    rig.RunTo(at + kFrame);

    const std::vector<double> crossings = ZeroCrossings<float>(rig.out);
    // Each half-period between crossings belongs to the pitch whose half-period is nearer.
    const auto halfOf = [](int value) { return (value + 1) * kRate / 62500.0; };
    std::vector<int> owner;
    for (std::size_t i = 1; i < crossings.size(); ++i) {
        const double gap = crossings[i] - crossings[i - 1];
        owner.push_back(std::abs(gap - halfOf(4)) < std::abs(gap - halfOf(6)) ? 4 : 6);
    }
    // The measured stretches: runs of half-periods of one pitch (the first stretch, which the
    // high-pass is still settling into, and the last, which has no end, left out).
    std::size_t checked = 0;
    std::size_t i = 0;
    for (std::size_t s = 1; s + 1 < stretches.size(); ++s) {
        const Stretch& want = stretches[s];
        // The crossing where this stretch's pitch starts.
        const double from = rig.SampleAt(want.start);
        while (i < owner.size() && (crossings[i] < from - 2 * halfOf(6) || owner[i] != want.value)) ++i;
        std::size_t j = i;
        while (j < owner.size() && owner[j] == want.value) ++j;
        ASSERT_LT(i, owner.size()) << "stretch " << s << " not found";
        const double length = crossings[j] - crossings[i];
        const double wanted = static_cast<double>(want.end - want.start) * kSamplesPerCycle;
        EXPECT_NEAR(length, wanted, wanted * 0.02) << "stretch " << s << " of value " << want.value;
        // Its pitch from the half-periods wholly inside it.
        const double pitch = (static_cast<double>(j - i - 2) / 2.0) / ((crossings[j - 1] - crossings[i + 1]) / kRate);
        const double expected = 31250.0 / (want.value + 1);
        EXPECT_NEAR(pitch, expected, expected * 0.005) << "stretch " << s;
        ++checked;
        i = j;
    }
    EXPECT_EQ(checked, stretches.size() - 2);
}

TEST(BandLimitedSteps, AToneSwitchedOnAndOffAtOneKilohertzKeepsItsPattern) {
    // 3906 Hz, switched on for half a millisecond and off for half a millisecond.
    Rig rig;
    constexpr int kPeriods = 200;
    rig.SwitchAtOneKilohertz(7, kPeriods);
    constexpr Cycles kHalf = Rig::kSwitchHalf;
    constexpr Cycles kStart = Rig::kSwitchStart;

    // The middle of each half: the tone while on, none while off (the pin held low, at a level
    // the high-pass moves only slowly).
    int onLoud = 0, offQuiet = 0;
    for (int p = 20; p < kPeriods * 2; ++p) {
        const double from = rig.SampleAt(kStart + p * kHalf) + 4;
        const std::span<const float> middle(rig.out.data() + static_cast<std::ptrdiff_t>(from), 14);
        const double spread = Spread(middle);
        if (p % 2 == 0) onLoud += spread > 0.25;
        else offQuiet += spread < 0.05;
    }
    EXPECT_EQ(onLoud, kPeriods - 10);
    EXPECT_EQ(offQuiet, kPeriods - 10);
}

TEST(BandLimitedSteps, PulseWidthOutputIsHeardAsItsPulses) {
    // &00 in &FE06 (31250 Hz, above anything heard) switched on and off through the comms mode:
    // what is heard is the switching, here a 1 kHz square wave at half the pin's swing; the
    // carrier itself is gone.
    Rig rig;
    rig.SwitchAtOneKilohertz(0, 1000);
    constexpr Cycles kHalf = Rig::kSwitchHalf;
    constexpr Cycles kStart = Rig::kSwitchStart;
    const std::span<const float> heard(rig.out.data() + static_cast<std::ptrdiff_t>(rig.SampleAt(kStart + 100 * kHalf)),
                                       static_cast<std::size_t>(1700 * kHalf * kSamplesPerCycle));
    const std::vector<double> crossings = ZeroCrossings(heard);
    ASSERT_GT(crossings.size(), 100u);
    const double frequency = (static_cast<double>(crossings.size() - 1) / 2.0) / ((crossings.back() - crossings.front()) / kRate);
    EXPECT_NEAR(frequency, 1000.0, 5.0);
    // Half the swing: the carrier's mean while on, its lows while off.
    const double peak = std::max(*std::max_element(heard.begin(), heard.end()), -*std::min_element(heard.begin(), heard.end()));
    EXPECT_NEAR(Rms(heard), 0.25, 0.03);
    EXPECT_LT(peak, 0.4) << "the 31.25 kHz carrier came through";
}

TEST(BandLimitedSteps, ANoteStartedAndStoppedWithinAFrameIsHeard) {
    // 1953 Hz for 2 ms in the middle of one frame: four periods.
    Rig rig;
    rig.tone.WriteCommsMode(ToneGenerator::kCommsSound, 0);
    rig.tone.WriteCounter(15, 0);
    rig.tone.WriteCommsMode(ToneGenerator::kCommsCassetteInput, 0);
    rig.RunTo(4 * kFrame);
    rig.tone.WriteCommsMode(ToneGenerator::kCommsSound, 4 * kFrame + 10000);
    rig.tone.WriteCommsMode(ToneGenerator::kCommsCassetteInput, 4 * kFrame + 14000);
    rig.RunTo(6 * kFrame);

    const auto from = static_cast<std::ptrdiff_t>(rig.SampleAt(4 * kFrame + 10000));
    const auto to = static_cast<std::ptrdiff_t>(rig.SampleAt(4 * kFrame + 14000));
    const std::span<const float> note(rig.out.data() + from, static_cast<std::size_t>(to - from));
    const std::span<const float> before(rig.out.data() + from - 200, 190);
    EXPECT_GT(Rms(note), 0.3) << "the note was not heard";
    EXPECT_EQ(Rms(before), 0.0) << "sound before the note";
    // Four periods about the note's own mean (the high-pass has not moved it yet).
    std::vector<float> centred(note.begin(), note.end());
    const float mean = std::accumulate(centred.begin(), centred.end(), 0.0f) / static_cast<float>(centred.size());
    for (float& s : centred) s -= mean;
    const std::vector<double> crossings = ZeroCrossings<float>(centred);
    EXPECT_GE(crossings.size(), 7u);
    EXPECT_LE(crossings.size(), 9u);
}

TEST(BandLimitedSteps, AHighToneLeavesNoAliasInTheAudibleBand) {
    // 6250 Hz (&FE06 = 4): its 5th harmonic and above lie beyond 22.05 kHz and would fold back
    // to 12850 Hz, 350 Hz, ... were the steps not band-limited.
    Rig rig;
    rig.tone.WriteCommsMode(ToneGenerator::kCommsSound, 0);
    rig.tone.WriteCounter(4, 0);
    rig.RunTo(kCyclesPerSecond);
    constexpr std::size_t kSize = 32768;
    const std::span<const float> steady(rig.out.data() + 8192, kSize);
    EXPECT_LT(WorstAliasDb(steady, kRate, 31250.0 / 5, 20000.0), -90.0);
}

TEST(BandLimitedSteps, TheRateFactorScalesTheSamplesPerCycle) {
    for (const double factor : {0.995, 1.0, 1.005}) {
        BandLimitedSteps synth(kRate);
        synth.Adjust(factor);
        std::vector<float> out;
        for (Cycles at = kFrame; at <= 100 * kFrame; at += kFrame) synth.Render({}, at, out);
        const double expected = 100.0 * kFrame * kSamplesPerCycle * factor;
        EXPECT_NEAR(static_cast<double>(out.size()), expected, 1.0) << "factor " << factor;
    }
}

TEST(BandLimitedSteps, AStepIsDrawnAtItsPlaceBetweenSamples) {
    // The same rising step a quarter of a sample later crosses half its height a quarter of a
    // sample later.
    double crossing[2] = {};
    for (int k = 0; k < 2; ++k) {
        BandLimitedSteps synth(kRate);
        std::vector<float> out;
        const double cycles = 1000.0 + k * 0.25 / kSamplesPerCycle;
        const LevelStep step{static_cast<Cycles>(std::lround(cycles)), 1};
        synth.Render({&step, 1}, 4000, out);
        for (float& s : out) s -= 0.5f;
        const std::vector<double> c = ZeroCrossings<float>(out);
        ASSERT_EQ(c.size(), 1u);
        crossing[k] = c[0] - std::lround(cycles) * kSamplesPerCycle;
    }
    // (The straight line drawn between two samples to find a crossing is itself off by a few
    // hundredths of a sample.)
    EXPECT_NEAR(crossing[0], crossing[1], 0.06);
    EXPECT_NEAR(crossing[0], BandLimitedSteps::kDelay, 0.1);
}

}  // namespace
}  // namespace kestrove::test
