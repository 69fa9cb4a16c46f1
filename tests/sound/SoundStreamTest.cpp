// The sound on its way to a device: locked to emulated time by small rate changes, silent while
// the machine runs unpaced or a hold is on, back without a click or stale sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "host/headless/Headless.h"
#include "sound/Sn76489.h"
#include "sound/SoundStream.h"
#include "sound/ToneGenerator.h"
#include "tests/host/AudioMeasure.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

constexpr Cycles kFrame = 40000;  // 20 ms
constexpr double kFrameSeconds = 0.02;

// An emulator's frame loop and a device on its own clock, both in virtual time: the frames come
// at the host's pace (with jitter), the device takes a block whenever its clock says so.
struct Rig {
    ToneGenerator tone;
    HeadlessAudioStream device;
    SoundStream sound{tone, device};
    Cycles now = 0;
    double hostTime = 0;        // seconds
    double deviceTime = 0;      // when the device next takes a block
    double deviceClock = 1.0;   // the device's rate over its nominal rate
    double minFactor = 1.0, maxFactor = 1.0;

    explicit Rig(int rate = HostAudioStream::kPreferredRate, int block = 512) {
        device.rate = rate;
        device.block = block;
        EXPECT_TRUE(sound.Open());
    }
    // One frame of emulated time, taking `hostSeconds` of the host's; the device plays in the
    // meantime.
    void Frame(double hostSeconds = kFrameSeconds) {
        now += kFrame;
        hostTime += hostSeconds;
        sound.EndFrame(now);
        minFactor = std::min(minFactor, sound.RateFactor());
        maxFactor = std::max(maxFactor, sound.RateFactor());
        const double blockSeconds = device.block / (device.rate * deviceClock);
        while (deviceTime <= hostTime) {
            device.PlayBlock();
            deviceTime += blockSeconds;
        }
    }
    void Frames(int count, double hostSeconds = kFrameSeconds) {
        for (int i = 0; i < count; ++i) Frame(hostSeconds);
    }
    void Tone(std::uint8_t value) {
        tone.WriteCommsMode(ToneGenerator::kCommsSound, now);
        tone.WriteCounter(value, now);
    }
};

