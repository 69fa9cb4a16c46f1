// Whole sessions at the menu of a headless Electron running the real ROMs: the user presses F1,
// clicks through the menu and its dialogs with the mouse, types into them, and goes back to
// BASIC, which shows the outcome.
#include <filesystem>
#include <fstream>

#include "app/Options.h"
#include "media/CassetteFile.h"
#include "media/CswFile.h"
#include "media/Snapshot.h"
#include "input/PcKeyboard.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/ElectronConstants.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;

// The key codes that, as the cheat-finder session shows, type the digits 1, 2 and 3 into a dialog.
constexpr std::uint8_t kKey1 = 0x02, kKey2 = 0x03, kKey3 = 0x04;

bool RunUntilScreenShows(Emulator& emu, const std::string& text, int budget) {
    // The screen is checked once every 25 frames, so the frames run are the budget rounded up to a
    // whole multiple of 25. For 3000 that is exactly 3000 frames.
    for (int frames = 0; frames < budget; frames += 25) {
        if (ScreenText(emu).find(text) != std::string::npos) return true;
        RunFrames(emu, 25);
    }
    // One last look after the final batch, since the text may appear during those frames.
    return ScreenText(emu).find(text) != std::string::npos;
}

// The line BASIC printed after the command `command` was typed.
std::string AnswerTo(Emulator& emu, const std::string& command) {
    const std::vector<std::string> lines = ScreenLines(emu);
    // The scan runs from the bottom up, so the most recent use of the command wins when it appears
    // more than once. It stops at 1 because the answer is the line below the command.
    for (std::size_t i = lines.size(); i-- > 1;)
        if (lines[i - 1].find(">" + command) != std::string::npos) {
            const std::string& answer = lines[i];
            const auto first = answer.find_first_not_of(' ');
            // Leading and trailing spaces are trimmed, so "      1234" becomes "1234". A blank
            // line gives "".
            return first == std::string::npos ? "" : answer.substr(first, answer.find_last_not_of(' ') - first + 1);
        }
    // When the command is not on screen, the result is a readable marker. A failed EXPECT_EQ then
    // says why rather than showing an empty answer.
    return "<no " + command + " on the screen>";
}

class GuiSession : public ::testing::Test {
protected:
    // Each session starts from a booted machine with the build's resource file loaded into the GUI
    // screen.
    void SetUp() override {
        KESTROVE_REQUIRE_ROMS();
        ASSERT_TRUE(t.Boot());
        // The real font, so the menu's titles have their real widths.
        ASSERT_TRUE(UseBuiltResources(t.emu.guiScreen)) << "the build's data.uef";
        // A hundred frames run before any session starts typing.
        RunFrames(t.emu, 100);
    }
    // TypeText returns how many frames the typing needs, and ten more frames run after it.
    void Type(const std::string& text) { RunFrames(t.emu, TypeText(t.emu, text) + 10); }
    // Plays the script to its end and then requires no recorded problems, no unfinished steps, and
    // the menu closed.
    void Play(GuiDriver& driver) {
        RunScript(t, driver);
        EXPECT_EQ(driver.problems(), "");
        EXPECT_TRUE(driver.Finished()) << "the script did not run to its end";
        EXPECT_EQ(t.emu.guiScreen.Active(), 0) << "the menu is still open";
    }

    // The fixture's emulator together with its headless host and scratch directory.
    TestEmulator t;
};

TEST_F(GuiSession, ATapeChosenInTheLoadDialogLoadsWithChain) {
    // A tokenised program: typed at BASIC, taken from memory, and forgotten again.
    Type("10 PRINT \"LOADED \";\n20 A%=6*7:PRINT \"FROM TAPE \";A%\n");
    // The program is built by typing it into BASIC, so its bytes are BASIC's own tokenised form.
    Machine& m = t.emu.machine;
    // The two bytes at kBasicTop, low byte first, give the end of the program.
    const int top = m.ReadByte(kBasicTop) | m.ReadByte(kBasicTop + 1) << 8;
    // More than two bytes past kPage, so something was stored.
    ASSERT_GT(top, kPage + 2) << "the program is not in memory";
    std::vector<std::uint8_t> program;
    // The bytes from kPage up to the end are the program as the tape file will carry it.
    for (int address = kPage; address < top; ++address) program.push_back(m.ReadByte(static_cast<std::uint16_t>(address)));
    // NEW clears memory, so "LOADED" can only come from the tape.
    Type("NEW\n");

    fs::create_directory("tapes");
    ASSERT_TRUE(WriteCassetteTape("tapes/PROG.UEF", {{"PROG", kBasicLoad, kBasicExec, program}}));
    const std::string root = t.directory.path().string();
    // The browser is rooted at the scratch directory, so the first list shows it as the only root.
    t.emu.menu.browser.InitFileBrowser({root});

    // The dialog only inserts the tape here: CHAIN "" is typed below.
    t.emu.UseOptionForRun(OptionIndex(kStartSoftwareOption), 0);
    // The driver collects the steps below and runs them when Play is called.
    GuiDriver driver(t);
    driver.OpenMenu()
        .Choose("File", "Open UEF (tape or disk)...")
        .Do([&] { EXPECT_EQ(t.emu.menu.guiLayers[0], t.emu.menu.browser.dialog.data()) << "the Load UEF dialog"; })
        .ClickListed(root)
        .ClickListed("tapes")
        .ClickListed("PROG.uef")
        .Do([&] {
            // These checks run inside the script, while the dialog still shows the chosen file.
            const FileBrowser& b = t.emu.menu.browser;
            EXPECT_EQ(b.nameText, "PROG.uef");
            EXPECT_EQ(b.messageLine1, "Appears to be a tape image");
            EXPECT_EQ(b.messageLine2, "");
        })
        .ClickCaption(0, "Okay & Back");
    Play(driver);
    // The deck must hold the tape once the menu has closed and before anything is typed.
    ASSERT_TRUE(t.emu.tape.HasTape()) << "Okay & Back put nothing in the tape deck";

    // CHAIN "" loads the next program on the tape and runs it.
    RunFrames(t.emu, TypeText(t.emu, "CHAIN \"\"\n"));
    EXPECT_TRUE(RunUntilScreenShows(t.emu, "LOADED FROM TAPE 42", 3000)) << ScreenText(t.emu);
}

