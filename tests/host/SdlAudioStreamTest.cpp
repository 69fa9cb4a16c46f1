// The SDL device fed from the queue, heard through SDL's disk audio driver, and the emulator
// without one.
#include <SDL.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/sdl/SdlAudioStream.h"
#include "tests/host/ScopedEnv.h"
#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {
namespace {

// Bytes are taken as native-endian 16-bit samples; an odd last byte is dropped (4411 bytes give
// 2205 samples).
std::vector<std::int16_t> ReadRawSamples(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

TEST(SdlAudioStream, PlaysTheSamplesItIsGivenThenFadesToSilence) {
    ScratchDirectory directory;
    const std::filesystem::path output = directory.path() / "audio.raw";
    // SDL's disk driver writes every sample it plays into the SDL_DISKAUDIOFILE file, so the test
    // reads back exactly what was heard.
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", output.string());
    SdlAudioStream stream;
    ASSERT_TRUE(stream.Open()) << "SDL's disk audio driver did not open: " << SDL_GetError();
    EXPECT_EQ(stream.SampleRate(), HostAudioStream::kPreferredRate);
    EXPECT_GT(stream.BlockSamples(), 0);

    // A tenth of a second of a pattern that cannot be mistaken for silence.
    std::vector<std::int16_t> given(4410);
    // Values run from 1000 to 20999 and are never 0, so the first nonzero sample in the file marks
    // where the given samples begin.
    for (std::size_t i = 0; i < given.size(); ++i) given[i] = static_cast<std::int16_t>(1000 + (i * 37) % 20000);
    EXPECT_EQ(stream.Push(given), given.size());
    // The disk driver takes samples in real time.
    for (int waited = 0; stream.Queued() > 0 && waited < 5000; waited += 10) SDL_Delay(10);
    EXPECT_EQ(stream.Queued(), 0u);
    // Lets the device play on past the empty queue, so the fade and the silence after it reach the
    // file.
    SDL_Delay(100);
    stream.Close();
    EXPECT_FALSE(stream.IsOpen());

    const std::vector<std::int16_t> played = ReadRawSamples(output);
    // Skips the silence the device wrote before the first push.
    const auto start = std::find_if(played.begin(), played.end(), [](std::int16_t s) { return s != 0; });
    ASSERT_GE(played.end() - start, static_cast<std::ptrdiff_t>(given.size() + 200));
    EXPECT_TRUE(std::equal(given.begin(), given.end(), start)) << "the device played something else";
    // Then down to silence without a jump, and silence.
    const auto after = start + static_cast<std::ptrdiff_t>(given.size());
    // Each of the 200 samples after the last given one is no louder than the sample before it,
    // starting from that last given sample.
    for (auto it = after; it != after + 200; ++it) EXPECT_LE(std::abs(*it), std::abs(*(it - 1))) << it - after;
    EXPECT_EQ(*(after + 200), 0);
    // Running out of queued samples after the push counts as exactly one underrun.
    EXPECT_EQ(stream.Underruns(), 1u);
}

TEST(SdlAudioStream, NoDeviceMeansNoStreamAndNoMessage) {
    // One case for a driver SDL does not know and one for a disk device whose output path cannot
    // be created.
    const struct Case {
        const char* driver;
        const char* file;
        const char* what;
    } cases[] = {
        {"no-such-audio-driver", "", "no audio system at all"},
        {"disk", "/nonexistent-kestrove-dir/out.raw", "a device that fails to open"},
    };
    for (const Case& c : cases) {
        ScopedEnv driver("SDL_AUDIODRIVER", c.driver);
        ScopedEnv file("SDL_DISKAUDIOFILE", c.file);
        SdlAudioStream stream;
        // Stderr is captured so the test can check that neither failure prints anything.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(stream.Open()) << c.what;
        EXPECT_FALSE(stream.IsOpen()) << c.what;
        // Pushing to a stream without a device does nothing harmful.
        const std::int16_t samples[4] = {};
        (void)stream.Push(samples);
        stream.Close();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what << ": the user is told nothing";
    }
}

TEST(SdlAudioStream, TheEmulatorStartsAndRunsWithoutASoundDevice) {
    KESTROVE_REQUIRE_ROMS();
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-audio-driver");
    ScratchDirectory directory;
    HeadlessHost host;
    SdlAudioStream audio;
    // SdlAudioStream is the emulator's sound; the display, keys, clock and alert come from the
    // headless host.
    Emulator emu{Platform{host.display, host.keys, audio, host.clock, host.alert}};
    std::error_code error;
    std::filesystem::create_directory_symlink(SharedDir() / "roms", "roms", error);
    ASSERT_FALSE(error) << error.message();
    WriteMinimalGuiResources("data.uef");
    // StartUp must return 0 even though the audio device cannot open; on failure the alert's text
    // explains why.
    ASSERT_EQ(emu.StartUp(), 0) << host.alert.lastText;
    EXPECT_FALSE(emu.sound.IsOpen());
    RunFrames(emu, 100);
    // Runs as many frames as TypeText's result gives, plus 20 more, so the typed SOUND line is on
    // the screen.
    RunFrames(emu, TypeText(emu, "SOUND 1,-15,100,5\n") + 20);
    EXPECT_TRUE(emu.Running());
    EXPECT_NE(ScreenText(emu).find("SOUND 1,-15,100,5"), std::string::npos) << ScreenText(emu);
    EXPECT_EQ(host.alert.lastText, "");
}

}  // namespace
}  // namespace kestrove::test
