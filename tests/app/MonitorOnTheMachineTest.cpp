// The monitor on the real machine: scripted sessions, as a user types them at the terminal.
#include <algorithm>
#include <sstream>

#include "app/EmulatorDebugTarget.h"
#include "debug/Monitor.h"
#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {
namespace {

// Frames from power-on to the BASIC prompt, ready for typing.
constexpr int kPromptFrames = 100;

class MonitorOnTheMachine : public ::testing::Test {
protected:
    void SetUp() override {
        KESTROVE_REQUIRE_ROMS();
        ASSERT_TRUE(t.Boot());
    }

    // Feeds the commands to a monitor on the booted machine; everything it wrote.
    std::string Session(const std::string& commands) {
        std::istringstream in(commands);
        std::ostringstream out;
        Monitor monitor(target, in, out);
        (void)monitor.Session();
        return out.str();
    }

    TestEmulator t;
    EmulatorDebugTarget target{t.emu};
};

TEST_F(MonitorOnTheMachine, StartsAtTheResetVectorAndStopsAtABreakpointOnBasicsEntry) {
    const std::string out = Session("r\nb 8000\nc\ns 3\n");
    EXPECT_EQ(out.rfind("PC=D8D2 ", 0), 0u) << out;
    EXPECT_NE(out.find("break at &8000"), std::string::npos) << out;
    EXPECT_NE(out.find("PC=8000 "), std::string::npos) << "the registers at the break\n" << out;
    // Three instructions from &8000, one a line: BASIC's language entry checks the reason code.
    const std::size_t steps = out.rfind("> 8000  ");
    ASSERT_NE(steps, std::string::npos) << out;
    std::istringstream lines(out.substr(steps + 2));
    std::string line;
    std::vector<std::string> stepped;
    while (std::getline(lines, line) && line.rfind(">", 0) != 0) stepped.push_back(line);
    ASSERT_EQ(stepped.size(), 3u) << out;
    EXPECT_EQ(stepped[0].substr(0, 4), "8000");
    EXPECT_FALSE(t.emu.Running()) << "the end of the input ends the run";
}

TEST_F(MonitorOnTheMachine, MemoryDumpsShowTheRomTitleAndWhatWasWritten) {
    const std::string out = Session("m 8000 10\ne 2000 41 42\nm 2000 2\n");
    EXPECT_NE(out.find("8000  C9 01 F0 1F 60 EA 60 0E 01 42 41 53 49 43 00 28  ....`.`..BASIC.("), std::string::npos)
        << "BASIC's title in the ROM header\n" << out;
    EXPECT_NE(out.find("2000  41 42 "), std::string::npos) << out;
    EXPECT_EQ(t.emu.machine.Peek(0x2000), 0x41);
}

TEST_F(MonitorOnTheMachine, WatchpointsCatchWhatIsTypedAtThePromptWritingAndReadingMemory) {
    RunFrames(t.emu, kPromptFrames);
    TypeText(t.emu, "?&70=42\nPRINT ?&70\n");
    const std::string out = Session("w 70\nf 500\nwd 70\nwr 70\nf 500\n");
    const std::size_t write = out.find("watch: write &0070: &");
    ASSERT_NE(write, std::string::npos) << out;
    EXPECT_EQ(out.substr(write + 23, 7), " -> &2A") << "the old value, then 42\n" << out;
    EXPECT_NE(out.find("watch: read &0070: &2A"), std::string::npos) << out;
    EXPECT_LT(write, out.find("watch: read")) << out;
    EXPECT_EQ(t.emu.machine.Peek(0x70), 42);
}

// Text typed from the command line is timed in frames of the machine (the keyboard is polled
// once at each frame's end), so it arrives at the same frame whether the monitor runs whole
// frames, frames checking watchpoints or one instruction at a time. The monitor's numbers are
// hexadecimal, frame counts too: "f 90" runs &90 = 144 frames, past the typing that starts at
// frame 100 and the write it makes, so a watchpoint set after it has nothing left to catch.
TEST_F(MonitorOnTheMachine, TypedTextArrivesAtTheSameFrameHoweverTheMonitorRunsTheMachine) {
    constexpr std::uint32_t kTypingStartFrame = Emulator::kOsStartFrames;  // as --type
    const struct {
        const char* what;
        std::string commands;
        bool caught;
    } cases[] = {
        {"a watchpoint from the start", "w 70\nc\n", true},
        {"90 frames, then the watchpoint", "f 5A\nw 70\nc\n", true},
        {"120 frames, then the watchpoint, one instruction at a time (traced)", "f 78\ntrace on trace.txt\nw 70\nc\n",
         true},
        {"&90 frames, then the watchpoint", "f 90\nw 70\nf 10\n", false},
    };
    std::optional<std::uint32_t> writeFrame;
    for (const auto& c : cases) {
        TestEmulator machine;
        ASSERT_TRUE(machine.Boot());
        (void)TypeText(machine.emu, "?&70=42\n");  // from frame 100, as --type
        EmulatorDebugTarget debugTarget{machine.emu};
        std::istringstream in(c.commands);
        std::ostringstream out;
        Monitor monitor(debugTarget, in, out);
        (void)monitor.Session();
        const bool caught = out.str().find("watch: write &0070: &00 -> &2A") != std::string::npos;
        EXPECT_EQ(caught, c.caught) << c.what << "\n" << out.str();
        EXPECT_EQ(machine.emu.machine.Peek(0x70), 42) << c.what << ": the text was not typed";
        if (!caught) {
            EXPECT_GE(machine.emu.FramesRun(), 0x90u) << c.what;
            continue;
        }
        if (!writeFrame) writeFrame = machine.emu.FramesRun();
        EXPECT_EQ(machine.emu.FramesRun(), *writeFrame) << c.what << ": the write came at another frame";
        EXPECT_GT(*writeFrame, kTypingStartFrame) << c.what;
        EXPECT_LT(*writeFrame, 0x90u) << c.what;
        EXPECT_GT(*writeFrame, 0x78u) << c.what;
    }
}

// Hooks that are never reached leave the run exactly as it is without them, frame by frame.
TEST_F(MonitorOnTheMachine, HooksThatAreNeverReachedChangeNothing) {
    TestEmulator plain;
    ASSERT_TRUE(plain.Boot());
    RunFrames(t.emu, kPromptFrames);
    RunFrames(plain.emu, kPromptFrames);
    const std::string program = "10 FOR I%=1 TO 300:A%=I%*3:PRINT A%;:NEXT\nRUN\n";
    const int frames = TypeText(t.emu, program) + 400;
    (void)TypeText(plain.emu, program);

    DebugHooks hooks;
    hooks.Set(0x2000, kHookExecute | kHookRead | kHookWrite);
    hooks.Set(0xC000, kHookExecute);
    const RunOutcome outcome = target.Run({.maxFrames = static_cast<std::uint32_t>(frames), .hooks = &hooks});
    RunFrames(plain.emu, frames);

    EXPECT_EQ(outcome.reason, StopReason::kFrameLimit);
    EXPECT_EQ(t.emu.FramesRun(), plain.emu.FramesRun());
    EXPECT_EQ(t.emu.machine.Registers(), plain.emu.machine.Registers());
    EXPECT_TRUE(std::ranges::equal(t.emu.machine.Ram(), plain.emu.machine.Ram()));
    EXPECT_NE(ScreenText(t.emu).find("900"), std::string::npos) << ScreenText(t.emu);
}

}  // namespace
}  // namespace kestrove::test