// A file dropped on the window is used as FILE on the command line is; what cannot be used is
// named on the message line and loads nothing.
TEST_F(GuiSession, AFileDroppedOnTheWindowLoadsByWhatItHolds) {
    // A directory, a non-UEF file, a missing name and a real tape each test one outcome of a drop.
    fs::create_directory("folder");
    std::ofstream("notes.txt") << "not a UEF";
    ASSERT_TRUE(WriteCassetteTape("PROG.UEF", {{"PROG", kBasicLoad, kBasicExec, {1, 2, 3}}}));
    // Each case pairs the dropped path with the message-line text it should produce and whether a
    // tape ends up in the deck.
    const struct {
        std::string path;
        std::string message;
        bool tape;
    } cases[] = {
        {"folder", "Cannot open folder: Is a directory", false},
        {"notes.txt", "Cannot open notes.txt: not a UEF file", false},
        {"missing.uef", "Cannot open missing.uef: No such file or directory", false},
        {(fs::current_path() / "PROG.UEF").string(), "Loaded PROG.UEF", true},
    };
    // Only inserted: with the setting on, the tape would start as well.
    t.emu.UseOptionForRun(OptionIndex(kStartSoftwareOption), 0);
    for (const auto& c : cases) {
        // Ejecting first means HasTape reflects only this drop.
        t.emu.EjectTape();
        t.host.display.droppedFiles.push_back(c.path);
        // A drop is a queued event plus its path, and it is consumed by the following frames.
        t.host.display.events.push_back(HostEvent::kDropFile);
        // Taken at the frame's end, used as the next frame starts.
        RunFrames(t.emu, 2);
        EXPECT_EQ(t.emu.messageLine.Current(), c.message) << c.path;
        EXPECT_EQ(t.emu.tape.HasTape(), c.tape) << c.path;
    }
}

#ifdef KESTROVE_HELLO_ROM
// The test ROM answers *HELLO with the bank it runs in.
TEST_F(GuiSession, ARomImageDroppedOrChosenGoesIntoABankAndAnswersItsCommand) {
    // The ROM is copied into the scratch directory so the browser can list it there.
    fs::copy_file(KESTROVE_HELLO_ROM, "hello.rom");
    t.host.display.droppedFiles.push_back((fs::current_path() / "hello.rom").string());
    t.host.display.events.push_back(HostEvent::kDropFile);
    RunFrames(t.emu, 2);
    // A dropped ROM goes into bank 15.
    EXPECT_EQ(t.emu.messageLine.Current(), "ROM: HELLO in bank 15");
    // The extra frames give the machine time to settle before *HELLO is typed.
    RunFrames(t.emu, 100);
    Type("*HELLO\n");
    EXPECT_EQ(AnswerTo(t.emu, "*HELLO"), "HELLO FROM BANK 15") << ScreenText(t.emu);

    // Options > Load ROM image into bank..., bank 13, the file chosen in the browser.
    t.emu.menu.browser.InitFileBrowser({t.directory.path().string()});
    GuiDriver driver(t);
    // The second copy goes into bank 13. The bank is picked first, then the file.
    driver.OpenMenu()
        .Choose("Options", "Load ROM image into bank...")
        .ClickCaption(0, "Bank 13: free")
        .Do([&] { EXPECT_EQ(t.emu.menu.romBanks.bank, 13); })
        .ClickCaption(0, "Choose ROM image...")
        .Do([&] { EXPECT_EQ(t.emu.menu.browser.title, "Load ROM image into bank 13"); })
        .ClickListed(t.directory.path().string())
        .ClickListed("hello.rom")
        .Do([&] { EXPECT_EQ(t.emu.menu.browser.messageLine1, "Appears to be a sideways"); })
        .ClickCaption(0, "Okay & Back");
    // After Play the copy in bank 13 is in place while the one in bank 15 is still there.
    Play(driver);
    // BankHolder gives the name shown for a bank, and it is empty when the bank is free.
    EXPECT_EQ(t.emu.BankHolder(13), "ROM: HELLO");

    // And out again.
    GuiDriver remove(t);
    // A new driver for the second script. The bank 15 copy is removed, leaving the one in bank 13.
    remove.OpenMenu()
        .Choose("Options", "Remove ROM from bank...")
        .ClickCaption(0, "Bank 15: ROM: HELLO")
        .ClickCaption(0, "Remove ROM")
        .Do([&] { EXPECT_EQ(t.emu.menu.Message(), "Removed the ROM from bank 15"); })
        .Choose("File", "Back to Electron");
    Play(remove);
    EXPECT_EQ(t.emu.BankHolder(15), "");
    RunFrames(t.emu, 100);
    Type("*HELLO\n");
    // Only bank 13 is left to answer.
    EXPECT_EQ(AnswerTo(t.emu, "*HELLO"), "HELLO FROM BANK 13") << ScreenText(t.emu);
}
#endif

