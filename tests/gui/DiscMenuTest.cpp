// The Disc menu and the Plus 1's entries on the Options menu: naming a blank disc or the
// printer's file, putting a disc into a drive through the file browser, its write-protect tick,
// the catalogue of the disc in a drive, and cartridges into and out of the slots.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "media/DiscImage.h"
#include "tests/gui/GuiTestSupport.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;

// Each case gives a purpose, the text typed and whether FileNameFor takes it; a name it takes must
// come back exactly as typed, case and all, as "GAMES.SSD" shows. A blank disc needs one of the
// disc extensions shown, so "games", "tape.uef", "a/b.adf" and "..adf" are refused. A printer file
// may have no extension, but "/tmp/out" is refused. Empty text is refused for both purposes.
TEST(FileNames, ABlankDiscNamesItsKindAndEveryNameStaysInTheCurrentDirectory) {
    using Purpose = FileNameDialog::Purpose;
    const struct {
        Purpose purpose;
        const char* typed;
        bool taken;
    } cases[] = {
        {Purpose::kBlankDisc, "games.adf", true}, {Purpose::kBlankDisc, "GAMES.SSD", true},
        {Purpose::kBlankDisc, "two.dsd", true},   {Purpose::kBlankDisc, "big.adl", true},
        {Purpose::kBlankDisc, "games", false},    {Purpose::kBlankDisc, "tape.uef", false},
        {Purpose::kBlankDisc, "a/b.adf", false},  {Purpose::kBlankDisc, "..adf", false},
        {Purpose::kBlankDisc, "", false},         {Purpose::kPrinter, "listing.txt", true},
        {Purpose::kPrinter, "printout", true},    {Purpose::kPrinter, "/tmp/out", false},
        {Purpose::kPrinter, "", false},
    };
    for (const auto& c : cases) {
        const Result<std::string> file = FileNameDialog::FileNameFor(c.purpose, c.typed);
        EXPECT_EQ(file.ok(), c.taken) << "\"" << c.typed << "\"";
        // The value is read only when the call succeeded and the case expects it to, so a refused
        // name never dereferences the error result.
        if (file && c.taken) {
            EXPECT_EQ(*file, c.typed);
        }
    }
}

TEST(DiscBlockRows, ShowAddressesAsInfoDoesAndDirectoriesAsSuch) {
    DiscCatalogueEntry file;
    file.name = "$.ELITE";
    file.load = 0xFFFF1900;
    file.exec = 0x8023;
    file.length = 0x4E20;
    // Load and exec are shown as eight hex digits and the length as six: 0x8023 becomes "00008023"
    // and 0x4E20 becomes "004E20".
    EXPECT_EQ(DiscBrowser::RowTexts(file), (std::vector<std::string>{"$.ELITE", "FFFF1900", "00008023", "004E20"}));
    DiscCatalogueEntry directory;
    directory.name = "$.GAMES";
    directory.directory = true;
    // A directory shows "DIR" where a file has its load address, and leaves the other two columns
    // empty.
    EXPECT_EQ(DiscBrowser::RowTexts(directory), (std::vector<std::string>{"$.GAMES", "DIR", "", ""}));
}

TEST(BrowserPurposes, ListTheFilesEachCanTake) {
    // The lambda is true when the purpose's list holds the extension, written without its dot.
    const auto lists = [](FileBrowser::Purpose purpose, const char* extension) {
        const std::vector<std::string> listed = FileBrowser::ExtensionsFor(purpose);
        return std::find(listed.begin(), listed.end(), extension) != listed.end();
    };
    EXPECT_TRUE(lists(FileBrowser::Purpose::kMedia, "uef"));
    // The media purpose takes disc images as well as tapes.
    for (const char* medium : {"csw", "ssd", "adl"}) EXPECT_TRUE(lists(FileBrowser::Purpose::kMedia, medium)) << medium;
    // Drive 1 also takes "uef", alongside the raw disc formats.
    for (const char* disc : {"uef", "ssd", "dsd", "adf", "adm", "adl"}) EXPECT_TRUE(lists(FileBrowser::Purpose::kDisc1, disc)) << disc;
    // A cartridge slot takes ROM images but not tapes.
    EXPECT_TRUE(lists(FileBrowser::Purpose::kCartridge2, "rom"));
    EXPECT_FALSE(lists(FileBrowser::Purpose::kCartridge2, "uef"));
}

// The real ROMs (ADFS from roms/plus3), the menu driven as a user drives it.
class DiscMenu : public ::testing::Test {
protected:
    // The ROMs are required before the boot, and the menu draws with the test font, so the pixel
    // and text checks do not depend on the real font.
    void SetUp() override {
        KESTROVE_REQUIRE_ROMS();
        ASSERT_TRUE(t.Boot());
        UseTestFont(t.emu.guiScreen);
    }
    // Choose, Do and the Click calls only queue steps on the driver; EnterMenuMode runs them.
    // Afterwards the driver must have no problems to report and must have reached the end of its
    // script.
    void Visit() {
        menu().EnterMenuMode();
        EXPECT_EQ(driver.problems(), "");
        EXPECT_TRUE(driver.Finished()) << "the menu closed before the script ended";
    }
    MenuMode& menu() { return t.emu.menu; }
    // The file browser shows the test's directory.
    void BrowseHere() {
        // Browser paths are the host path with one extra "/" in front and a "/" at the end;
        // RefreshList rereads the listing so that the entries belong to the new directory.
        menu().browser.currentDirectory = "/" + fs::current_path().string() + "/";
        menu().browser.RefreshList();
    }

