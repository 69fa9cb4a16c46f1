// The real operating system and BASIC, booted in the whole emulator, typed at, and restarted by
// BREAK, which the emulator presses when the PC keyboard's Page Up goes down.
#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {
namespace {

TEST(Boot, RealRomsReachTheBasicPromptAndRunWhatIsTyped) {
    KESTROVE_REQUIRE_ROMS();
    TestEmulator t;
    ASSERT_TRUE(t.Boot()) << t.host.alert.lastText;
    RunFrames(t.emu, 100);
    const std::string boot = ScreenText(t.emu);
    EXPECT_NE(boot.find("Acorn Electron"), std::string::npos) << boot;
    EXPECT_NE(boot.find("BASIC"), std::string::npos) << boot;
    EXPECT_TRUE(HasLine(ScreenLines(t.emu), ">")) << boot;

    RunFrames(t.emu, TypeText(t.emu, "PRINT 6*7\n") + 20);
    EXPECT_TRUE(HasLine(ScreenLines(t.emu), "42")) << ScreenText(t.emu);

    // BREAK: the OS starts again and BASIC comes back with its prompt.
    const std::uint32_t at = t.host.keys.Polls();
    t.host.keys.At(at, kPcPageUp, true);
    t.host.keys.At(at + 2, kPcPageUp, false);
    RunFrames(t.emu, 60);
    const std::vector<std::string> after = ScreenLines(t.emu);
    EXPECT_FALSE(HasLine(after, "42")) << ScreenText(t.emu);
    EXPECT_TRUE(HasLine(after, ">")) << ScreenText(t.emu);
}

}  // namespace
}  // namespace kestrove::test