TEST_F(GuiSession, QuickLoadBringsBackTheStateQuickSaveKept) {
    // A% is set before the save, so its value marks the saved state.
    Type("A%=1234\n");
    GuiDriver driver(t);
    // Quick Save writes kwiksave.uef in the current directory without asking for a name.
    driver.OpenMenu().Choose("File", "Quick Save state").Choose("File", "Back to Electron");
    Play(driver);
    ASSERT_TRUE(fs::exists("kwiksave.uef"));

    // A% is changed after the save, so reading 1234 back can only come from the load.
    Type("A%=99\nPRINT A%\n");
    ASSERT_EQ(AnswerTo(t.emu, "PRINT A%"), "99");
    // The same driver is reused for a second script.
    driver.OpenMenu().Choose("File", "Quick Load state").Choose("File", "Back to Electron");
    Play(driver);
    Type("PRINT A%\n");
    EXPECT_EQ(AnswerTo(t.emu, "PRINT A%"), "1234") << ScreenText(t.emu);
}

// Two options are chosen in the screen-mode dialog before Okay applies them.
TEST_F(GuiSession, HighResolutionWithAlwaysScaleSwitchesToTheWideRenderer) {
    GuiDriver driver(t);
    driver.OpenMenu()
        .Choose("Options", "Set screen mode...")
        .ClickCaption(0, "High Resolution")
        .ClickCaption(0, "Always scale")
        .ClickCaption(0, "Okay")
        .Choose("File", "Back to Electron");
    Play(driver);
    // After the dialog, the emulator draws with the wide renderer.
    EXPECT_EQ(t.emu.display.Renderer(), RendererKind::kWide);
    // The host is asked for a 640x400 window.
    EXPECT_EQ(t.host.display.modeWidth, 640) << "the nearest classic mode to 640x256";
    EXPECT_EQ(t.host.display.modeHeight, 400);

    // BASIC runs on, drawn by the new renderer.
    const std::uint64_t shown = t.host.display.shown;
    Type("PRINT 6*7\n");
    EXPECT_EQ(AnswerTo(t.emu, "PRINT 6*7"), "42");
    EXPECT_GT(t.host.display.shown, shown);
}

TEST_F(GuiSession, TheCheatFinderNarrowsAVariableDownInTwoSearches) {
    // A% starts at 1, which is too common to find in one search.
    Type("A%=1\n");
    GuiDriver driver(t);
    std::size_t firstCount = 0;
    // Find new... opens with an empty value, the typed 1 fills it, and New Search lists every
    // address that holds it.
    driver.OpenMenu()
        .Choose("Cheats", "Find new...")
        .TypeKeys({kKey1})
        .Do([&] { EXPECT_EQ(t.emu.menu.cheats.valueText, "1"); })
        .ClickCaption(0, "New Search")
        .Do([&] { firstCount = t.emu.menu.cheats.candidates.size(); })
        .Choose("File", "Back to Electron");
    Play(driver);
    // More than eight addresses hold 1, so the first search cannot single out A% on its own.
    EXPECT_GT(firstCount, 8u) << "1 is common enough in RAM to need a second search";

    // Changing A% to 123 means a second search, started from the first search's candidates, can
    // narrow them down.
    Type("A%=123\n");
    driver.OpenMenu()
        .Choose("Cheats", "Find new...")
        .Do([&] { EXPECT_EQ(t.emu.menu.cheats.valueText, "") << "each opening clears the value"; })
        .TypeKeys({kKey1, kKey2, kKey3})
        .ClickCaption(0, "Do Search")
        .Choose("File", "Back to Electron");
    Play(driver);
    // The addresses left after both searches.
    const std::vector<std::uint16_t>& found = t.emu.menu.cheats.candidates;
    EXPECT_LE(found.size(), 8u);
    EXPECT_NE(std::find(found.begin(), found.end(), kIntegerA), found.end()) << "A% lives at &0404";
    // ResultLines formats each candidate against the current RAM. The expected line is the code
    // for &0404 shown in the check.
    const std::vector<std::string> lines = t.emu.menu.cheats.ResultLines(t.emu.machine.Ram());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "a7b0404"), lines.end()) << "the code of &0404 holding 123";
}