    // t is declared before driver, so it is already built when driver{t} is constructed.
    TestEmulator t;
    GuiDriver driver{t};
};

// The dialog must refuse a name that exists, make the disc under a new name, and leave the
// existing file's contents as they were, which the last lines check.
TEST_F(DiscMenu, ABlankDiscIsMadeNeverOverAFileThenGoesIntoDrive1AndItsCatalogueIsShown) {
    std::ofstream("taken.adf") << "a file of the user's";
    driver.Choose("Disc", "New blank disc...")
        .Do([&] {
            // guiLayers[0] is the layer on top: the file name dialog must be showing.
            EXPECT_EQ(menu().guiLayers[0], menu().fileName.dialog.data());
            menu().fileName.name = "taken.adf";
        })
        .ClickCaption(0, "Okay")
        .Do([&] {
            EXPECT_EQ(menu().Message(), "'taken.adf' is there already: choose another name");
            menu().fileName.name = "blank.adf";
        })
        .ClickCaption(0, "Okay")
        .Do([&] { EXPECT_EQ(menu().Message(), "Made the blank disc 'blank.adf'"); })
        .Choose("Disc", "Insert disc into drive 1...")
        .Do([&] {
            EXPECT_EQ(menu().browser.title, "Insert disc into drive 1");
            BrowseHere();
        })
        .ClickListed("blank.adf")
        .ClickCaption(0, "Okay")
        .Do([&] { EXPECT_TRUE(t.emu.HasDisc(1)); })
        .Choose("Disc", "Write protect drive 1")
        .Do([&] { EXPECT_TRUE(t.emu.DiscWriteProtect(1)); })
        .Choose("Disc", "Browse disc blocks...")
        .Do([&] {
            EXPECT_EQ(menu().discBrowser.drive, 1) << "the drive with a disc";
            // rfind with position 0 only tests that the heading starts with "Drive 1, ADFS";
            // whatever follows is not fixed.
            EXPECT_EQ(menu().discBrowser.heading.rfind("Drive 1, ADFS", 0), 0u) << menu().discBrowser.heading;
            // A freshly made blank disc has nothing in its catalogue.
            EXPECT_TRUE(menu().discBrowser.entries.empty());
        })
        .ClickCaption(0, "Drive 0")
        .Do([&] { EXPECT_EQ(menu().discBrowser.heading, "Drive 0: no disc"); })
        .Choose("Disc", "Eject disc from drive 1")
        .Do([&] { EXPECT_FALSE(t.emu.HasDisc(1)); })
        .Choose("File", "Back to Electron");
    // Only now does the queued script run.
    Visit();
    std::stringstream text;
    // The whole file is read back to show that the refused name did not overwrite it.
    text << std::ifstream("taken.adf").rdbuf();
    EXPECT_EQ(text.str(), "a file of the user's");
}

TEST_F(DiscMenu, TheOptionsMenuPutsACartridgeInASlotAndTakesItOutAndNamesThePrintersFile) {
    // A cartridge of exactly 16384 bytes is wanted; if the directory holds several, the last one
    // met in directory order is kept.
    const fs::path hopper = SharedDir() / "roms" / "cartridges";
    std::string cartridge;
    for (const auto& entry : fs::directory_iterator(hopper))
        if (entry.path().extension() == ".rom" && fs::file_size(entry.path()) == 16384) cartridge = entry.path().filename();
    // Without such a file the test is skipped, not failed.
    if (cartridge.empty()) GTEST_SKIP() << "needs a 16 KB cartridge in " << hopper;
    // The copy goes into the current directory, which is what BrowseHere shows, so ClickListed can
    // find it.
    fs::copy_file(hopper / cartridge, cartridge);
    driver.Choose("Options", "Insert cartridge into slot 2...")
        .Do([&] { BrowseHere(); })
        .ClickListed(cartridge)
        .ClickCaption(0, "Okay")
        .Do([&] {
            // ASSERT_TRUE returns only from this lambda, so a missing plus1 skips the slot check
            // without stopping the rest of the script.
            ASSERT_TRUE(t.emu.plus1);
            EXPECT_TRUE(t.emu.plus1->cartridge(2).has_value());
        })
        .Choose("Options", "Remove cartridge from slot 2")
        .Do([&] { EXPECT_FALSE(t.emu.plus1->cartridge(2).has_value()); })
        .Choose("Options", "Print to file...")
        .Do([&] { menu().fileName.name = "printout.txt"; })
        .ClickCaption(0, "Okay")
        .Do([&] { EXPECT_EQ(menu().Message(), "Printing to 'printout.txt'"); })
        .Choose("File", "Back to Electron");
    Visit();
}

}  // namespace
}  // namespace kestrove::test
