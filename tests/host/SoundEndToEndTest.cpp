// BASIC's SOUND command, end to end: the ULA's counter sets the pitch of what the emulator records
// in emulated time, and the menu keeps the sound device silent while it is open.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "input/Typing.h"
#include "tests/host/AudioMeasure.h"
#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {
namespace {

// Each SOUND command, typed and left to play its two seconds, recorded on its own: the tone in
// the middle of the recording has the pitch of the counter BASIC left in &FE06.
TEST(SoundEndToEnd, BasicSoundPlaysThePitchOfTheUlaCounter) {
    KESTROVE_REQUIRE_ROMS();
    TestEmulator t;
    ASSERT_TRUE(t.Boot()) << t.host.alert.lastText;
    Emulator& emu = t.emu;
    RunFrames(emu, 100);

    std::vector<double> measured;
    std::vector<int> counters;
    int note = 0;
    for (const std::string command : {"SOUND 1,-15,100,40\n", "SOUND 1,-15,200,40\n"}) {
        RunFrames(emu, TypeText(emu, command) + 10);
        const std::filesystem::path wav = t.directory.path() / ("note" + std::to_string(note++) + ".wav");
        ASSERT_TRUE(emu.RecordSound(wav.string()));
        RunFrames(emu, 50);  // a second of the note
        counters.push_back(emu.machine.ula().State().registers[6]);
        ASSERT_TRUE(emu.StopSoundRecording());
        RunFrames(emu, 100);
        const std::vector<std::int16_t> samples = ReadWavSamples(wav);
        ASSERT_GT(samples.size(), 40000u);
        const auto frequency = ToneFrequency(std::span<const std::int16_t>(samples).subspan(4410, 35280), 44100);
        ASSERT_TRUE(frequency.has_value()) << command << " was not heard";
        measured.push_back(*frequency);
        EXPECT_NEAR(*frequency, 31250.0 / (counters.back() + 1), 0.005 * 31250.0 / (counters.back() + 1))
            << "&FE06 = " << counters.back();
    }
    EXPECT_LT(counters[1], counters[0]) << "pitch 200 must use a smaller counter than pitch 100";
    EXPECT_GT(measured[1], measured[0] * 3) << "pitch 200 is two octaves above pitch 100";
}

// A note that never ends, with the menu open over it for a while: nothing reaches the device
// while the menu is open, and the note goes on after.
TEST(SoundEndToEnd, TheMenuSilencesANoteFromTheFrameItOpensUntilItCloses) {
    KESTROVE_REQUIRE_ROMS();
    TestEmulator t;
    ASSERT_TRUE(t.Boot()) << t.host.alert.lastText;
    Emulator& emu = t.emu;
    HeadlessAudioStream& device = t.host.audio;
    ASSERT_TRUE(emu.sound.IsOpen());
    // The device plays as fast as the headless machine runs.
    auto drain = [&device] {
        while (device.Queued() > static_cast<std::size_t>(device.block) * 4) device.PlayBlock();
    };
    t.host.keyboard.onPoll = [&](std::uint32_t) { drain(); };
    RunFrames(emu, 100);
    RunFrames(emu, TypeText(emu, "SOUND 1,-15,100,-1\n") + 25);

    constexpr std::uint32_t kMenuPolls = 400;
    const std::uint32_t openPoll = t.host.keys.Polls() + 1;
    const std::uint32_t closePoll = openPoll + kMenuPolls;
    for (const std::uint32_t poll : {openPoll, closePoll}) {
        t.host.keys.At(poll, kPcF1, true);
        t.host.keys.At(poll + 2, kPcF1, false);
    }
    std::uint64_t opened = 0, closed = 0;
    t.host.keyboard.onPoll = [&](std::uint32_t poll) {
        drain();
        if (poll == openPoll) opened = device.givenCount;
        if (poll == closePoll) closed = device.givenCount;
    };
    RunFrames(emu, 50);
    t.host.keyboard.onPoll = nullptr;
    ASSERT_GT(opened, 4410u) << "the menu did not open";
    EXPECT_EQ(closed, opened) << "sound reached the device under the menu";
    ASSERT_GE(device.given.size(), opened + 4410);
    const std::span<const std::int16_t> given(device.given);
    EXPECT_TRUE(ToneFrequency(given.subspan(opened - 4410, 4410), device.rate).has_value())
        << "the note was not sounding before the menu opened";
    EXPECT_TRUE(ToneFrequency(given.subspan(given.size() - 4410), device.rate).has_value())
        << "the note did not sound again once the menu closed";
}

}  // namespace
}  // namespace kestrove::test