// The lines on the Electron's screen that start with BASIC's prompt.
int Prompts(Emulator& emu) {
    // Counts screen lines whose first character is '>'. A Return reaching BASIC at the prompt adds
    // one, so the count shows whether Return was seen.
    int n = 0;
    for (const std::string& line : ScreenLines(emu)) n += !line.empty() && line[0] == '>';
    return n;
}

TEST_F(GuiSession, TheKeyboardAloneLeavesTheMenuAndTheElectronSeesNoneOfItsKeys) {
    // The number of prompts before any key is pressed.
    const int prompts = Prompts(t.emu);
    GuiDriver driver(t);
    // F1, then Escape: the Escape is still held when the Electron runs again.
    driver.OpenMenu().Do([&] { t.host.keys.Press(kPcEscape); });
    Play(driver);
    // The machine runs for 20 frames with Escape held. If it were passed on, BASIC would print
    // "Escape".
    RunFrames(t.emu, 20);
    t.host.keys.Release(kPcEscape);
    // F1, then File > Back to Electron with the arrows and Return.
    driver.OpenMenu()
        .TypeKeys({kPcDown, kPcUp, kPcUp})
        .Do([&] { EXPECT_EQ(Caption((*t.emu.menu.pullDown)[static_cast<std::size_t>(t.emu.menu.focusedEntry())]), "Back to Electron"); })
        .Do([&] { t.host.keys.Press(kPcReturn); });
    // Return stays held from inside the menu into the following frames.
    Play(driver);
    RunFrames(t.emu, 20);
    t.host.keys.Release(kPcReturn);
    RunFrames(t.emu, 20);
    // Nothing printed "Escape", so the held Escape never reached BASIC.
    EXPECT_EQ(ScreenText(t.emu).find("Escape"), std::string::npos) << "ESCAPE reached BASIC:\n" << ScreenText(t.emu);
    // Still as many prompts as before, so the held Return never reached BASIC.
    EXPECT_EQ(Prompts(t.emu), prompts) << "RETURN reached BASIC:\n" << ScreenText(t.emu);
    Type("PRINT 6*7\n");
    // Once both keys are released, typing works again.
    EXPECT_EQ(AnswerTo(t.emu, "PRINT 6*7"), "42") << "the keyboard is the Electron's again";
}

TEST_F(GuiSession, TheBrowserReachesTheLastOfFiftyEntriesWithEndAndOpensAFolderWithReturn) {
    // big holds the folder inner and 48 tapes named t10 to t57, which makes 50 entries with "..".
    fs::create_directories("big/inner");
    for (int i = 0; i < 48; ++i) std::ofstream("big/t" + std::to_string(10 + i) + ".uef") << "x";
    const std::string root = t.directory.path().string();
    t.emu.menu.browser.InitFileBrowser({root});
    const FileBrowser& b = t.emu.menu.browser;
    auto selected = [&] { return b.selection ? b.entries[*b.selection].name : std::string("<none>"); };

    GuiDriver driver(t);
    // The keyboard alone works through the menu: Down and Return open the dialog, the root, and
    // big.
    driver.OpenMenu()
        .TypeKeys({kPcDown, kPcReturn})  // File > Open UEF (tape or disk)...
        .TypeKeys({kPcDown, kPcReturn})  // the one root
        .TypeKeys({kPcDown, kPcDown, kPcReturn})  // "..", "big"
        .Do([&] { ASSERT_EQ(b.entries.size(), 50u) << "..,  inner and 48 tapes"; })
        .TypeKeys({kPcEnd})
        .Do([&] {
            EXPECT_EQ(selected(), "t57.uef");
            // firstVisible is the index of the top row shown, so kListRows rows end at the last
            // entry.
            EXPECT_EQ(b.firstVisible, 50 - FileBrowser::kListRows) << "the last entry in view";
            EXPECT_EQ(b.nameText, "t57.uef");
        })
        .TypeKeys({kPcHome, kPcDown})
        .Do([&] { EXPECT_EQ(selected(), "inner"); })
        .TypeKeys({kPcReturn})
        .Do([&] { EXPECT_EQ(b.currentDirectory, "/" + root + "/big/inner/"); })
        .Do([&] { t.host.keys.Press(kPcF1); });
    Play(driver);
    t.host.keys.Release(kPcF1);
}

