// The SDL device fed from the queue, heard through SDL's disk audio driver.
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
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", output.string());
    SdlAudioStream stream;
    ASSERT_TRUE(stream.Open()) << "SDL's disk audio driver did not open: " << SDL_GetError();
    EXPECT_EQ(stream.SampleRate(), HostAudioStream::kPreferredRate);
    EXPECT_GT(stream.BlockSamples(), 0);

    // A tenth of a second of a pattern that cannot be mistaken for silence.
    std::vector<std::int16_t> given(4410);
    for (std::size_t i = 0; i < given.size(); ++i) given[i] = static_cast<std::int16_t>(1000 + (i * 37) % 20000);
    EXPECT_EQ(stream.Push(given), given.size());
    // The disk driver takes samples in real time.
    for (int waited = 0; stream.Queued() > 0 && waited < 5000; waited += 10) SDL_Delay(10);
    EXPECT_EQ(stream.Queued(), 0u);
    SDL_Delay(100);
    stream.Close();
    EXPECT_FALSE(stream.IsOpen());

    const std::vector<std::int16_t> played = ReadRawSamples(output);
    const auto start = std::find_if(played.begin(), played.end(), [](std::int16_t s) { return s != 0; });
    ASSERT_GE(played.end() - start, static_cast<std::ptrdiff_t>(given.size() + 200));
    EXPECT_TRUE(std::equal(given.begin(), given.end(), start)) << "the device played something else";
    // Then down to silence without a jump, and silence.
    const auto after = start + static_cast<std::ptrdiff_t>(given.size());
    for (auto it = after; it != after + 200; ++it) EXPECT_LE(std::abs(*it), std::abs(*(it - 1))) << it - after;
    EXPECT_EQ(*(after + 200), 0);
    EXPECT_EQ(stream.Underruns(), 1u);
}

TEST(SdlAudioStream, NoDeviceMeansNoStreamAndNoMessage) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-audio-driver");
    SdlAudioStream stream;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(stream.Open());
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace kestrove::test
