// The Tape menu: the tape blocks dialog and where the tape plays from, rewinding, the fast
// loading switch, and the dialog that starts a new tape for the recorder; at the end, both as a
// user meets them on the real ROMs.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "media/CassetteFile.h"
#include "media/TapeDeck.h"
#include "media/UefFile.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/ElectronConstants.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;

// The five codes are typed in this order by TypeKeys to spell a tape name; the dialog reads them
// as "round", as the recorder's path of 'round.uef' shows.
constexpr std::uint8_t kKeyR = 0x13, kKeyO = 0x18, kKeyU = 0x16, kKeyN = 0x31, kKeyD = 0x20;

// Adds to the menu fixture a way to aim clicks at rows of the tape blocks list.
class TapeMenu : public MenuFixture {
protected:
    // Where to click for row `k` of the tape blocks list, as it is scrolled then.
    std::function<Point()> Block(int k) {
        // The point is worked out when the click is made, not when the script is built, so it uses
        // the list's scroll and the dialog table as they are then; k is captured by value so it
        // stays valid after Block returns.
        return [this, k] {
            // Walks the dialog's records from the first until the one TapeBlockList handles, so
            // the dialog must hold such a record for the walk to stop.
            const Widget* list = menu().tapeBrowser.dialog.data();
            while (list->handler != TapeBlockList) ++list;
            // The click lands 50 pixels in and 12 down within the row; for k = 3 with firstVisible
            // 1 that is two rows below the list's top, plus 12.
            return Point{list->left + 50, list->top + (k - menu().tapeBrowser.firstVisible) * TapeBrowser::kRowHeight + 12};
        };
    }
};

// Two files of two blocks and one block, and a data chunk the filing system did not write.
// Chunks: 0 origin; 1 lead tone, 2 ONE 00, 3 tone, 4 ONE 01, 5 gap; 6 lead tone, 7 TWO 00, 8 gap; 9 data.
void WriteTwoFileTape(const std::string& path) {
    // Chunk 0 is an origin chunk with no bytes, so the files' chunks start at index 1, as the
    // layout above counts them.
    std::vector<TapeChunk> chunks{{0x0000, {}}};
    // ONE's 300 bytes make two blocks, 256 and then 44 (0x2C), and TWO's 10 bytes make one, giving
    // the three catalogued blocks.
    for (const CassetteFile& file : {CassetteFile{"ONE", 0x1900, 0x8023, std::vector<std::uint8_t>(300, 1)},
                                     CassetteFile{"TWO", kBasicLoad, kBasicExec, std::vector<std::uint8_t>(10, 2)}})
        for (const TapeChunk& chunk : BuildCassetteChunks(file.name, file.load, file.exec, file.bytes)) chunks.push_back(chunk);
    // A raw data chunk with no filing-system header, which the browser lists as a fourth row shown
    // as "(data)".
    chunks.push_back({kChunkTapeData, {1, 2, 3}});
    // A failed ASSERT here ends only this helper, not the test that called it.
    ASSERT_TRUE(WriteTapeChunks(path, chunks));
}

TEST(TapeBlockRows, ShowWhatCatShowsOrTheChunkLength) {
    TapeBlock block;
    block.catalogued = true;
    block.name = "GAME";
    block.number = 0x1A;
    block.load = kBasicLoad;
    block.exec = 0x8023;
    block.length = 0x100;
    // The block number shows as two hex digits, load and exec as eight each, and the length as
    // four: 0x100 becomes "0100".
    EXPECT_EQ(TapeBrowser::RowTexts(block), (std::vector<std::string>{"GAME", "1A", "FFFF0E00", "00008023", "0100"}));
    TapeBlock data;
    data.chunkLength = 0x2345;
    // Only chunkLength is set, so the row has no catalogue fields and its length column shows the
    // chunk's size.
    EXPECT_EQ(TapeBrowser::RowTexts(data), (std::vector<std::string>{"(data)", "", "", "", "2345"}));
}

TEST(TapeBlockRows, TheMarkIsOnTheBlockPlayingOrNext) {
    std::vector<TapeBlock> blocks(3);
    blocks[0].chunk = 2;
    blocks[1].chunk = 4;
    blocks[2].chunk = 7;
    const struct {
        std::optional<std::size_t> chunk;
        std::optional<std::size_t> marked;
    } cases[] = {{1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}, {7, 2}, {8, 0}, {std::nullopt, std::nullopt}};
    // 999 is printed in the failure message when the case has no position.
    for (const auto& c : cases) EXPECT_EQ(TapeBrowser::BlockAt(blocks, c.chunk), c.marked) << c.chunk.value_or(999);
    // With no blocks there is nothing to mark, whatever the position.
    EXPECT_EQ(TapeBrowser::BlockAt({}, 3), std::nullopt);
}