TEST_F(GuiSession, SaveStateWritesANamedFileThatLoadsBack) {
    Type("A%=1234\n");
    GuiDriver driver(t);
    // Typing goes into the dialog's name field.
    driver.OpenMenu()
        .Choose("File", "Save state...")
        .Do([&] { EXPECT_EQ(t.emu.menu.guiLayers[0], t.emu.menu.stateSave.dialog.data()); })
        .TypeText("mine")
        .TypeKeys({kPcReturn})  // from the name, the dialog's Save
        .Do([&] {
            // On success the dialog gives way to the about panel.
            EXPECT_EQ(t.emu.menu.Message(), "Saved mine.uef");
            EXPECT_EQ(t.emu.menu.guiLayers[0], t.emu.menu.aboutPanel.data());
        })
        .Choose("File", "Back to Electron");
    Play(driver);
    ASSERT_TRUE(fs::exists("mine.uef"));
    // The file is written as mine.uef, and no file is created under the bare name typed.
    EXPECT_FALSE(fs::exists("mine")) << "the name gets .uef added";

    // A% is changed so the reload has something to restore.
    Type("A%=99\n");
    const std::string root = t.directory.path().string();
    t.emu.menu.browser.InitFileBrowser({root});
    driver.OpenMenu()
        .Choose("File", "Open UEF (tape or disk)...")
        .ClickListed(root)
        .ClickListed("mine.uef")
        .Do([&] { EXPECT_EQ(t.emu.menu.browser.messageLine1, "Appears to be a state snapshot"); })
        .ClickCaption(0, "Okay & Back");
    Play(driver);
    Type("PRINT A%\n");
    EXPECT_EQ(AnswerTo(t.emu, "PRINT A%"), "1234") << ScreenText(t.emu);
}

TEST_F(GuiSession, NamesThatAreNotPlainFileNamesAreRefusedAndAFileIsReplacedOnlyWhenAskedTwice) {
    // An existing file with known contents, to check that it survives the first Save.
    std::ofstream("kept.uef") << "the user's";
    GuiDriver driver(t);
    const struct {
        // The name set directly into the dialog's field.
        const char* typed;
        // The start of the message that Save should give for this name.
        const char* message;
    } refused[] = {
        {"../up", "Cannot save '../up': saves go in the current directory"},
        {"sub/x", "Cannot save 'sub/x': saves go in the current directory"},
        {"a..b", "Cannot save 'a..b': saves go in the current directory"},
        {"", "Cannot save '': type a name first"},
    };
    // The dialog stays open for all the refused names below.
    driver.OpenMenu().Choose("File", "Save state...");
    for (const auto& r : refused) {
        // The name is set straight into the field, so characters that typing might not produce can
        // be tried.
        driver.Do([&] { t.emu.menu.stateSave.name = r.typed; })
            .ClickCaption(0, "Save")
            .Do([&] {
                // rfind with position 0 checks that the message begins with the expected text. The
                // rest of the message is not checked.
                EXPECT_EQ(t.emu.menu.Message().rfind(r.message, 0), 0u) << t.emu.menu.Message();
                EXPECT_EQ(t.emu.menu.guiLayers[0], t.emu.menu.stateSave.dialog.data()) << "the dialog stays for another name";
            });
    }
    // kept.uef already exists, so the first Save only warns and leaves it untouched. The second
    // Save replaces it.
    driver.Do([&] { t.emu.menu.stateSave.name = "kept"; })
        .ClickCaption(0, "Save")
        .Do([&] {
            EXPECT_EQ(t.emu.menu.Message(), "kept.uef exists: Save again to replace it");
            std::ifstream kept("kept.uef");
            // The file still holds its original bytes after the first Save.
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's");
        })
        .ClickCaption(0, "Save")
        .Do([&] { EXPECT_EQ(t.emu.menu.Message(), "Saved kept.uef"); })
        .Choose("File", "Back to Electron");
    Play(driver);
    // Nothing was written outside the scratch directory and no sub folder was created, so the
    // refusals wrote nothing.
    EXPECT_FALSE(fs::exists("../up.uef"));
    EXPECT_FALSE(fs::exists("sub"));
    // The replaced file is now a snapshot that loads.
    EXPECT_TRUE(LoadSnapshot(t.emu.machine, "kept.uef"));
}

