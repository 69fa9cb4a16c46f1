// What the timing of the ULA's interrupts shows in the picture, in both timings: palette changes
// made on the end-of-display interrupt never split a frame, and a split made on the timer
// interrupt falls on the timer's line.
#include <algorithm>
#include <cctype>
#include <set>
#include <tuple>

#include "tests/media/MediaTestSupport.h"
#include "tests/support/MachineRig.h"

namespace kestrove::test {
namespace {

std::string Name(TimingModel timing) { return timing == TimingModel::kCycle ? "cycle" : "instruction"; }

// The colours of a picture's rows, each row's set of host colours.
std::vector<std::set<std::uint8_t>> RowColours(const FrameSurface& frame) {
    std::vector<std::set<std::uint8_t>> rows;
    for (int y = 0; y < frame.height(); ++y) {
        const std::uint8_t* row = frame.RowPointer(y);
        rows.emplace_back(row, row + frame.width());
    }
    return rows;
}

// A BASIC line that changes the palette on the end-of-display interrupt, and never prints.
struct PaletteProgram {
    const char* name;
    const char* line;
};

const PaletteProgram kPalettePrograms[] = {
    {"the operating system's flashing colours", "MODE 2:VDU 23,1,0;0;0;0;19,1,9;0;:COLOUR 129:CLS:REPEAT UNTIL FALSE\n"},
    // The operating system's own flash timer is stopped: its palette rewrite, made on the same
    // interrupt, delays *FX19 by the time of one more, and the loop's would then fall in the
    // picture.
    {"a *FX19 palette-swap loop",
     "MODE 2:VDU 23,1,0;0;0;0;:OSCLI \"FX9,0\":OSCLI \"FX10,0\":"
     "REPEAT:OSCLI \"FX19\":VDU 19,0,1;0;:OSCLI \"FX19\":VDU 19,0,4;0;:UNTIL FALSE\n"},
};

class PalettePictures : public ::testing::TestWithParam<std::tuple<TimingModel, PaletteProgram>> {};

// Frame by frame, every picture must be one colour from top to bottom, and the colour must change
// between pictures.
TEST_P(PalettePictures, AreEachOneColourFromTopToBottom) {
    KESTROVE_REQUIRE_ROMS();
    const auto& [timing, program] = GetParam();
    MachineRig t;
    ASSERT_TRUE(t.Boot());
    t.StartWithTiming(timing);
    t.RunFrames(100);
    // The mode change and the clearing hold interrupts off for a while, and the flash timer
    // stops only at its next flash.
    t.RunFrames(t.TypeText(program.line) + 50);
    std::set<std::uint8_t> seen;
    for (int frame = 0; frame < 120; ++frame) {
        t.RunFrames(1);
        const std::vector<std::set<std::uint8_t>> rows = RowColours(*t.display.Frame());
        const std::set<std::uint8_t>& top = rows.front();
        ASSERT_EQ(top.size(), 1u) << "frame " << frame << " has more than one colour in its first row";
        for (std::size_t y = 0; y < rows.size(); ++y)
            ASSERT_EQ(rows[y], top) << "frame " << frame << " changes colour at row " << y;
        seen.insert(*top.begin());
    }
    EXPECT_GE(seen.size(), 2u) << "the colour never changed";
}

INSTANTIATE_TEST_SUITE_P(BothTimings, PalettePictures,
                         ::testing::Combine(::testing::Values(TimingModel::kInstruction, TimingModel::kCycle),
                                            ::testing::ValuesIn(kPalettePrograms)),
                         [](const auto& info) {
                             std::string name = Name(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// A game's palette split on the timer interrupt: the background turns from blue to red on the
// timer's line, 100 in the cycle timing and 156 in the instruction one.
class PaletteSplit : public ::testing::TestWithParam<TimingModel> {};

TEST_P(PaletteSplit, OnTheTimerInterruptFallsOnTheTimersLine) {
#ifndef KESTROVE_PALETTE_SPLIT_BIN
    GTEST_SKIP() << "needs ca65 and ld65";
#else
    KESTROVE_REQUIRE_ROMS();
    MachineRig t;
    ASSERT_TRUE(t.Boot());
    t.StartWithTiming(GetParam());
    t.RunFrames(100);
    t.RunFrames(t.TypeText("MODE 2\n") + 20);
    const std::vector<std::uint8_t> program = ReadPlainFile(KESTROVE_PALETTE_SPLIT_BIN);
    ASSERT_FALSE(program.empty());
    constexpr std::uint16_t kLoad = 0x1100;
    Machine& m = t.machine;
    for (std::size_t i = 0; i < program.size(); ++i) m.Poke(static_cast<std::uint16_t>(kLoad + i), program[i]);
    CpuRegisters r = m.Registers();
    r.pc = kLoad;
    m.SetRegisters(r);
    t.RunFrames(5);

    // The background at the right-hand end of each row (the prompt stands at the left).
    const FrameSurface& picture = *t.display.Frame();
    std::vector<std::uint8_t> background;
    for (int y = 0; y < picture.height(); ++y) background.push_back(picture.RowPointer(y)[picture.width() - 1]);
    const std::uint8_t top = background.front();
    const std::uint8_t bottom = background.back();
    ASSERT_NE(top, bottom) << "no split";
    const int line = static_cast<int>(std::find(background.begin(), background.end(), bottom) - background.begin());
    EXPECT_TRUE(std::all_of(background.begin(), background.begin() + line, [&](std::uint8_t c) { return c == top; }));
    EXPECT_TRUE(std::all_of(background.begin() + line, background.end(), [&](std::uint8_t c) { return c == bottom; }));
    const int timerLine = GetParam() == TimingModel::kCycle ? 100 : 156;
    EXPECT_NEAR(line, timerLine, 2) << Name(GetParam()) << " timing";
#endif
}

INSTANTIATE_TEST_SUITE_P(BothTimings, PaletteSplit, ::testing::Values(TimingModel::kInstruction, TimingModel::kCycle),
                         [](const ::testing::TestParamInfo<TimingModel>& info) { return Name(info.param); });

}  // namespace
}  // namespace kestrove::test
