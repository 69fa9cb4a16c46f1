// BASIC's SOUND command, heard through SDL's disk audio driver: the ULA's counter sets the pitch
// and the sound mode switches the tone on and off.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/sdl/SdlAudio.h"
#include "host/sdl/SdlClock.h"
#include "input/Typing.h"
#include "tests/host/AudioMeasure.h"
#include "tests/host/ScopedEnv.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

// The calls the emulator makes on the audio device, each with the number of samples the device
// had been given by then and the value BASIC had left in &FE06.
class RecordingAudio final : public HostAudio {
public:
    struct Change {
        int rate;    // playback rate in force from here
        int volume;  // volume in force from here
        int counter;  // &FE06 behind the rate
        std::uint64_t at;
    };

    explicit RecordingAudio(SdlAudio& device) : device_(device) {}

    bool Open() override {
        const bool open = device_.Open();
        current_ = {kStartRate, kSilence, -1, 0};
        changes.push_back(current_);
        return open;
    }
    // The OS writes the same pitch again every few milliseconds while a note plays: only a
    // change starts a new stretch.
    bool SetRate(int samplesPerSecond) override {
        if (!device_.SetRate(samplesPerSecond)) return false;
        if (samplesPerSecond != current_.rate) {
            current_.rate = samplesPerSecond;
            current_.counter = machine ? machine->Ula().registers[6] : -1;
            Record();
        }
        return true;
    }
    void SetVolume(int hundredthsOfDecibel) override {
        device_.SetVolume(hundredthsOfDecibel);
        if (hundredthsOfDecibel != current_.volume) {
            current_.volume = hundredthsOfDecibel;
            Record();
        }
    }

    const Machine* machine = nullptr;
    std::vector<Change> changes;

private:
    void Record() {
        current_.at = device_.SamplesRendered();
        changes.push_back(current_);
    }

    SdlAudio& device_;
    Change current_{};
};

