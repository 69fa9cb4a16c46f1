// Whole sessions at the menu of a headless Electron running the real ROMs: the user presses F1,
// clicks through the menu and its dialogs with the mouse, types into them, and goes back to
// BASIC, which shows the outcome.
#include <filesystem>

#include "media/CassetteFile.h"
#include "tests/gui/GuiTestSupport.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kPage = 0x0E00;
constexpr std::uint16_t kBasicTop = 0x12;        // BASIC's TOP, low byte first
constexpr std::uint16_t kIntegerA = 0x0404;      // the resident integer A%, low byte first
constexpr std::uint32_t kBasicLoad = 0xFFFF0E00;  // what SAVE gives a program
constexpr std::uint32_t kBasicExec = 0xFFFF8023;
constexpr std::uint8_t kKey1 = 0x02, kKey2 = 0x03, kKey3 = 0x04;

bool RunUntilScreenShows(Emulator& emu, const std::string& text, int budget) {
    for (int frames = 0; frames < budget; frames += 25) {
        if (ScreenText(emu).find(text) != std::string::npos) return true;
        RunFrames(emu, 25);
    }
    return ScreenText(emu).find(text) != std::string::npos;
}

// The line BASIC printed after the command `command` was typed.
std::string AnswerTo(Emulator& emu, const std::string& command) {
    const std::vector<std::string> lines = ScreenLines(emu);
    for (std::size_t i = lines.size(); i-- > 1;)
        if (lines[i - 1].find(">" + command) != std::string::npos) {
            const std::string& answer = lines[i];
            const auto first = answer.find_first_not_of(' ');
            return first == std::string::npos ? "" : answer.substr(first, answer.find_last_not_of(' ') - first + 1);
        }
    return "<no " + command + " on the screen>";
}

class GuiSession : public ::testing::Test {
protected:
    void SetUp() override {
        KESTROVE_REQUIRE_ROMS();
        ASSERT_TRUE(t.Boot());
        // The real font, so the menu's titles have their real widths.
        ASSERT_TRUE(UseBuiltResources(t.emu.gui)) << "the build's data.uef";
        RunFrames(t.emu, 100);
    }
    void Type(const std::string& text) { RunFrames(t.emu, TypeText(t.host, text) + 10); }
    void Play(GuiDriver& driver) {
        RunScript(t, driver);
        EXPECT_EQ(driver.problems(), "");
        EXPECT_TRUE(driver.Finished()) << "the script did not run to its end";
        EXPECT_EQ(t.emu.gui.Active(), 0) << "the menu is still open";
    }

    TestEmulator t;
};

TEST_F(GuiSession, ATapeChosenInTheLoadDialogLoadsWithChain) {
    // A tokenised program: typed at BASIC, taken from memory, and forgotten again.
    Type("10 PRINT \"LOADED \";\n20 A%=6*7:PRINT \"FROM TAPE \";A%\n");
    Machine& m = t.emu.machine;
    const int top = m.ReadByte(kBasicTop) | m.ReadByte(kBasicTop + 1) << 8;
    ASSERT_GT(top, kPage + 2) << "the program is not in memory";
    std::vector<std::uint8_t> program;
    for (int address = kPage; address < top; ++address) program.push_back(m.ReadByte(static_cast<std::uint16_t>(address)));
    Type("NEW\n");

    fs::create_directory("tapes");
    ASSERT_TRUE(WriteCassetteTape("tapes/PROG.UEF", {{"PROG", kBasicLoad, kBasicExec, program}}));
    const std::string root = t.directory.path().string();
    t.emu.menu.browser.InitFileBrowser({root});

    GuiDriver driver(t);
    driver.OpenMenu()
        .Choose("File", "Open UEF (tape or disk)...")
        .Do([&] { EXPECT_EQ(t.emu.menu.guiLayers[0], t.emu.menu.browser.dialog.data()) << "the Load UEF dialog"; })
        .ClickListed(root)
        .ClickListed("tapes")
        .ClickListed("PROG.uef")
        .Do([&] {
            const FileBrowser& b = t.emu.menu.browser;
            EXPECT_EQ(b.nameText, "PROG.uef");
            EXPECT_EQ(b.messageLine1, "Appears to be a tape image");
            EXPECT_EQ(b.messageLine2, "");
        })
        .ClickCaption(0, "Okay & Back");
    Play(driver);
    ASSERT_TRUE(t.emu.tape.HasTape()) << "Okay & Back put nothing in the tape deck";

    RunFrames(t.emu, TypeText(t.host, "CHAIN \"\"\n"));
    EXPECT_TRUE(RunUntilScreenShows(t.emu, "LOADED FROM TAPE 42", 3000)) << ScreenText(t.emu);
}