TEST_F(GuiSession, SaveScreenGrabWritesPcxOrPngByTheName) {
    Type("PRINT \"GRABBED\"\n");
    GuiDriver driver(t);
    // The type is chosen by the name: "Shot.PNG" ends with .png in another case and is written as
    // a PNG, while "plain" has no extension and gets .pcx.
    driver.OpenMenu()
        .Choose("File", "Save screen grab...")
        .TypeText("Shot.PNG")
        .ClickCaption(0, "Save")
        .Choose("File", "Save screen grab...")
        .Do([&] { t.emu.menu.grabSave.name = "plain"; })
        .ClickCaption(0, "Save")
        .Choose("File", "Back to Electron");
    Play(driver);
    // The grab written under the name "plain".
    const std::optional<PcxImage> pcx = ReadPcx("plain.pcx");
    ASSERT_TRUE(pcx) << "a name without .png gets .pcx";
    const std::optional<RgbImage> png = ReadPng("Shot.PNG");
    ASSERT_TRUE(png) << "a name ending .png (in any case) is a PNG";
    ASSERT_EQ(png->width, pcx->width);
    ASSERT_EQ(png->height, pcx->height);
    // Each PCX pixel is a palette index, so it is looked up before being compared with the PNG's
    // colour.
    int same = 0;
    for (int y = 0; y < png->height; ++y)
        for (int x = 0; x < png->width; ++x) same += png->At(x, y) == pcx->palette[pcx->At(x, y)];
    // Every pixel matches, so both formats hold the same picture.
    EXPECT_EQ(same, png->width * png->height) << "the two grabs show the same picture";
    // After the menu closes, the message line shows the last save.
    EXPECT_EQ(t.emu.messageLine.Current(), "Saved plain.pcx");
}

TEST_F(GuiSession, TheMessageLineShowsWhatTheMenuDidOverThePictureForTwoSeconds) {
    // The built resources are loaded again, supplying the GUI's font and colours for the message
    // line.
    ASSERT_TRUE(UseBuiltResources(t.emu.guiScreen));
    // White text on the bottom character row, where the message line goes.
    Type("CLS:FOR I%=1 TO 24:PRINT:NEXT:PRINT \"BOTTOM LINE\";\n");
    GuiDriver driver(t);
    driver.OpenMenu().Choose("File", "Quick Save state").Choose("File", "Back to Electron");
    Play(driver);
    RunFrames(t.emu, 2);
    // Two frames after the menu closes, the message line holds the quick save's result.
    EXPECT_EQ(t.emu.messageLine.Current(), "Saved kwiksave.uef");

    // On the visible picture: the band at the foot of the Electron's picture holds the text in
    // the GUI's ramp, on the GUI's black.
    const IndexedImage shown = t.emu.screen.Screen();
    // The Electron's picture is 320 pixels wide and starts at the screen's origin. countIn counts
    // the pixels that pass a test in rows y0 to y1 of that picture.
    const int left = t.emu.screen.originX(), top = t.emu.screen.originY();
    auto countIn = [&](int y0, int y1, auto test) {
        int n = 0;
        for (int y = top + y0; y < top + y1; ++y)
            for (int x = left; x < left + 320; ++x) n += test(shown.Row(y)[x]);
        return n;
    };
    // The message text is drawn in the eight host entries above kRampText, with kRampText itself
    // excluded.
    const auto ramp = [](std::uint8_t p) { return p > kRampText && p < kRampText + 8; };
    const auto black = [](std::uint8_t p) { return p == kHostGuiBlack; };
    // The bottom ten rows of the 256-row picture hold the band.
    EXPECT_GT(countIn(256 - 10, 256, ramp), 50) << "the message's text";
    EXPECT_GT(countIn(256 - 10, 256, black), 1000) << "the band";
    // The rows above the band hold none of the GUI's black.
    EXPECT_EQ(countIn(0, 200, black), 0) << "nothing above the band";

    // Not in the frame the Electron drew, so not in a grab.
    ASSERT_TRUE(t.emu.GrabScreen("now.pcx"));
    const std::optional<PcxImage> grab = ReadPcx("now.pcx");
    ASSERT_TRUE(grab);
    int gui = 0;
    // The grab must have no pixel at or above kHostGuiBlack, so the message line is drawn only
    // over the shown picture and not into the Electron's frame.
    for (std::uint8_t p : grab->pixels) gui += p >= kHostGuiBlack;
    EXPECT_EQ(gui, 0) << "the grab holds the message line";

    // Two seconds on (a frame is 20 ms), the picture is the Electron's alone.
    RunFrames(t.emu, 110);
    EXPECT_EQ(t.emu.messageLine.Current(), "");
    EXPECT_EQ(countIn(0, 256, black), 0) << "the band is gone";
    // With the band gone, the text under it can be read again.
    EXPECT_NE(ScreenText(t.emu).find("BOTTOM LINE"), std::string::npos);

    // Switched off (Settings > Display > Show messages), nothing shows.
    driver.OpenMenu()
        .OpenSettingsPage(OptionPage::kDisplay)
        .ClickCaption(0, "Show messages")
        .Choose("File", "Quick Save state")
        .Choose("File", "Back to Electron");
    Play(driver);
    RunFrames(t.emu, 2);
    EXPECT_FALSE(t.emu.messageLine.Enabled());
    // No band appears even though the quick save gave a new message.
    EXPECT_EQ(countIn(0, 256, black), 0);
}

