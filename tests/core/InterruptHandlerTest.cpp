// A program that takes over the interrupts as timing programs do: its own IRQ1 handler counts
// every interrupt before passing it on to the operating system's, and it times FOR loops by
// that count with the keyboard scan on, with it off (?&242=0), and with it on again. Each loop
// must finish and take about as many interrupts as the others.
#include <regex>

#include "tests/support/MachineRig.h"

namespace kestrove::test {
namespace {

// The handler at &0C00 (INC &70: BNE +2: INC &71: JMP (&72)), and at &0C20 the code that
// installs it with interrupts off (SEI: LDA #0: STA &204: LDA #&C: STA &205: CLI: RTS).
constexpr char kProgram[] =
    "10 ?&72=?&204:?&73=?&205\n"
    "20 FOR I%=0 TO 8:READ B%:?(&C00+I%)=B%:NEXT\n"
    "30 FOR I%=0 TO 12:READ B%:?(&C20+I%)=B%:NEXT\n"
    "40 DATA 230,112,208,2,230,113,108,114,0\n"
    "50 DATA 120,169,0,141,4,2,169,12,141,5,2,88,96\n"
    "60 CALL &C20\n"
    "70 FOR T%=1 TO 3\n"
    "80 IF T%=2 THEN ?&242=0 ELSE ?&242=255\n"
    "90 ?&70=0:?&71=0:FOR I%=1 TO 3000:NEXT:N%=?&70+256*?&71\n"
    "100 ?&242=255:PRINT \"TEST \";T%;\" \";N%\n"
    "110 NEXT\n";

class InterruptHandler : public ::testing::TestWithParam<TimingModel> {};

TEST_P(InterruptHandler, TimesEveryLoopWithTheKeyboardScanOnAndOff) {
    KESTROVE_REQUIRE_ROMS();
    MachineRig t;
    t.StartWithTiming(GetParam());
    ASSERT_TRUE(t.Boot());
    t.RunFrames(100);
    t.RunFrames(t.TypeText(kProgram));
    t.RunFrames(t.TypeText("RUN\n"));
    std::vector<int> counts;
    for (int frames = 0; frames < 3000 && counts.size() < 3; frames += 25) {
        t.RunFrames(25);
        counts.clear();
        const std::string text = ScreenText(t);
        const std::regex line("TEST ([123]) ([0-9]+)");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
            counts.push_back(std::stoi((*it)[2]));
    }
    ASSERT_EQ(counts.size(), 3u) << ScreenText(t);
    for (const int count : counts) {
        EXPECT_GT(count, 50) << "the handler saw too few interrupts\n" << ScreenText(t);
        EXPECT_NEAR(count, counts[0], counts[0] / 5) << ScreenText(t);
    }
}

INSTANTIATE_TEST_SUITE_P(BothTimings, InterruptHandler, ::testing::Values(TimingModel::kCycle, TimingModel::kInstruction),
                         [](const auto& info) { return info.param == TimingModel::kCycle ? "Cycle" : "Instruction"; });

}  // namespace
}  // namespace kestrove::test