TEST_F(TapeMenu, TheBlocksDialogListsTheTapeMarksWhereItIsAndPlaysFromTheBlockChosen) {
    WriteTwoFileTape("tape.uef");
    TapeDeck& tape = t.emu.tape;
    ASSERT_TRUE(tape.Insert("tape.uef"));
    // Chunk 6 comes just before TWO's block at 7, so TWO, the third row, is the one marked.
    tape.PlayFrom(6);  // TWO's lead tone
    driver
        .Choose("Tape", "Browse tape blocks...")
        .Do([&] {
            const TapeBrowser& b = menu().tapeBrowser;
            EXPECT_EQ(menu().guiLayers[0], b.dialog.data());
            // The four rows are ONE 00, ONE 01, TWO 00 and the raw data chunk.
            ASSERT_EQ(b.blocks.size(), 4u);
            EXPECT_EQ(TapeBrowser::RowTexts(b.blocks[1]), (std::vector<std::string>{"ONE", "01", "00001900", "00008023", "002C"}));
            EXPECT_EQ(b.marked, 2u) << "TWO comes next";
            // The selection starts on the marked row.
            EXPECT_EQ(b.selection, 2u);
        })
        .ClickAt(Block(1))
        .Do([&] { EXPECT_EQ(menu().tapeBrowser.selection, 1u); })
        .ClickCaption(0, "Play from here")
        .Do([&] {
            // Play from here starts at the chunk just after the block before the one chosen: ONE
            // 00 is at chunk 2, so ONE 01 plays from 3.
            EXPECT_EQ(tape.Position(), 3u) << "the tone before ONE's second block";
            EXPECT_EQ(menu().tapeBrowser.marked, 1u);
            EXPECT_EQ(menu().Message(), "The tape plays from ONE block 01 next");
        })
        .ClickAt(Block(3))
        .ClickCaption(0, "Play from here")
        .Do([&] { EXPECT_EQ(menu().Message(), "The tape plays from that block next"); })
        .ClickCaption(0, "Rewind tape")
        .Do([&] {
            // Rewinding goes to chunk 1, the first past the origin chunk, and the mark moves back
            // to the first block.
            EXPECT_EQ(tape.Position(), 1u);
            EXPECT_EQ(menu().tapeBrowser.marked, 0u);
            EXPECT_EQ(menu().Message(), "Tape rewound");
        })
        .ClickAt(Block(2))
        .ClickCaption(0, "Play from here")
        .Choose("File", "Back to Electron");
    Visit();
    // TWO 00 follows ONE 01 at chunk 4, so playing from it starts at chunk 5, the gap ahead of
    // TWO's lead tone.
    EXPECT_EQ(tape.Position(), 5u) << "the place chosen outlasts the menu";

    // Without a tape the list is empty and nothing plays.
    tape.Eject();
    driver
        .Choose("Tape", "Browse tape blocks...")
        .ClickCaption(0, "Play from here")
        .Do([&] { EXPECT_EQ(menu().Message(), "There is no tape in the deck"); })
        .Choose("Tape", "Rewind tape")
        .Do([&] { EXPECT_EQ(menu().Message(), "There is no tape in the deck"); })
        .Choose("File", "Back to Electron");
    Visit();
}

TEST_F(TapeMenu, FastLoadingIsSwitchedInTheSettingsAndKept) {
    // The setting is written to this file, which is read back below to see the switch was kept.
    t.emu.UseSettingsFile("kestrove.cfg");
    ASSERT_TRUE(t.emu.tape.FastLoadingEnabled()) << "on by default";
    driver.OpenSettingsPage(OptionPage::kTape)
        .ClickCaption(0, "Fast loading")
        .Do([&] {
            EXPECT_FALSE(t.emu.tape.FastLoadingEnabled());
            EXPECT_EQ(menu().Message(), "Fast loading off: the tape runs at the Electron's pace");
        })
        .Choose("File", "Back to Electron");
    Visit();
    std::stringstream text;
    text << std::ifstream("kestrove.cfg").rdbuf();
    // The saved line is looked for anywhere in the file, so other settings around it do not
    // matter.
    EXPECT_NE(text.str().find("tape.fast-loading = off"), std::string::npos) << text.str();

    driver.OpenSettingsPage(OptionPage::kTape)
        .ClickCaption(0, "Fast loading")
        .Do([&] { EXPECT_EQ(menu().Message(), "Fast loading on: the tape runs at full speed"); })
        .Choose("File", "Back to Electron");
    Visit();
    // The second click turns it back on, and it stays on after leaving the menu.
    EXPECT_TRUE(t.emu.tape.FastLoadingEnabled());
}

