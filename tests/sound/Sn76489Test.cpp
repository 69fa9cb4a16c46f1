// The SN76489 on its own: its register bytes, the pitch of its tones, its attenuation steps and
// its noise, seen as the level changes it stamps with their cycle.
#include "sound/Sn76489.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrove::test {
namespace {

constexpr Cycles kFrame = 40000;

// The chip run frame by frame from `from` to `until`, its changes collected.
std::vector<AmplitudeStep> RunChip(Sn76489& chip, Cycles from, Cycles until) {
    std::vector<AmplitudeStep> all;
    for (Cycles now = from; now < until;) {
        now = std::min(until, now + kFrame);
        chip.RunUntil(now);
        all.insert(all.end(), chip.Steps().begin(), chip.Steps().end());
        chip.TakeSteps();
    }
    return all;
}

// The cycles of the changes that raise the output above `threshold`.
std::vector<Cycles> Rises(const std::vector<AmplitudeStep>& steps, float threshold) {
    std::vector<Cycles> at;
    float level = 0.0f;
    for (const AmplitudeStep& s : steps) {
        if (level <= threshold && s.level > threshold) at.push_back(s.at);
        level = s.level;
    }
    return at;
}

void WriteAll(Sn76489& chip, std::initializer_list<std::uint8_t> bytes, Cycles at = 0) {
    for (std::uint8_t b : bytes) chip.Write(b, at);
}

TEST(Sn76489, ToneFrequencyIsTheClockOver32TimesThePeriod) {
    for (int channel = 0; channel < 3; ++channel) {
        for (int period : {1, 2, 100, 0x3FF, 0}) {
            Sn76489 chip;
            chip.PowerOn(0);
            const auto latch = static_cast<std::uint8_t>(0x80 | channel << 5);
            WriteAll(chip, {static_cast<std::uint8_t>(latch | (period & 0x0F)), static_cast<std::uint8_t>(period >> 4),
                            static_cast<std::uint8_t>(latch | 0x10)});  // attenuation 0
            const std::vector<Cycles> rises = Rises(RunChip(chip, 0, 4 * kFrame), 0.0f);
            ASSERT_GE(rises.size(), 3u) << "channel " << channel << " period " << period;
            // 4 MHz / (32 N) Hz is 16 N of the machine's 2 MHz cycles.
            const Cycles expected = 16 * static_cast<Cycles>(period ? period : 1024);
            for (std::size_t i = 1; i < rises.size(); ++i)
                ASSERT_EQ(rises[i] - rises[i - 1], expected) << "channel " << channel << " period " << period;
        }
    }
}

TEST(Sn76489, AttenuationFallsTwoDecibelsAStepAndFifteenIsOff) {
    for (int a = 0; a <= 15; ++a) {
        Sn76489 chip;
        chip.PowerOn(0);
        WriteAll(chip, {0x8A, 0x00, static_cast<std::uint8_t>(0x90 | a)});
        float peak = 0.0f;
        for (const AmplitudeStep& s : RunChip(chip, 0, kFrame)) peak = std::max(peak, s.level);
        if (a == 15) {
            EXPECT_EQ(peak, 0.0f);
            continue;
        }
        const double db = 20.0 * std::log10(static_cast<double>(peak) / Sn76489::kChannelLevel);
        EXPECT_NEAR(db, -2.0 * a, 1e-4) << "attenuation " << a;
    }
}

TEST(Sn76489, ChannelsAddUp) {
    Sn76489 chip;
    chip.PowerOn(0);
    // Three tones of the same period, at full level, the noise off: their waves flip together,
    // so the output goes between nothing and three channels' worth.
    WriteAll(chip, {0x81, 0x00, 0x90, 0xA1, 0x00, 0xB0, 0xC1, 0x00, 0xD0, 0xFF});
    const std::vector<AmplitudeStep> steps = RunChip(chip, 0, kFrame);
    ASSERT_GT(steps.size(), 2u);
    for (const AmplitudeStep& s : steps)
        EXPECT_TRUE(s.level == 0.0f || s.level == 3 * Sn76489::kChannelLevel) << s.level << " at " << s.at;
}

TEST(Sn76489, RegisterBytesLatchAndData) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::array<std::uint16_t, 3> period;
        std::array<std::uint8_t, 4> attenuation;
        std::uint8_t noise;
    } cases[] = {
        {{0x8E, 0x3F}, {0x3FE, 0, 0}, {15, 15, 15, 15}, 0},
        {{0x8E, 0x3F, 0x81}, {0x3F1, 0, 0}, {15, 15, 15, 15}, 0},  // a latch byte changes the low bits only
        {{0xA5, 0x12}, {0, 0x125, 0}, {15, 15, 15, 15}, 0},
        {{0xA5, 0x12, 0x01}, {0, 0x015, 0}, {15, 15, 15, 15}, 0},  // data again: the high bits again
        {{0xCF, 0x00}, {0, 0, 0x00F}, {15, 15, 15, 15}, 0},
        {{0x93}, {0, 0, 0}, {3, 15, 15, 15}, 0},
        {{0xB3, 0x07}, {0, 0, 0}, {15, 7, 15, 15}, 0},  // data to an attenuation: its low four bits
        {{0xF0, 0x2A}, {0, 0, 0}, {15, 15, 15, 10}, 0},
        {{0xE5}, {0, 0, 0}, {15, 15, 15, 15}, 5},
        {{0xE5, 0x02}, {0, 0, 0}, {15, 15, 15, 15}, 2},
    };
    for (const Case& c : cases) {
        Sn76489 chip;
        chip.PowerOn(0);
        for (std::uint8_t b : c.bytes) chip.Write(b, 0);
        EXPECT_EQ(chip.State().period, c.period) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(chip.State().attenuation, c.attenuation) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(chip.State().noise, c.noise) << ::testing::PrintToString(c.bytes);
    }
}