TEST_F(GuiSession, TheMessageLineFollowsTheTapeBlockByBlock) {
    // 700 data bytes make three blocks, so the messages go up to block 2.
    std::vector<TapeChunk> chunks = BuildCassetteChunks("ELITEcode", kBasicLoad, kBasicExec, std::vector<std::uint8_t>(700, 0x0D));
    // The origin chunk goes first, because the deck starts after a file's first chunk and the data
    // chunks must not be skipped.
    chunks.insert(chunks.begin(), {kChunkOrigin, {}});  // the deck starts after a file's first chunk
    ASSERT_TRUE(WriteTapeChunks("tape.uef", chunks));
    // The same tape recorded as its signal: its blocks are explicit bits, read as the ULA reads them.
    WritePlainFile("tape.csw", MakeCswFile(CswPulsesOf(chunks, 44100), 44100, CswLayout::kVersion2Compressed));
    for (const char* name : {"tape.uef", "tape.csw"}) {
        ASSERT_TRUE(t.emu.tape.Insert(name)) << name;
        std::vector<std::string> said;
        // *LOAD "" 3000 loads the next file on the tape to address 3000.
        RunFrames(t.emu, TypeText(t.emu, "*LOAD \"\" 3000\n"));
        // Up to four different messages are collected over at most 3000 frames, one frame at a
        // time so that no block's message is missed.
        for (int frame = 0; frame < 3000 && said.size() < 4; ++frame) {
            RunFrames(t.emu, 1);
            const std::string now(t.emu.messageLine.Current());
            // Only a change is recorded, and empty lines are skipped, so each message appears once
            // however many frames it stays.
            if (!now.empty() && (said.empty() || said.back() != now)) said.push_back(now);
        }
        const std::vector<std::string> expected = {"Tape: motor on", "Tape: motor on, block 0 of ELITEcode",
                                                   "Tape: motor on, block 1 of ELITEcode", "Tape: motor on, block 2 of ELITEcode"};
        EXPECT_EQ(said, expected) << name;
        // The load ends, the motor stops and the message goes.
        for (int frame = 0; frame < 3000 && (t.emu.tape.MotorOn() || !t.emu.messageLine.Current().empty()); ++frame) RunFrames(t.emu, 1);
    }
}

TEST_F(GuiSession, PauseStopsTheMachineKeepsThePictureAndSilencesItUntilPressedAgain) {
    // The program runs forever, changing A% in RAM, so a pause can be told from an idle machine.
    Type("10 A%=A%+1:GOTO 10\nRUN\n");
    GuiDriver driver(t);
    // Pause works outside the menu.
    driver.TypeKeys({kPcPause});
    RunFrames(t.emu, 3);
    ASSERT_TRUE(t.emu.Paused());
    // A copy of RAM, the frame count, the host clock and the frames shown, all taken at the moment
    // of the pause.
    const std::vector<std::uint8_t> ram(t.emu.machine.Ram().begin(), t.emu.machine.Ram().end());
    const std::uint32_t frames = t.emu.FramesRun();
    const std::uint32_t clock = t.host.clock.now;
    const std::uint64_t shown = t.host.display.shown;
    RunFrames(t.emu, 50);
    EXPECT_EQ(t.emu.FramesRun(), frames) << "no machine time passes";
    EXPECT_TRUE(std::equal(ram.begin(), ram.end(), t.emu.machine.Ram().begin())) << "RAM changed while paused";
    // Each of the 50 passes sleeps 20 ms, so at least 1000 ms of host time passes.
    EXPECT_GE(t.host.clock.now - clock, 50u * 20u) << "each paused pass sleeps a frame's time";
    EXPECT_TRUE(t.emu.sound.Held());
    EXPECT_EQ(t.emu.messageLine.Current(), "Paused");
    // At most two redraws are allowed while paused.
    EXPECT_LE(t.host.display.shown - shown, 2u) << "the picture is shown again only when the message line changes";

    // The menu still opens while paused; Control > Pause resumes.
    driver.OpenMenu()
        .Do([&] { EXPECT_TRUE(t.emu.Paused()); })
        .Choose("Control", "Pause")
        .Choose("File", "Back to Electron");
    Play(driver);
    // Ten frames after the menu closes, the machine runs and sounds again, and the message line
    // clears.
    RunFrames(t.emu, 10);
    EXPECT_FALSE(t.emu.Paused());
    EXPECT_FALSE(t.emu.sound.Held());
    EXPECT_GT(t.emu.FramesRun(), frames);
    EXPECT_EQ(t.emu.messageLine.Current(), "");
}