std::vector<std::int16_t> ReadSamples(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// A sounding stretch of output, measured.
struct Tone {
    int counter;
    double expected;  // 31250 / (counter + 1)
    double measured;
};

TEST(SoundEndToEnd, BasicSoundPlaysThePitchOfTheUlaCounter) {
    KESTROVE_REQUIRE_ROMS();
    ScratchDirectory directory;
    const std::filesystem::path output = directory.path() / "audio.raw";
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", output.string());

    // Paced by the real clock: the disk driver takes samples in real time.
    HeadlessHost host;
    SdlAudio device;
    RecordingAudio audio(device);
    SdlClock clock;
    Emulator emu{Platform{host.display, host.keys, audio, clock, host.alert}};
    audio.machine = &emu.machine;

    std::error_code error;
    std::filesystem::create_directory_symlink(SharedDir() / "roms", "roms", error);
    ASSERT_FALSE(error) << error.message();
    WriteMinimalGuiResources("data.uef");
    ASSERT_EQ(emu.StartUp(), 0) << host.alert.lastText;
    ASSERT_TRUE(emu.sound.IsOpen()) << "SDL's disk audio driver did not open: " << SDL_GetError();
    RunFrames(emu, 100);

    // Two notes of two seconds (40 twentieths), each typed and then left to finish.
    constexpr int kNoteFrames = 100;
    std::vector<std::size_t> commandStarts;
    for (const std::string command : {"SOUND 1,-15,100,40\n", "SOUND 1,-15,200,40\n"}) {
        commandStarts.push_back(audio.changes.size());
        const auto polls = ScheduleTyping(host.keys, command, host.keys.Polls());
        ASSERT_TRUE(polls.has_value());
        RunFrames(emu, static_cast<int>(*polls) + kNoteFrames + 50);
    }
    emu.ShutDown();
    const std::uint64_t total = device.SamplesRendered();
    device.Close();

    const std::vector<std::int16_t> samples = ReadSamples(output);
    ASSERT_GE(samples.size(), total) << "the disk driver wrote fewer samples than it was given";
    const std::uint64_t slack = static_cast<std::uint64_t>(device.BufferSamples());

    // Each stretch between two changes, less one buffer at its start (a change is heard from the
    // next buffer the device asks for).
    std::vector<Tone> tones;
    std::vector<std::size_t> toneCommand;
    for (std::size_t i = 0; i < audio.changes.size(); ++i) {
        const RecordingAudio::Change& c = audio.changes[i];
        const std::uint64_t end = i + 1 < audio.changes.size() ? audio.changes[i + 1].at : total;
        if (end <= c.at + slack) continue;
        const std::span<const std::int16_t> stretch(samples.data() + c.at + slack, end - c.at - slack);
        if (c.volume == HostAudio::kSilence) {
            std::size_t loud = 0;
            for (std::int16_t s : stretch) loud += s != 0;
            EXPECT_EQ(loud, 0u) << "sound while muted, samples " << c.at + slack << "-" << end;
            continue;
        }
        // Long enough for some tens of periods of the lowest note.
        if (stretch.size() < static_cast<std::size_t>(device.DeviceRate() / 20)) continue;
        const auto measured = ToneFrequency(stretch, device.DeviceRate());
        ASSERT_TRUE(measured.has_value()) << "no tone in samples " << c.at + slack << "-" << end;
        ASSERT_GE(c.counter, 0) << "a tone with no counter written behind it";
        tones.push_back({c.counter, 31250.0 / (c.counter + 1), *measured});
        std::size_t command = 0;
        while (command < commandStarts.size() && commandStarts[command] <= i) ++command;
        toneCommand.push_back(command);
    }

    for (const Tone& tone : tones)
        EXPECT_NEAR(tone.measured, tone.expected, tone.expected * 0.01)
            << "&FE06 = " << tone.counter << " should sound at 31250 / " << tone.counter + 1 << " Hz";

    // Both notes were heard, the second higher than the first.
    std::optional<Tone> first, second;
    for (std::size_t k = 0; k < tones.size(); ++k) {
        if (toneCommand[k] == 1 && !first) first = tones[k];
        if (toneCommand[k] == 2 && !second) second = tones[k];
    }
    ASSERT_TRUE(first.has_value()) << "the first SOUND was not heard";
    ASSERT_TRUE(second.has_value()) << "the second SOUND was not heard";
    EXPECT_LT(second->counter, first->counter) << "pitch 200 must use a smaller counter than pitch 100";
    EXPECT_GT(second->measured, first->measured * 3) << "pitch 200 is two octaves above pitch 100";
}

// A note that never ends, with the menu open over it for a while: from the buffer after the
// frame the menu opens until it closes the device plays silence, and the note goes on after.
TEST(SoundEndToEnd, TheMenuSilencesANoteFromTheFrameItOpensUntilItCloses) {
    KESTROVE_REQUIRE_ROMS();
    ScratchDirectory directory;
    const std::filesystem::path output = directory.path() / "audio.raw";
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", output.string());

    HeadlessHost host;
    SdlAudio device;
    SdlClock clock;
    Emulator emu{Platform{host.display, host.keys, device, clock, host.alert}};
    std::error_code error;
    std::filesystem::create_directory_symlink(SharedDir() / "roms", "roms", error);
    ASSERT_FALSE(error) << error.message();
    WriteMinimalGuiResources("data.uef");
    ASSERT_EQ(emu.StartUp(), 0) << host.alert.lastText;
    ASSERT_TRUE(emu.sound.IsOpen()) << "SDL's disk audio driver did not open: " << SDL_GetError();
    RunFrames(emu, 100);
    const auto typed = ScheduleTyping(host.keys, "SOUND 1,-15,100,-1\n", host.keys.Polls());
    ASSERT_TRUE(typed.has_value());
    RunFrames(emu, static_cast<int>(*typed) + 25);

    // F1 tapped, and tapped again some hundreds of menu passes (of at least a millisecond each)
    // later; the samples given to the device by the polls that saw each press mark the menu.
    constexpr std::uint32_t kMenuPolls = 400;
    const std::uint32_t openPoll = host.keys.Polls() + 1;
    const std::uint32_t closePoll = openPoll + kMenuPolls;
    for (const std::uint32_t poll : {openPoll, closePoll}) {
        host.keys.At(poll, kPcF1, true);
        host.keys.At(poll + 2, kPcF1, false);
    }
    std::uint64_t opened = 0, closed = 0;
    host.keyboard.onPoll = [&](std::uint32_t poll) {
        if (poll == openPoll) opened = device.SamplesRendered();
        if (poll == closePoll) closed = device.SamplesRendered();
    };
    RunFrames(emu, 50);
    host.keyboard.onPoll = nullptr;
    emu.ShutDown();
    const std::uint64_t total = device.SamplesRendered();
    device.Close();
    ASSERT_GT(closed, opened) << "the menu did not open and close";

    const std::vector<std::int16_t> samples = ReadSamples(output);
    ASSERT_GE(samples.size(), total);
    const std::uint64_t slack = static_cast<std::uint64_t>(device.BufferSamples());
    const std::uint64_t tenth = static_cast<std::uint64_t>(device.DeviceRate() / 10);
    ASSERT_GT(closed, opened + slack + tenth) << "the menu was open for less than a tenth of a second";
    ASSERT_GE(opened, tenth);
    ASSERT_GE(total, closed + 2 * slack + tenth);
    auto stretch = [&](std::uint64_t from, std::uint64_t to) {
        return std::span<const std::int16_t>(samples.data() + from, to - from);
    };
    EXPECT_TRUE(ToneFrequency(stretch(opened - tenth, opened), device.DeviceRate()).has_value())
        << "the note was not sounding before the menu opened";
    std::size_t loud = 0;
    for (const std::int16_t sample : stretch(opened + slack, closed)) loud += sample != 0;
    EXPECT_EQ(loud, 0u) << "sound under the menu, between samples " << opened + slack << " and " << closed;
    EXPECT_TRUE(ToneFrequency(stretch(closed + 2 * slack, closed + 2 * slack + tenth), device.DeviceRate()).has_value())
        << "the note did not sound again once the menu closed";
}

}  // namespace
}  // namespace kestrove::test