// The noise bits, one per shift of its register (`shiftCycles` apart), from the first shift that
// brings a 1 out.
std::vector<int> NoiseBits(std::uint8_t control, int shifts, Cycles shiftCycles, std::uint8_t tone3 = 0) {
    Sn76489 chip;
    chip.PowerOn(0);
    if (tone3) WriteAll(chip, {static_cast<std::uint8_t>(0xC0 | (tone3 & 0x0F)), static_cast<std::uint8_t>(tone3 >> 4)});
    WriteAll(chip, {0xF0, static_cast<std::uint8_t>(0xE0 | control)});
    // The first 1 comes within 16 shifts, after the counters' first countdown from power-on.
    const Cycles until = 1024 * Sn76489::kCyclesPerCount + shiftCycles * static_cast<Cycles>(shifts + 16);
    const std::vector<AmplitudeStep> steps = RunChip(chip, 0, until);
    const auto first = std::find_if(steps.begin(), steps.end(), [](const AmplitudeStep& s) { return s.level > 0.0f; });
    if (first == steps.end()) return {};
    std::vector<int> bits;
    auto next = first;
    float level = 0.0f;
    for (int i = 0; i < shifts; ++i) {
        const Cycles at = first->at + shiftCycles * static_cast<Cycles>(i);
        while (next != steps.end() && next->at <= at) level = (next++)->level;
        bits.push_back(level > 0.0f ? 1 : 0);
    }
    return bits;
}

// The shortest period the sequence repeats with, over its whole length.
std::size_t Period(const std::vector<int>& bits) {
    for (std::size_t p = 1; p < bits.size() / 2; ++p) {
        bool repeats = true;
        for (std::size_t i = p; i < bits.size() && repeats; ++i) repeats = bits[i] == bits[i - p];
        if (repeats) return p;
    }
    return 0;
}

TEST(Sn76489, PeriodicNoiseIsAOneInFifteenPulse) {
    // Rate 0: a shift every 32 counts of 8 cycles.
    const std::vector<int> bits = NoiseBits(0x00, 150, 256);
    EXPECT_EQ(Period(bits), 15u);
    EXPECT_EQ(std::count(bits.begin(), bits.begin() + 15, 1), 1);
}

TEST(Sn76489, WhiteNoiseRunsThroughAllOfFifteenBits) {
    const std::vector<int> bits = NoiseBits(0x04, 2 * 32767 + 100, 256);
    EXPECT_EQ(Period(bits), 32767u);
    EXPECT_EQ(std::count(bits.begin(), bits.begin() + 32767, 1), 16384) << "a maximal sequence: half ones";
}