// A name not already ending in .uef gets .uef added, so "a.uef.bak" does; spaces pass; an empty
// name, any slash and any ".." inside the name are refused.
TEST(RecordTapeNames, GoInTheCurrentDirectoryAsUefFiles) {
    const struct {
        const char* typed;
        const char* file;  // null: refused
    } cases[] = {
        {"round", "round.uef"}, {"GAME.UEF", "GAME.UEF"}, {"a.uef.bak", "a.uef.bak.uef"}, {"my tape", "my tape.uef"},
        {"", nullptr},          {"a/b", nullptr},         {"/tmp/x", nullptr},            {"..", nullptr},
        {"x..y", nullptr},
    };
    for (const auto& c : cases) {
        // The Result is checked for success before it is dereferenced.
        const Result<std::string> file = FileNameDialog::FileNameFor(FileNameDialog::Purpose::kNewTape, c.typed);
        if (c.file) {
            EXPECT_TRUE(file) << c.typed;
            if (file) {
                EXPECT_EQ(*file, c.file);
            }
        } else {
            EXPECT_FALSE(file) << "\"" << c.typed << "\" was taken";
        }
    }
}

TEST_F(TapeMenu, ANewTapeIsNamedInItsDialogAndNeverReplacesAFile) {
    // A file the dialog must refuse to replace; its contents are checked unchanged at the end.
    std::ofstream("taken.uef") << "a file of the user's";
    driver
        .Choose("Tape", "Record to new tape...")
        .Do([&] { EXPECT_EQ(menu().guiLayers[0], menu().fileName.dialog.data()); })
        .Do([&] { menu().fileName.name = "a/b"; })
        .ClickCaption(0, "Record")
        .Do([&] {
            EXPECT_EQ(menu().Message(), "A new tape goes in the current directory: no '/' or '..' in its name");
            menu().fileName.name = "taken";
        })
        .ClickCaption(0, "Record")
        .Do([&] {
            EXPECT_EQ(menu().Message(), "'taken.uef' is there already: choose another name");
            EXPECT_FALSE(t.emu.tape.recorder().Recording());
            // Cleared so the typed keys build the name from empty.
            menu().fileName.name.clear();
        })
        .TypeKeys({kKeyR, kKeyO, kKeyU, kKeyN, kKeyD})
        .ClickCaption(0, "Record")
        .Do([&] {
            EXPECT_EQ(menu().Message(), "Recording to 'round.uef': SAVE writes to it");
            EXPECT_EQ(t.emu.tape.recorder().path(), "round.uef");
        })
        .Choose("File", "Back to Electron");
    Visit();
    std::stringstream text;
    text << std::ifstream("taken.uef").rdbuf();
    EXPECT_EQ(text.str(), "a file of the user's");
    // Choosing a name only points the recorder at a path; the file appears only once something is
    // recorded.
    EXPECT_FALSE(fs::exists("round.uef")) << "nothing is written before anything is recorded";
}

TEST_F(TapeMenu, ARecordingThatCouldNotBeWrittenIsShownWhenTheMenuNextOpens) {
    // Root is not stopped by permission bits, so root gets a path under /sys; other users get a
    // directory made unwritable below.
    const std::string target = geteuid() == 0 ? "/sys/out.uef" : "locked/out.uef";
    if (geteuid() != 0) {
        fs::create_directory("locked");
        // Only read and search for the owner, so no file can be created inside.
        fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
        // The menu's own route checks the path at once and refuses it with the system's reason.
        EXPECT_EQ(t.emu.RecordTape(target).reason(), "Permission denied") << "the menu's way in is refused at once";
    }
    // Starting the recorder directly passes that check, so the failure shows only when the frame
    // loop tries to write.
    t.emu.tape.recorder().Start(target);
    Machine& m = t.emu.machine;
    m.WriteByte(0xFE07, 0x44);  // cassette output, motor on
    m.WriteByte(0xFE04, 0x2A);
    m.PassLines(131);  // a byte's time at 1200 baud
    m.WriteByte(0xFE07, 0x00);
    RunFrames(t.emu, 1);  // the frame loop writes the tape
    // The error waits for the menu and is shown as soon as it opens, before any step is taken.
    driver
        .Do([&] { EXPECT_EQ(menu().Message(), "Cannot record to '" + target + "': Permission denied"); })
        .Choose("File", "Back to Electron");
    Visit();
}

