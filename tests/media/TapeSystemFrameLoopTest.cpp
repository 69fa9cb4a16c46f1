// Tapes loaded and saved by the real operating system and BASIC in the whole emulator: a
// recording the frame loop writes when the motor stops, and the frames fast loading leaves
// undrawn while the machine runs exactly as at the Electron's pace.
#include <filesystem>
#include <functional>
#include <string_view>

#include "media/CassetteFile.h"
#include "media/TapeDeck.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/media/TapeSystemFixture.h"
#include "tests/support/ElectronConstants.h"
#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {
namespace {

bool ScreenHas(Emulator& emu, const std::string& text) { return ScreenText(emu).find(text) != std::string::npos; }

// Runs frames in slices until `text` is on the screen or `budget` frames have passed.
bool RunUntilScreenShows(Emulator& emu, const std::string& text, int budget) {
    for (int frames = 0; frames < budget; frames += 25) {
        if (ScreenHas(emu, text)) return true;
        RunFrames(emu, 25);
    }
    return ScreenHas(emu, text);
}

// The cycle timing's ULA reaches &FE04 and &FE07 in 1 MHz slots and sets receive-full whenever
// cassette output is selected: the operating system still saves a program, at the tape's own
// rate, and loads it back.
TEST_F(TapeSystem, TheCycleTimingSavesAProgramAndChainsItBack) {
    TestEmulator t;
    ASSERT_TRUE(t.Boot());
    t.emu.StartWithTiming(TimingModel::kCycle);
    RunFrames(t.emu, 100);
    ASSERT_TRUE(t.emu.RecordTape("saved.uef").ok());
    RunFrames(t.emu, TypeText(t.emu, "10 PRINT \"SUM IS \";6*13\nSAVE \"S\"\n"));
    ASSERT_TRUE(RunUntilScreenShows(t.emu, "RECORD", 100)) << ScreenText(t.emu);
    RunFrames(t.emu, TypeText(t.emu, "\n"));
    // The saving takes a few seconds; the recording is written when the motor stops.
    for (int frames = 0; frames < 1500 && !std::filesystem::exists("saved.uef"); frames += 25) RunFrames(t.emu, 25);
    ASSERT_TRUE(std::filesystem::exists("saved.uef")) << ScreenText(t.emu);
    RunFrames(t.emu, TypeText(t.emu, "NEW\n"));
    ASSERT_TRUE(t.emu.tape.Insert("saved.uef").ok());
    RunFrames(t.emu, TypeText(t.emu, "CHAIN \"\"\n"));
    EXPECT_TRUE(RunUntilScreenShows(t.emu, "SUM IS 78", 2500)) << ScreenText(t.emu);
}

// Fast loading changes only the wall clock: frame by frame the machine is the same with it on
// and off, though none of the frames the tape plays through are drawn.
TEST_F(TapeSystem, FastLoadingRunsTheMachineExactlyAsThePacedTape) {
    const auto run = [this](bool fast, std::uint64_t& shown) {
        TestEmulator t;
        EXPECT_TRUE(t.Boot());
        t.emu.tape.EnableFastLoading(fast);
        EXPECT_TRUE(WriteCassetteTape("tape.uef", {{"SUMS", kBasicLoad, kBasicExec, program}}));
        RunFrames(t.emu, 100);
        EXPECT_TRUE(t.emu.tape.Insert("tape.uef"));
        RunFrames(t.emu, TypeText(t.emu, "CHAIN \"\"\n"));
        std::vector<std::size_t> frames;
        const std::uint64_t shownBefore = t.host.display.shown;
        for (int i = 0; i < 1600; ++i) {
            RunFrames(t.emu, 1);
            const auto ram = t.emu.machine.Ram();
            const CpuRegisters r = t.emu.machine.Registers();
            frames.push_back(std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(ram.data()), ram.size())) ^
                             (std::size_t{r.pc} << 24 | std::size_t{r.a} << 16 | std::size_t{r.x} << 8 | r.s));
        }
        shown = t.host.display.shown - shownBefore;
        EXPECT_TRUE(ScreenHas(t.emu, "SUM IS 78")) << ScreenText(t.emu);
        return frames;
    };
    std::uint64_t shownFast = 0;
    std::uint64_t shownPaced = 0;
    const std::vector<std::size_t> fast = run(true, shownFast);
    const std::vector<std::size_t> paced = run(false, shownPaced);
    ASSERT_EQ(fast.size(), paced.size());
    for (std::size_t i = 0; i < fast.size(); ++i) ASSERT_EQ(fast[i], paced[i]) << "the machines part at frame " << i + 1;
    EXPECT_EQ(shownPaced, 1600u);
    // The tape plays for some 13 s, 650 frames; the host's clock stands still while it runs
    // unpaced, so no picture of the screen falls due either.
    EXPECT_LT(shownFast, shownPaced - 500) << "the frames the tape played through were drawn";
}

}  // namespace
}  // namespace kestrove::test
