// The real operating system and BASIC, booted on the machine and typed at.
#include "tests/support/MachineRig.h"

namespace kestrove::test {
namespace {

TEST(Boot, EveryTypableCharacterReachesTheScreen) {
    KESTROVE_REQUIRE_ROMS();
    MachineRig t;
    ASSERT_TRUE(t.Boot());
    t.RunFrames(100);
    const std::string typed = "ZY09!\"#$%&'()@-=:*;+/?.>,<";
    t.RunFrames(t.TypeText(typed) + 10);
    const std::vector<std::string> lines = ScreenLines(t);
    EXPECT_TRUE(HasLine(lines, ">" + typed)) << ScreenText(t);
}

}  // namespace
}  // namespace kestrove::test