TEST(Sn76489, NoiseRatesAndTheThirdTone) {
    struct Case {
        std::uint8_t control;
        std::uint8_t tone3;
        Cycles shiftCycles;
    } cases[] = {
        {0x01, 0, 512}, {0x02, 0, 1024}, {0x03, 20, 16 * 20}, {0x03, 3, 16 * 3},
    };
    for (const Case& c : cases) {
        // Sampled at the expected rate, periodic noise shows its 1-in-15 pattern.
        const std::vector<int> bits = NoiseBits(c.control, 60, c.shiftCycles, c.tone3);
        EXPECT_EQ(Period(bits), 15u) << "control " << int(c.control);
        EXPECT_EQ(std::count(bits.begin(), bits.begin() + 15, 1), 1) << "control " << int(c.control);
    }
}

TEST(Sn76489, WritingTheNoiseRegisterResetsTheShiftRegister) {
    Sn76489 chip;
    chip.PowerOn(0);
    WriteAll(chip, {0xE4});
    RunChip(chip, 0, 100 * 256);
    EXPECT_NE(chip.State().shifter, Sn76489::kShifterReset);
    chip.Write(0x04, 100 * 256);
    EXPECT_EQ(chip.State().shifter, Sn76489::kShifterReset);
}

TEST(Sn76489, PowersOnSilent) {
    Sn76489 chip;
    chip.PowerOn(1000);
    EXPECT_TRUE(RunChip(chip, 1000, 10 * kFrame).empty());
    EXPECT_EQ(chip.Level(), 0.0f);
    EXPECT_EQ(chip.State().attenuation, (std::array<std::uint8_t, 4>{15, 15, 15, 15}));
}

TEST(Sn76489, ALongSilenceFromTheListenerEndsWhereCountingWouldHave) {
    // Seconds without a listener are worked out in one go; the chip ends where it would have
    // had it counted every step, and says the changes in between are lost.
    Sn76489 stepped, skipped;
    for (Sn76489* chip : {&stepped, &skipped}) {
        chip->PowerOn(0);
        WriteAll(*chip, {0x83, 0x01, 0x90, 0xA7, 0x02, 0xC5, 0x00, 0xB2, 0xE7, 0xF1});
    }
    const Cycles until = 40 * kCyclesPerSecond + 12345;
    RunChip(stepped, 0, until);
    skipped.RunUntil(until);
    EXPECT_TRUE(skipped.Discontinuity());
    EXPECT_EQ(skipped.State().counter, stepped.State().counter);
    EXPECT_EQ(skipped.State().wave, stepped.State().wave);
    EXPECT_EQ(skipped.State().shifter, stepped.State().shifter);
    EXPECT_EQ(skipped.Level(), stepped.Level());
}

TEST(Sn76489, StateRoundTripsAndBadStateIsRefused) {
    Sn76489 chip;
    chip.PowerOn(0);
    WriteAll(chip, {0x83, 0x01, 0x94, 0xE5, 0xF2});
    RunChip(chip, 0, 12345);
    const std::vector<std::uint8_t> bytes = chip.SaveState();
    Sn76489 copy;
    ASSERT_TRUE(copy.LoadState(bytes, 999992));
    EXPECT_EQ(copy.State().period, chip.State().period);
    EXPECT_EQ(copy.State().attenuation, chip.State().attenuation);
    EXPECT_EQ(copy.State().counter, chip.State().counter);
    EXPECT_EQ(copy.State().shifter, chip.State().shifter);
    EXPECT_EQ(copy.Level(), chip.Level());

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"short", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1)},
        {"another version", [&] { auto b = bytes; b[0] = 7; return b; }()},
        {"a period of 11 bits", [&] { auto b = bytes; b[2] = 0x04; return b; }()},
        {"an attenuation of 16", [&] { auto b = bytes; b[7] = 16; return b; }()},
        {"a counter of 0", [&] { auto b = bytes; b[13] = 0; b[14] = 0; return b; }()},
    };
    for (const Case& c : cases) {
        Sn76489 target;
        target.PowerOn(0);
        EXPECT_FALSE(target.LoadState(c.bytes, 0)) << c.what;
        EXPECT_EQ(target.State().attenuation[0], 15) << c.what;
    }
}

}  // namespace
}  // namespace kestrove::test