TEST_F(GuiSession, QuickLoadBringsBackTheStateQuickSaveKept) {
    Type("A%=1234\n");
    GuiDriver driver(t);
    driver.OpenMenu().Choose("File", "Quick Save state").Choose("File", "Back to Electron");
    Play(driver);
    ASSERT_TRUE(fs::exists("kwiksave.uef"));

    Type("A%=99\nPRINT A%\n");
    ASSERT_EQ(AnswerTo(t.emu, "PRINT A%"), "99");
    driver.OpenMenu().Choose("File", "Quick Load state").Choose("File", "Back to Electron");
    Play(driver);
    Type("PRINT A%\n");
    EXPECT_EQ(AnswerTo(t.emu, "PRINT A%"), "1234") << ScreenText(t.emu);
}

TEST_F(GuiSession, HighResolutionWithAlwaysScaleSwitchesToTheWideRenderer) {
    GuiDriver driver(t);
    driver.OpenMenu()
        .Choose("Options", "Set screen mode...")
        .ClickCaption(0, "High Resolution")
        .ClickCaption(0, "Always scale")
        .ClickCaption(0, "Okay")
        .Choose("File", "Back to Electron");
    Play(driver);
    EXPECT_EQ(t.emu.display.Renderer(), RendererKind::kWide);
    EXPECT_EQ(t.host.display.modeWidth, 640) << "the nearest classic mode to 640x256";
    EXPECT_EQ(t.host.display.modeHeight, 400);

    // BASIC runs on, drawn by the new renderer.
    const std::uint64_t shown = t.host.display.shown;
    Type("PRINT 6*7\n");
    EXPECT_EQ(AnswerTo(t.emu, "PRINT 6*7"), "42");
    EXPECT_GT(t.host.display.shown, shown);
}

TEST_F(GuiSession, TheCheatFinderNarrowsAVariableDownInTwoSearches) {
    Type("A%=1\n");
    GuiDriver driver(t);
    std::size_t firstCount = 0;
    driver.OpenMenu()
        .Choose("Cheats", "Find new...")
        .TypeKeys({kKey1})
        .Do([&] { EXPECT_EQ(t.emu.menu.cheats.valueText, "1"); })
        .ClickCaption(0, "New Search")
        .Do([&] { firstCount = t.emu.menu.cheats.candidates.size(); })
        .Choose("File", "Back to Electron");
    Play(driver);
    EXPECT_GT(firstCount, 8u) << "1 is common enough in RAM to need a second search";

    Type("A%=123\n");
    driver.OpenMenu()
        .Choose("Cheats", "Find new...")
        .Do([&] { EXPECT_EQ(t.emu.menu.cheats.valueText, "") << "each opening clears the value"; })
        .TypeKeys({kKey1, kKey2, kKey3})
        .ClickCaption(0, "Do Search")
        .Choose("File", "Back to Electron");
    Play(driver);
    const std::vector<std::uint16_t>& found = t.emu.menu.cheats.candidates;
    EXPECT_LE(found.size(), 8u);
    EXPECT_NE(std::find(found.begin(), found.end(), kIntegerA), found.end()) << "A% lives at &0404";
    const std::vector<std::string> lines = t.emu.menu.cheats.ResultLines(t.emu.machine.Ram());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "a7b0404"), lines.end()) << "the code of &0404 holding 123";
}

}  // namespace
}  // namespace kestrove::test