TEST_F(GuiSession, TheMenuHoldsTheSoundAndItsOptionsSwitchItOffAndStepTheVolume) {
    // The volume stepper's "-" and "+" boxes.
    auto stepper = [&](bool up) {
        // Each click recomputes the box, because the dialog only exists after the settings page
        // opens. With no Volume widget the point falls off-screen, so the click misses.
        return [this, up] {
            const Widget* w = FindCaption(t.emu.menu.guiLayers[0], "Volume");
            if (!w) return Point{-100, -100};
            // The "+" box is 5 pixels inside the widget's right edge and the "-" box 5 pixels
            // inside its left edge, both at mid-height.
            return Point{up ? w->right - 5 : w->left + 5, (w->top + w->bottom) / 2};
        };
    };
    GuiDriver driver(t);
    driver.OpenMenu()
        .Do([&] { EXPECT_TRUE(t.emu.sound.HeldFor(SoundHold::kMenu)) << "a note would sound on under the menu"; })
        .OpenSettingsPage(OptionPage::kSound)
        .ClickCaption(0, "Sound on");
    // After five "-" clicks the message reads 50%, and each click moves the volume by 10 points,
    // as the 50% to 60% step shows.
    for (int i = 0; i < 5; ++i) driver.ClickAt(stepper(false));
    driver.Do([&] { EXPECT_EQ(t.emu.menu.Message(), "Volume 50% (sound off)"); })
        .ClickAt(stepper(true))
        .Do([&] { EXPECT_EQ(t.emu.menu.Message(), "Volume 60% (sound off)"); })
        .ClickAt(stepper(false))
        .Choose("File", "Back to Electron");
    Play(driver);
    EXPECT_FALSE(t.emu.sound.HeldFor(SoundHold::kMenu));
    // Once the menu has closed, the sound stays held only because it is switched off.
    EXPECT_TRUE(t.emu.sound.HeldFor(SoundHold::kSwitchedOff));
    EXPECT_EQ(t.emu.InForce(kSoundOption), 0);
    // The setting in force is the percentage, 50.
    EXPECT_EQ(t.emu.InForce("volume"), 50);
    // 50% gives an amplitude factor of 0.5.
    EXPECT_FLOAT_EQ(t.emu.sound.Volume(), 0.5f) << "half the amplitude";
}

// F9 held, or Settings > Machine > Speed: unlimited, runs the machine without waiting for real time and
// shows one frame in ten; real speed waits a frame's time for every frame shown.
TEST_F(GuiSession, F9HeldOrUnlimitedSpeedRunsUnpacedShowingOneFrameInTen) {
    // What one run of 50 frames costs: host milliseconds waited and frames shown.
    struct Run {
        std::uint32_t waited;  // host milliseconds
        std::uint64_t shown;
    };
    auto fiftyFrames = [&] {
        const std::uint32_t now = t.host.clock.now;
        const std::uint64_t shown = t.host.display.shown;
        RunFrames(t.emu, 50);
        return Run{t.host.clock.now - now, t.host.display.shown - shown};
    };
    const Run real = fiftyFrames();
    // At real speed, 50 frames wait at least 49 frames' worth, 49 × 20 = 980 ms.
    EXPECT_GE(real.waited, 49u * 20u);
    // At real speed every frame is shown.
    EXPECT_EQ(real.shown, 50u);

    t.host.keys.Press(kPcF9);
    // One frame lets the held key take effect before measuring.
    RunFrames(t.emu, 1);
    const Run warp = fiftyFrames();
    EXPECT_EQ(warp.waited, 0u) << "F9 held";
    // Unpaced, 50 frames show one in ten, which is 5.
    EXPECT_EQ(warp.shown, 5u) << "F9 held";
    t.host.keys.Release(kPcF9);
    // One frame lets the release take effect before measuring.
    RunFrames(t.emu, 1);
    EXPECT_GE(fiftyFrames().waited, 49u * 20u) << "F9 released";

    GuiDriver driver(t);
    // Clicking Speed: unlimited sets the same unpaced running without F9.
    driver.OpenMenu().OpenSettingsPage(OptionPage::kMachine).ClickCaption(0, "Speed: unlimited").Choose("File", "Back to Electron");
    Play(driver);
    EXPECT_TRUE(t.emu.Unpaced());
    const Run unlimited = fiftyFrames();
    EXPECT_EQ(unlimited.waited, 0u) << "Speed: unlimited";
    EXPECT_EQ(unlimited.shown, 5u) << "Speed: unlimited";
}

TEST_F(GuiSession, AltReturnSwitchesFullScreenAndBackAndTheElectronSeesNoReturn) {
    const int prompts = Prompts(t.emu);
    // Return held for several keyboard scans, long enough for BASIC to take it were it the
    // Electron's.
    auto altReturn = [&](std::uint8_t alt) {
        t.host.keys.Press(alt);
        RunFrames(t.emu, 2);
        t.host.keys.Press(kPcReturn);
        RunFrames(t.emu, 6);
        t.host.keys.Release(kPcReturn);
        RunFrames(t.emu, 2);
        t.host.keys.Release(alt);
    };
    // Left Alt switches to full screen and Right Alt switches back, so either Alt key works.
    altReturn(kPcLeftAlt);
    RunFrames(t.emu, 10);
    EXPECT_TRUE(t.host.display.fullScreen);
    altReturn(kPcRightAlt);
    RunFrames(t.emu, 10);
    EXPECT_FALSE(t.host.display.fullScreen);
    RunFrames(t.emu, 20);
    // The same number of prompts, so neither Return got through to BASIC.
    EXPECT_EQ(Prompts(t.emu), prompts) << "RETURN reached BASIC:\n" << ScreenText(t.emu);
}

}  // namespace
}  // namespace kestrove::test