// The real ROMs, and the font of the build's data.uef.
class TapeSession : public ::testing::Test {
protected:
    // Boots on the real ROMs, loads the build's GUI resources, then lets 100 frames pass before
    // any test types.
    void SetUp() override {
        KESTROVE_REQUIRE_ROMS();
        ASSERT_TRUE(t.Boot());
        ASSERT_TRUE(UseBuiltResources(t.emu.guiScreen)) << "the build's data.uef";
        RunFrames(t.emu, 100);
    }
    // Runs the frames TypeText returns for the typing, plus framesAfter for the machine to act on
    // it.
    void Type(const std::string& text, int framesAfter) { RunFrames(t.emu, TypeText(t.emu, text) + framesAfter); }
    // Fails the test if the driver met any problem or stopped before its last step.
    void Play(GuiDriver& driver) {
        RunScript(t, driver);
        EXPECT_EQ(driver.problems(), "");
        EXPECT_TRUE(driver.Finished()) << "the script did not run to its end";
    }
    bool ScreenShows(const std::string& text) { return ScreenText(t.emu).find(text) != std::string::npos; }

    TestEmulator t;
};

TEST_F(TapeSession, ANewTapeNamedInTheMenuTakesWhatSaveWrites) {
    GuiDriver driver(t);
    driver.OpenMenu()
        .Choose("Tape", "Record to new tape...")
        .TypeKeys({kKeyR, kKeyO, kKeyU, kKeyN, kKeyD})
        .ClickCaption(0, "Record")
        .Choose("File", "Back to Electron");
    Play(driver);
    // After the menu closes, a one-line program is typed and saved as ROUND; 1200 frames give SAVE
    // time to finish.
    Type("10 PRINT \"SAVED\"\nSAVE \"ROUND\"\n\n", 1200);
    // The catalogue line SAVE prints: the name, block 00 and length 0010.
    ASSERT_TRUE(ScreenShows("ROUND      00 0010")) << ScreenText(t.emu);

    UefFile file;
    ASSERT_TRUE(file.OpenForReading("round.uef"));
    const std::vector<TapeBlock> blocks = ListTapeBlocks(file);
    ASSERT_EQ(blocks.size(), 1u);
    // The saved block is read back from the file and shown as the browser would show it.
    EXPECT_EQ(TapeBrowser::RowTexts(blocks[0]), (std::vector<std::string>{"ROUND", "00", "FFFF0E00", "FFFF8023", "0010"}));
}

TEST_F(TapeSession, TheBlockChosenInTheBrowserIsTheFileChainLoads) {
    ASSERT_TRUE(WriteCassetteTape("tape.uef", {{"FIRST", kBasicLoad, kBasicExec, TokenisedBasic("10 PRINT \"ONE\";1\n")},
                                               {"SECOND", kBasicLoad, kBasicExec, TokenisedBasic("10 PRINT \"TWO\";2\n")}}));
    ASSERT_TRUE(t.emu.tape.Insert("tape.uef"));
    GuiDriver driver(t);
    driver.OpenMenu()
        .Choose("Tape", "Browse tape blocks...")
        .ClickAt([this] {
            const Widget* list = t.emu.menu.tapeBrowser.dialog.data();
            while (list->handler != TapeBlockList) ++list;
            // The same point as Block(1) with the list unscrolled: the second row, SECOND's block.
            return Point{list->left + 50, list->top + TapeBrowser::kRowHeight + 12};
        })
        .ClickCaption(0, "Play from here")
        .Choose("File", "Back to Electron");
    Play(driver);
    // An empty name makes CHAIN load the next file the tape plays.
    Type("CHAIN \"\"\n", 1500);
    EXPECT_TRUE(ScreenShows("TWO2")) << ScreenText(t.emu);
    // FIRST came before the place chosen, so its output does not appear.
    EXPECT_FALSE(ScreenShows("ONE1")) << ScreenText(t.emu);
}

}  // namespace
}  // namespace kestrove::test
