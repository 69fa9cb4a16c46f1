// The SDL audio device's square wave: pitch, volume, refused rates, and running without a device.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/sdl/SdlAudio.h"
#include "host/sdl/SdlAudioStream.h"
#include "tests/host/AudioMeasure.h"
#include "tests/host/ScopedEnv.h"
#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {
namespace {

// Each pitch measurement renders this many seconds at the device's rate.
constexpr int kSeconds = 2;

// Renders in chunks of SdlAudio::kBufferSamples, with a shorter last chunk when the total is not a
// multiple of it.
std::vector<std::int16_t> Render(SdlAudio& audio, int samples) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(samples));
    // In the device's own buffer size, as its callback would ask.
    for (std::size_t at = 0; at < out.size(); at += SdlAudio::kBufferSamples)
        audio.Render(std::span<std::int16_t>(out).subspan(at, std::min<std::size_t>(SdlAudio::kBufferSamples, out.size() - at)));
    return out;
}

// Taking abs after widening to int lets -32768 count as 32768 without overflow.
int Peak(const std::vector<std::int16_t>& samples) {
    int peak = 0;
    for (std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

TEST(SdlAudio, TheToneIsTheRateOverSixteen) {
    // The playback rates the machine asks for, from the lowest pitch to the highest it allows.
    for (const int rate : {1953, 3906, 7812, 11025, 15625, 62500, SdlAudio::kMaxRate}) {
        SdlAudio audio;
        audio.SetVolume(0);
        ASSERT_TRUE(audio.SetRate(rate)) << rate;
        const std::vector<std::int16_t> wave = Render(audio, kSeconds * audio.DeviceRate());
        const auto frequency = ToneFrequency(wave, audio.DeviceRate());
        ASSERT_TRUE(frequency.has_value()) << "no tone at rate " << rate;
        const double expected = rate / 16.0;
        // A tolerance of 0.2 percent: at rate 7812 that is 488.25 Hz ± 0.98 Hz.
        EXPECT_NEAR(*frequency, expected, expected * 0.002) << "playback rate " << rate;
    }
}

TEST(SdlAudio, StartsAtTheWavesOwnRate) {
    SdlAudio audio;
    audio.SetVolume(0);
    const auto frequency = ToneFrequency(Render(audio, kSeconds * audio.DeviceRate()), audio.DeviceRate());
    ASSERT_TRUE(frequency.has_value());
    // kStartRate / 16, with ±1 Hz allowed.
    EXPECT_NEAR(*frequency, HostAudio::kStartRate / 16.0, 1.0) << "the wave's 11025 samples per second: about 689 Hz";
}

TEST(SdlAudio, ARefusedRateKeepsThePreviousPitch) {
    SdlAudio audio;
    audio.SetVolume(0);
    ASSERT_TRUE(audio.SetRate(7812));
    // 1000000 / (0 + 1) / 2: counter value 0, beyond what the device plays.
    EXPECT_FALSE(audio.SetRate(500000)) << "the highest pitch must be refused";
    // Rates above kMaxRate, zero and negative rates are all refused.
    EXPECT_FALSE(audio.SetRate(SdlAudio::kMaxRate + 1));
    EXPECT_FALSE(audio.SetRate(0));
    EXPECT_FALSE(audio.SetRate(-5));
    const auto frequency = ToneFrequency(Render(audio, kSeconds * audio.DeviceRate()), audio.DeviceRate());
    ASSERT_TRUE(frequency.has_value());
    // The tone is still 7812 / 16 = 488.25 Hz, so none of the refused calls changed the rate.
    EXPECT_NEAR(*frequency, 7812 / 16.0, 7812 / 16.0 * 0.002) << "the pitch before the refused rates";
}

TEST(SdlAudio, VolumeIsHundredthsOfADecibelAndSilenceIsSilent) {
    SdlAudio audio;
    audio.SetRate(7812);
    audio.SetVolume(0);
    const int full = Peak(Render(audio, 4096));
    // Volume 0 is 0 dB, the wave's full swing.
    EXPECT_GT(full, 30000) << "full volume is the wave's full swing";

    struct Case {
        int volume;
        double factor;
    };
    // Each factor is 10^(volume / 2000): -600 gives 10^-0.3 ≈ 0.501, -2000 gives 0.1 and -4000
    // gives 0.01. The tolerance is 2 percent of the expected peak plus one sample step.
    for (const Case c : {Case{-600, 0.501}, Case{-2000, 0.1}, Case{-4000, 0.01}}) {
        audio.SetVolume(c.volume);
        EXPECT_NEAR(Peak(Render(audio, 4096)), full * c.factor, full * c.factor * 0.02 + 1) << c.volume << " hundredths of a dB";
    }

    // Both kSilence and any volume below it must give all-zero samples.
    for (const int silent : {HostAudio::kSilence, HostAudio::kSilence - 5000}) {
        audio.SetVolume(silent);
        const std::vector<std::int16_t> muted = Render(audio, 4096);
        EXPECT_TRUE(std::all_of(muted.begin(), muted.end(), [](std::int16_t s) { return s == 0; }))
            << "volume " << silent << " must be silence";
    }
    // Switching back on is heard at once: the next samples are at full swing again.
    audio.SetVolume(0);
    // The peak must equal the first full-volume peak exactly, not merely come close.
    EXPECT_EQ(Peak(Render(audio, 4096)), full);
}

TEST(SdlAudio, NoDeviceMeansSilenceAndNoMessage) {
    struct Case {
        const char* driver;
        const char* file;
        const char* what;
    };
    const Case cases[] = {
        {"no-such-audio-driver", "", "no audio system at all"},
        {"disk", "/nonexistent-kestrove-dir/out.raw", "a device that fails to open"},
    };
    // SDL_AUDIODRIVER picks the failing driver, and SDL_DISKAUDIOFILE names the disk driver's
    // unwritable output.
    for (const Case& c : cases) {
        ScopedEnv driver("SDL_AUDIODRIVER", c.driver);
        ScopedEnv file("SDL_DISKAUDIOFILE", c.file);
        SdlAudio audio;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(audio.Open()) << c.what;
        // Everything else still works and does nothing.
        EXPECT_TRUE(audio.SetRate(7812)) << c.what;
        audio.SetVolume(0);
        audio.Close();
        // Neither failed open nor the calls after it may write anything to stderr.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what << ": the user is told nothing";
    }
}

TEST(SdlAudio, TheEmulatorStartsAndRunsWithoutASoundDevice) {
    KESTROVE_REQUIRE_ROMS();
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-audio-driver");
    ScratchDirectory directory;
    HeadlessHost host;
    SdlAudioStream audio;
    // SdlAudioStream is the sound device here, under an audio driver SDL cannot load.
    Emulator emu{Platform{host.display, host.keys, audio, host.clock, host.alert}};
    std::error_code error;
    std::filesystem::create_directory_symlink(SharedDir() / "roms", "roms", error);
    ASSERT_FALSE(error) << error.message();
    WriteMinimalGuiResources("data.uef");
    // Startup must succeed without sound: StartUp returns 0 and the alert stays empty.
    ASSERT_EQ(emu.StartUp(), 0) << host.alert.lastText;
    EXPECT_FALSE(emu.sound.IsOpen());
    RunFrames(emu, 100);
    // Runs the frames the typing takes, plus 20, so the SOUND line is shown and run.
    RunFrames(emu, TypeText(host, "SOUND 1,-15,100,5\n") + 20);
    EXPECT_TRUE(emu.Running());
    EXPECT_NE(ScreenText(emu).find("SOUND 1,-15,100,5"), std::string::npos) << ScreenText(emu);
    EXPECT_EQ(host.alert.lastText, "");
}

}  // namespace
}  // namespace kestrove::test