int Peak(std::span<const std::int16_t> samples) {
    int peak = 0;
    for (const std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

TEST(SoundStream, TheRateControlHoldsTheQueueForTenMinutesOfADeviceOnAnotherClock) {
    struct Case {
        int rate;
        int block;
        double deviceClock;
    };
    const Case cases[] = {
        {44100, 512, 1.003}, {44100, 512, 0.997}, {48000, 1024, 1.001}, {44100, 256, 1.0045}, {22050, 512, 0.9955},
    };
    for (const Case& c : cases) {
        Rig rig(c.rate, c.block);
        rig.device.keepSamples = false;
        rig.deviceClock = c.deviceClock;
        rig.Tone(63);
        // Frames late and early by up to 4 ms, as a busy host's pacer delivers them.
        unsigned seed = 12345;
        double late = 0;
        std::uint64_t underrunsAfterStart = 0;
        for (int frame = 0; frame < 10 * 60 * 50; ++frame) {
            seed = seed * 1103515245u + 12345u;
            const double wanted = (static_cast<int>((seed >> 16) % 9) - 4) / 1000.0;
            rig.Frame(kFrameSeconds + wanted - late);
            late = wanted;
            if (frame == 50) underrunsAfterStart = rig.device.Underruns();
        }
        const std::string name = "device at " + std::to_string(c.rate) + " x " + std::to_string(c.deviceClock);
        EXPECT_EQ(rig.device.Underruns(), underrunsAfterStart) << name << ": the device ran dry";
        EXPECT_GE(rig.minFactor, 1.0 - 0.005) << name;
        EXPECT_LE(rig.maxFactor, 1.0 + 0.005) << name;
        EXPECT_NEAR(rig.sound.RateFactor(), c.deviceClock, 0.0005) << name << ": did not settle on the device's clock";
        EXPECT_NEAR(static_cast<double>(rig.device.Queued()), rig.sound.TargetQueued(), rig.sound.TargetQueued() * 0.5) << name;
        // Every sample emulated time made was given to the device: nothing dropped, nothing made up.
        const double emulatedSeconds = static_cast<double>(rig.now) / kCyclesPerSecond;
        EXPECT_NEAR(static_cast<double>(rig.device.givenCount), emulatedSeconds * c.rate * c.deviceClock,
                    rig.sound.TargetQueued() * 1.5) << name;
    }
}

TEST(SoundStream, ItsFiguresCountTheUnderrunsWhilePlayingAndTheSamplesForTheTimePlayed) {
    Rig rig;
    rig.Tone(63);
    rig.Frames(100);
    EXPECT_EQ(rig.sound.Figures().underruns, 0u);
    // One frame 200 ms late: the device plays out its queue and waits.
    rig.Frame(0.2);
    rig.Frames(100);
    // Unpaced, the device runs dry too, but nothing was playing.
    rig.sound.SetSilentRun(true);
    rig.Frames(50, kFrameSeconds / 10);
    rig.sound.SetSilentRun(false);
    rig.Frames(50);

    const SoundFigures& figures = rig.sound.Figures();
    EXPECT_EQ(figures.underruns, 1u) << "the late frame";
    EXPECT_EQ(rig.device.Underruns(), 2u) << "the late frame and the unpaced run";
    EXPECT_EQ(figures.cyclesPlayed, 251 * kFrame) << "the frames played, the unpaced ones not";
    const double nominal = static_cast<double>(figures.cyclesPlayed) / kCyclesPerSecond * rig.device.rate;
    EXPECT_NEAR(static_cast<double>(figures.frameSamples), nominal, nominal * 0.005);
    EXPECT_EQ(figures.frameSamples + figures.fillSamples, rig.device.givenCount);
    EXPECT_GE(figures.lowestFactor, 1.0 - 0.005);
    EXPECT_LE(figures.highestFactor, 1.0 + 0.005);
    EXPECT_NE(rig.sound.Report().find("1 underruns while playing"), std::string::npos) << rig.sound.Report();
}

TEST(SoundStream, UnpacedRunningIsSilentAndTheSoundComesBackCleanly) {
    Rig rig;
    rig.Tone(63);  // 488 Hz
    rig.Frames(100);
    const std::uint64_t givenBefore = rig.device.givenCount;

    // Ten times real speed for 200 frames, the pitch changed meanwhile.
    rig.sound.SetSilentRun(true);
    rig.Frames(100, kFrameSeconds / 10);
    rig.tone.WriteCounter(15, rig.now);  // 1953 Hz
    rig.Frames(100, kFrameSeconds / 10);
    EXPECT_EQ(rig.device.givenCount, givenBefore) << "sound queued while running unpaced";
    EXPECT_EQ(rig.device.Queued(), 0u);

    // The device played what it had, then faded from its last sample to silence, never jumping.
    ASSERT_EQ(rig.device.Underruns(), 1u) << "the device ran dry before the unpaced run";
    const std::vector<std::int16_t>& played = rig.device.played;
    ASSERT_GT(played.size(), givenBefore + 200);
    EXPECT_TRUE(std::equal(played.begin(), played.begin() + static_cast<std::ptrdiff_t>(givenBefore), rig.device.given.begin()));
    for (std::size_t i = givenBefore; i < played.size(); ++i)
        ASSERT_LE(std::abs(played[i]), std::abs(played[i - 1])) << "a click as the sound stopped, sample " << i;
    EXPECT_EQ(played.back(), 0);

    rig.sound.SetSilentRun(false);
    const std::size_t resumeAt = rig.device.given.size();
    rig.now += kFrame;
    rig.sound.EndFrame(rig.now);
    // A fresh queue at its target, not a burst.
    EXPECT_NEAR(static_cast<double>(rig.device.Queued()), rig.sound.TargetQueued(), 1.0);
    rig.Frames(50);
    const std::span<const std::int16_t> after(rig.device.given.data() + resumeAt, rig.device.given.size() - resumeAt);
    // Fading in from silence over 5 ms (220 samples): the sound's first samples, from its
    // first edge (at most half a period after the start) on, within the ramp.
    std::size_t first = 0;
    while (first < after.size() && after[first] == 0) ++first;
    for (std::size_t i = first; i < first + 220 && i < after.size(); ++i)
        EXPECT_LE(std::abs(after[i]), 32767.0 * 0.6 * static_cast<double>(i - first + 13) / 220.0) << "sample " << i - first;
    // Only the pitch set during the unpaced run.
    const auto frequency = ToneFrequency(after.subspan(after.size() - 22050), HostAudioStream::kPreferredRate);
    ASSERT_TRUE(frequency.has_value());
    EXPECT_NEAR(*frequency, 31250.0 / 16, 31250.0 / 16 * 0.005);
}

TEST(SoundStream, HoldsSilenceTheDeviceAndTheVolumeScalesTheTone) {
    Rig rig;
    rig.Tone(31);  // 977 Hz
    rig.Frames(100);
    const int full = Peak(std::span(rig.device.given).last(8820));
    EXPECT_GT(full, 15000);

    for (const SoundHold hold : {SoundHold::kPaused, SoundHold::kMenu, SoundHold::kSwitchedOff}) {
        rig.sound.Hold(hold, true);
        const std::uint64_t given = rig.device.givenCount;
        rig.Frames(20);
        EXPECT_EQ(rig.device.givenCount, given) << "sound under hold " << static_cast<int>(hold);
        EXPECT_TRUE(rig.sound.HeldFor(hold));
        rig.sound.Hold(hold, false);
        rig.Frames(20);
        EXPECT_GT(rig.device.givenCount, given);
    }
    rig.sound.Hold(SoundHold::kMenu, true);
    rig.sound.Hold(SoundHold::kPaused, true);
    rig.sound.Hold(SoundHold::kMenu, false);
    EXPECT_TRUE(rig.sound.Held()) << "one hold released, the other still on";
    rig.sound.Hold(SoundHold::kPaused, false);

    rig.sound.SetVolume(0.5f);
    rig.Frames(100);
    const int half = Peak(std::span(rig.device.given).last(8820));
    EXPECT_NEAR(half, full / 2, full * 0.02);
}

TEST(SoundStream, WithoutADeviceTheMachineRunsSilentAndRecordsAllTheSame) {
    ToneGenerator tone;
    HeadlessAudioStream device;
    device.present = false;
    SoundStream sound(tone, device);
    EXPECT_FALSE(sound.Open());
    tone.WriteCommsMode(ToneGenerator::kCommsSound, 0);
    tone.WriteCounter(31, 0);
    sound.SetSilentRun(true);  // and it does not matter to the recording
    sound.Hold(SoundHold::kSwitchedOff, true);
    ScratchDirectory directory;
    ASSERT_TRUE(sound.Recorder().Start("recorded.wav"));
    for (Cycles now = kFrame; now <= 50 * kFrame; now += kFrame) sound.EndFrame(now);
    EXPECT_EQ(device.givenCount, 0u);
    const auto samples = sound.Recorder().Samples();
    EXPECT_NEAR(static_cast<double>(samples.size()), 44100.0, 2.0);
    const auto frequency = ToneFrequency(samples.subspan(4410), 44100);
    ASSERT_TRUE(frequency.has_value());
    EXPECT_NEAR(*frequency, 31250.0 / 32, 31250.0 / 32 * 0.005);
    ASSERT_TRUE(sound.Recorder().Stop());
    EXPECT_TRUE(std::filesystem::exists("recorded.wav"));
}

TEST(SoundStream, ASecondSourceIsMixedIntoTheDeviceAndTheRecording) {
    // The chip alone (the ULA silent), then with the ULA's tone beside it, then taken out again.
    Rig rig;
    Sn76489 chip;
    chip.PowerOn(0);
    chip.Write(0x84, 0);  // tone 0, period 100: 4 MHz / 3200 = 1250 Hz
    chip.Write(0x06, 0);
    chip.Write(0x90, 0);
    rig.sound.MixSource(&chip);
    ScratchDirectory directory;
    ASSERT_TRUE(rig.sound.Recorder().Start("mixed.wav"));
    rig.Frames(50);
    const std::vector<std::int16_t> recorded(rig.sound.Recorder().Samples().begin(), rig.sound.Recorder().Samples().end());
    const std::vector<std::int16_t> played(rig.device.given.end() - 22050, rig.device.given.end());
    for (const auto* samples : {&recorded, &played}) {
        const auto frequency = ToneFrequency(std::span(*samples).last(22050), 44100);
        ASSERT_TRUE(frequency.has_value());
        EXPECT_NEAR(*frequency, 1250.0, 1250.0 * 0.006) << "the device's rate moves by up to half a percent";
        // One channel at full level swings a quarter of the pin's range, centred: a square wave
        // an eighth of full scale either way, whose RMS is that eighth.
        double squares = 0.0;
        for (const std::int16_t s : std::span(*samples).last(22050)) squares += static_cast<double>(s) * s;
        EXPECT_NEAR(std::sqrt(squares / 22050), 32767.0 / 8, 32767.0 / 8 * 0.03);
    }

    // The ULA's tone at 31250 / 32 Hz beside it: both are heard.
    rig.Tone(31);
    rig.Frames(50);
    {
        const auto samples = rig.sound.Recorder().Samples().last(32768);
        std::vector<float> values(samples.begin(), samples.end());
        const std::vector<double> db = SpectrumDb(values);
        const auto at = [&](double hz) { return db[static_cast<std::size_t>(std::lround(hz * 32768 / 44100))]; };
        EXPECT_GT(at(1250.0), -20.0) << "the chip's tone";
        EXPECT_GT(at(31250.0 / 32), -20.0) << "the ULA's tone";
        EXPECT_LT(at(1100.0), -50.0) << "between them, nothing";
    }

    // Taken out: the ULA's tone alone.
    rig.sound.MixSource(nullptr);
    rig.Frames(50);
    const auto frequency = ToneFrequency(rig.sound.Recorder().Samples().last(22050), 44100);
    ASSERT_TRUE(frequency.has_value());
    EXPECT_NEAR(*frequency, 31250.0 / 32, 31250.0 / 32 * 0.005);
    ASSERT_TRUE(rig.sound.Recorder().Stop());
}

}  // namespace
}  // namespace kestrove::test
