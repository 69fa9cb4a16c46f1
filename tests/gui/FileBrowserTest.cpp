// The Load UEF dialog: the listing and its order, the paths through roots and directories, the
// list's scrolling and clicks, what an inspected file is said to hold, Okay, and directories and
// files that are not what they seem.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/Emulator.h"
#include "app/Options.h"
#include "input/PcKeyboard.h"
#include "media/Snapshot.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/media/MediaTestSupport.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;

// This is the list's top pixel row. A click at kListTop + d picks the entry firstVisible + d /
// kRow. kRow is 25 here, so row 15 starts at 87 + 375 = 462.
constexpr int kListTop = 87;
constexpr int kRow = FileBrowser::kRowHeight;

// Directories get a trailing "/", so the expected lists also show which entries are directories.
std::vector<std::string> Names(const std::vector<DirEntry>& entries) {
    std::vector<std::string> names;
    for (const DirEntry& e : entries) names.push_back(e.directory ? e.name + "/" : e.name);
    return names;
}

// The default text is not a UEF, so a touched file is listed by its name but inspected as
// unsuitable.
void Touch(const fs::path& file, const std::string& text = "not a UEF") { std::ofstream(file) << text; }

// Every chunk carries the same four bytes; only the chunk ids matter for what the browser reports.
void WriteUef(const fs::path& file, const std::vector<std::uint16_t>& chunkIds) {
    std::vector<TapeChunk> chunks;
    for (const std::uint16_t id : chunkIds) chunks.push_back({id, {1, 2, 3, 4}});
    WritePlainFile(file, UefStream(chunks));
}

class Browser : public ::testing::Test {
protected:
    // The browser starts with a single root, the test's directory. The relative paths the tests
    // create, such as "games/", land under root because they are later reached as "/" + root +
    // "/games/".
    void SetUp() override {
        ASSERT_TRUE(t.StartDisplay());
        UseTestFont(t.emu.guiScreen);
        root = t.directory.path().string();
        b().InitFileBrowser({root});
    }
    FileBrowser& b() { return t.emu.menu.browser; }
    MenuMode& menu() { return t.emu.menu; }
    Widget& List() { return *FindHandler(FileList); }
    // This returns the first widget of the dialog with that handler, or null if none has it.
    Widget* FindHandler(WidgetHandler handler) {
        for (Widget& w : b().dialog)
            if (w.handler == handler) return &w;
        return nullptr;
    }
    // A click on the list row holding `name`, as the FileList receives it.
    GuiResult Click(const std::string& name) {
        // The named entry is scrolled to the top row and clicked 3 pixels below the list's top.
        // Row 0 is therefore the entry itself, whatever the list held before.
        for (std::size_t i = 0; i < b().entries.size(); ++i)
            if (b().entries[i].name == name) {
                b().firstVisible = static_cast<int>(i);
                return List().handler(menu(), GuiMessage::Click, 10, kListTop + 3, List());
            }
        ADD_FAILURE() << name << " is not listed in " << b().currentDirectory;
        return GuiResult::NoChange;
    }
    // Opens the dialog at the current directory.
    void Open() { OpenLoadDialog(menu()); }

    TestEmulator t;
    std::string root;
};

// FileExtension lowers the extension in place in the name and returns it without its dot. Only the
// last dot counts, so "Disk.Old.UeF" gives "uef". A name with no dot gives none, and a trailing
// dot gives an empty extension. The bytes before the extension, such as the two of "É", are left
// alone.
TEST(FileBrowserRules, FileExtensionsAreLoweredInTheNameAndNeedADot) {
    const struct {
        const char* name;
        const char* extension;  // null: none
        const char* listedAs;
    } cases[] = {
        {"GAME.UEF", "uef", "GAME.uef"},
        {"notes.txt", "txt", "notes.txt"},
        {"README", nullptr, "README"},
        {"Disk.Old.UeF", "uef", "Disk.Old.uef"},
        {".UEF", "uef", ".uef"},
        {"trailing.", "", "trailing."},
        {"\xc3\x89LITE.UEF", "uef", "\xc3\x89LITE.uef"},
    };
    // name is a copy because FileExtension changes it.
    for (const auto& c : cases) {
        std::string name = c.name;
        const std::optional<std::string> extension = FileBrowser::FileExtension(name);
        EXPECT_EQ(extension.has_value(), c.extension != nullptr) << c.name;
        if (extension && c.extension) {
            EXPECT_EQ(*extension, c.extension) << c.name;
        }
        EXPECT_EQ(name, c.listedAs) << c.name;
    }
}

// Directories come before files whatever their names. Otherwise names compare byte by byte with
// only A-Z lowered. So "[x" comes before "Ax" because '[' (0x5B) is below 'a' (0x61), "#" (0x23)
// comes before "..", and bytes above 127 come after ASCII. A name comes before any longer name it
// starts. Names equal after folding, such as "GAME" and "game", give false.
TEST(FileBrowserRules, DirectoriesComeFirstThenNamesWithOnlyAToZFolded) {
    const struct {
        DirEntry a, b;
        bool before;
    } cases[] = {
        {{"zz", "", true}, {"aa", "", false}, true},
        {{"aa", "", false}, {"zz", "", true}, false},
        {{"abc", "", false}, {"ABD", "", false}, true},
        {{"ab", "", false}, {"abc", "", false}, true},
        {{"abc", "", false}, {"ab", "", false}, false},
        {{"Zed", "", false}, {"alpha", "", false}, false},
        {{"GAME", "", false}, {"game", "", false}, false},
        {{"[x", "", false}, {"Ax", "", false}, true},          // A folds to a, above [
        {{"_x", "", false}, {"ax", "", false}, true},
        {{"#d", "", true}, {"..", "", true}, true},            // below the dot
        {{"zz", "", false}, {"\xe9t\xe9", "", false}, true},  // bytes above 127 come after ASCII
    };
    // EntryBefore is a strict test: it is false for names equal after folding.
    for (const auto& c : cases)
        EXPECT_EQ(FileBrowser::EntryBefore(c.a, c.b), c.before) << c.a.name << " before " << c.b.name;
}

// Trace: "b.uef" is listed first and "B.uef" is inserted before it because they compare equal.
// "A.uef" goes before both, and the three directories go first in their own order.
TEST(FileBrowserRules, SortingGivesTheOrderOfAnInsertionSortInListingOrder) {
    // Each entry goes just before the first that does not come before it, so entries that
    // compare equal end up in reverse listing order.
    std::vector<DirEntry> entries = {{"b.uef", "b.uef", false}, {"B.uef", "B.uef", false}, {"dir", "dir", true},
                                     {"A.uef", "A.uef", false}, {"..", "..", true}, {"#1", "#1", true}};
    FileBrowser::SortEntries(entries);
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"#1/", "../", "dir/", "A.uef", "B.uef", "b.uef"}));
}

// Names adds "/" to each root, so the root "/" appears as "//". The roots are listed sorted, not
// in the order given.
TEST_F(Browser, TheRootListOffersTheRootsAsDirectoriesWithNoWayUp) {
    b().InitFileBrowser({"/", "/work/start", "/home/user"});
    Open();
    EXPECT_EQ(menu().guiLayers[0], b().dialog.data());
    EXPECT_EQ(Names(b().entries), (std::vector<std::string>{"//", "/home/user/", "/work/start/"}));
    EXPECT_EQ(b().nameText, "<none>");
    EXPECT_EQ(b().messageLine1, "");

    // The host's own roots: the file system root, the home directory and the starting
    // directory, each once.
    const char* home = std::getenv("HOME");
    // HOME is pointed at root only for the HostRoots call and then restored, or removed if it was
    // not set before. Because the tests also run in root, home and the start directory name the
    // same place, which appears once.
    const std::string savedHome = home ? home : "";
    setenv("HOME", root.c_str(), 1);
    const std::vector<std::string> roots = FileBrowser::HostRoots();
    if (home) setenv("HOME", savedHome.c_str(), 1);
    else unsetenv("HOME");
    EXPECT_EQ(roots, (std::vector<std::string>{"/", root})) << "home and the start directory are the same here";
}

// Only directories and names whose lowered extension is "uef" are listed: notes.txt and README are
// left out, and "Zed.Uef" appears as "Zed.uef".
TEST_F(Browser, ListsDirectoriesAndUefFilesByTheirLoweredExtension) {
    fs::create_directories("games/disks.old");
    fs::create_directories("games/alpha");
    fs::create_directories("games/#hash");
    Touch("games/GAME.UEF");
    Touch("games/notes.txt");
    Touch("games/README");
    Touch("games/tape.uef");
    Touch("games/Zed.Uef");
    b().currentDirectory = "/" + root + "/games/";
    Open();
    EXPECT_EQ(Names(b().entries),
              (std::vector<std::string>{"#hash/", "../", "alpha/", "disks.old/", "GAME.uef", "tape.uef", "Zed.uef"}));
    // Entry 4 is the first file after the four directories; diskName keeps the name as spelled on
    // disk, so the file can still be opened.
    EXPECT_EQ(b().entries[4].diskName, "GAME.UEF") << "opened under the name it has on disk";
}

TEST_F(Browser, PathsRunFromTheRootListThroughDirectoriesAndBack) {
    fs::create_directories("games/demos");
    b().InitFileBrowser({"/", root});
    Open();
    // Clicking a directory enters it, and the list is redrawn.
    ASSERT_EQ(Click(root), GuiResult::Redraw);
    EXPECT_EQ(b().currentDirectory, "/" + root + "/");
    // HostPath drops one leading "/": "/" + root + "/" becomes root + "/".
    EXPECT_EQ(FileBrowser::HostPath(b().currentDirectory), root + "/") << "one leading / dropped gives the host path";
    Click("games");
    Click("demos");
    EXPECT_EQ(b().currentDirectory, "/" + root + "/games/demos/");
    Click("..");
    EXPECT_EQ(b().currentDirectory, "/" + root + "/games/");
    Click("..");
    EXPECT_EQ(b().currentDirectory, "/" + root + "/");
    Click("..");
    // ".." at the top of a root goes back to the root list, which holds the two roots given.
    EXPECT_EQ(b().currentDirectory, "/") << "from the top of a root, back to the root list";
    EXPECT_EQ(b().entries.size(), 2u);

    // The file system root: its own name is "/".
    Click("/");
    // The root list's "/" prefix, then the root's name "/", then a closing "/" give "///";
    // HostPath turns it into "//".
    EXPECT_EQ(b().currentDirectory, "///");
    EXPECT_EQ(FileBrowser::HostPath(b().currentDirectory), "//");
    const fs::path rootPath(root);
    const std::string first = std::next(rootPath.begin())->string();  // "tmp" of /tmp/...
    ASSERT_FALSE(first.empty());
    Click(first);
    EXPECT_EQ(b().currentDirectory, "///" + first + "/");
    Click("..");
    EXPECT_EQ(b().currentDirectory, "///");
    Click("..");
    EXPECT_EQ(b().currentDirectory, "/");
}

// "v1..." is a directory name that happens to end in dots, not "..", so clicking it goes down into
// it.
TEST_F(Browser, ADirectoryNameEndingInADotIsADirectoryNotTheWayUp) {
    fs::create_directories("games/v1.../inner");
    b().currentDirectory = "/" + root + "/games/";
    Open();
    Click("v1...");
    EXPECT_EQ(b().currentDirectory, "/" + root + "/games/v1.../");
    EXPECT_EQ(Names(b().entries), (std::vector<std::string>{"../", "inner/"}));
}

// 19 files plus ".." make 20 entries, more than the 15 the list can show at once.
TEST_F(Browser, TheListScrollsWithinItsEntriesAndAClickPicksFirstVisiblePlusRow) {
    fs::create_directory("many");
    for (int i = 0; i < 19; ++i) Touch("many/f" + std::to_string(10 + i) + ".uef");
    b().currentDirectory = "/" + root + "/many/";
    Open();
    ASSERT_EQ(b().entries.size(), 20u) << ".. and 19 files";
    Widget* up = FindHandler(ScrollUp);
    Widget* down = FindHandler(ScrollDown);
    ASSERT_TRUE(up && down);

    // ScrollUp at the top leaves the list where it is once drawn.
    up->handler(menu(), GuiMessage::Click, 5, 70, *up);
    // ScrollUp at the top leaves firstVisible at -1; only drawing the list clamps it back to 0.
    EXPECT_EQ(b().firstVisible, -1);
    List().handler(menu(), GuiMessage::Draw, 0, 0, List());
    EXPECT_EQ(b().firstVisible, 0);
    // 399 rows of list hold 15 rows of 25: ScrollDown stops at 20 - 15.
    for (int i = 0; i < 10; ++i) down->handler(menu(), GuiMessage::Click, 5, 490, *down);
    List().handler(menu(), GuiMessage::Draw, 0, 0, List());
    EXPECT_EQ(b().firstVisible, 5);

    // Scrolled to 3, a click 60 pixels below the list's top picks entry 3 + 60 / 25 = 5.
    b().firstVisible = 3;
    EXPECT_EQ(List().handler(menu(), GuiMessage::Click, 10, kListTop + 60, List()), GuiResult::Redraw);
    ASSERT_TRUE(b().selection.has_value());
    EXPECT_EQ(*b().selection, 5u);
    EXPECT_EQ(b().nameText, b().entries[5].name);
    // This is kept to check that a click that selects nothing leaves the selected path alone.
    const std::string selected = *b().selectedPath;

    // Below the last entry: nothing selected, the texts and the selected path as they were.
    b().firstVisible = 15;
    EXPECT_EQ(List().handler(menu(), GuiMessage::Click, 10, kListTop + 5 * kRow + 1, List()), GuiResult::NoChange);
    EXPECT_FALSE(b().selection.has_value());
    EXPECT_EQ(b().nameText, b().entries[5].name);
    EXPECT_EQ(b().selectedPath, selected);
}

// 18 files, "sub" and ".." make 20 entries; the list shows at most 16 of them, rows 0 to 15.
TEST_F(Browser, TheListDrawsDirectoriesAndFilesInTheirColoursUpToSixteenRows) {
    fs::create_directory("many");
    fs::create_directory("many/sub");
    for (int i = 0; i < 18; ++i) Touch("many/f" + std::to_string(10 + i) + ".uef");
    b().currentDirectory = "/" + root + "/many/";
    Open();
    // The image is painted in colour 3 first, so any pixel the list leaves untouched still reads
    // 3.
    t.emu.guiScreen.FillRect(0, 0, 640, 511, 3);
    t.emu.guiScreen.SetClip(0, 0, 640, 512);
    List().handler(menu(), GuiMessage::Draw, 0, 0, List());
    const GuiScreen& s = t.emu.guiScreen;
    // Names start at column 2, and directory names are drawn in kRampText.
    EXPECT_EQ(GuiPixel(s, 2, kListTop), kRampText) << ".. in the directory colour, at x = 2";
    EXPECT_EQ(GuiPixel(s, 2, kListTop + kRow), kRampText) << "sub";
    EXPECT_EQ(GuiPixel(s, 2, kListTop + 2 * kRow), kRampBlue) << "a file";
    EXPECT_EQ(GuiPixel(s, 2, kListTop + 15 * kRow), kRampBlue) << "the sixteenth name, at row 462";
    // Column 1 is the list's black background.
    EXPECT_EQ(GuiPixel(s, 1, kListTop + 15 * kRow), 0) << "the list's black";
    // Row 486 still belongs to the list box; row 487 lies outside it.
    EXPECT_EQ(GuiPixel(s, 2, 486), 0) << "the list's box includes its bottom row";
    EXPECT_EQ(GuiPixel(s, 2, 487), 3) << "nothing drawn below the list";
    // The list draws only to the left of column 320.
    EXPECT_EQ(CountColour(s, 320, kListTop, 640, 486, 3), 320 * (486 - kListTop)) << "nothing right of the list";
}

// kindsFound adds up the kinds found: tape 1, disc 2, snapshot 4, so a file with all three gives
// 7. In these cases ids 0x0100 and 0x0110 count as tape, 0x0200 and 0x0201 as disc, and 0x0400,
// 0x0401 and 0x0410 as snapshot. 0x0000 and 0xFF00 count as nothing.
TEST_F(Browser, AnInspectedFileIsDescribedByTheKindsOfMediumItHolds) {
    const struct {
        const char* name;
        std::vector<std::uint16_t> chunks;
        const char* line1;
        const char* line2;
        int kinds;
    } cases[] = {
        {"none.uef", {0x0000, 0xFF00}, "Appears to contain no", "useful data", 0},
        {"tape.uef", {0x0100}, "Appears to be a tape image", "", 1},
        {"disc.uef", {0x0200, 0x0201}, "Appears to be a disc image", "", 2},
        {"both.uef", {0x0110, 0x0200}, "Appears to contain both", "disc and tape images", 3},
        {"snap.uef", {0x0400}, "Appears to be a state snapshot", "", 4},
        {"snaptape.uef", {0x0400, 0x0100}, "Appears to contain both", "a state snaphot & tape image", 5},
        {"snapdisc.uef", {0x0201, 0x0410}, "Appears to contain both", "a state snaphot & disk image", 6},
        {"all.uef", {0x0100, 0x0200, 0x0401}, "Appears to be a state snapshot,", "disk & tape image", 7},
    };
    fs::create_directory("kinds");
    for (const auto& c : cases) WriteUef(fs::path("kinds") / c.name, c.chunks);
    Touch("kinds/text.uef");
    // This file is a UEF whose version the browser will not read; it gets the same "not suitable"
    // lines as plain text.
    WritePlainFile("kinds/newer.uef", UefStream({{0x0100, {1}}}, 0, 1));
    b().currentDirectory = "/" + root + "/kinds/";
    Open();
    for (const auto& c : cases) {
        EXPECT_EQ(Click(c.name), GuiResult::Redraw) << c.name;
        EXPECT_EQ(b().messageLine1, c.line1) << c.name;
        EXPECT_EQ(b().messageLine2, c.line2) << c.name;
        EXPECT_EQ(b().kindsFound, c.kinds) << c.name;
        EXPECT_EQ(b().nameText, c.name);
    }
    for (const char* name : {"text.uef", "newer.uef"}) {
        Click(name);
        EXPECT_EQ(b().messageLine1, "Appears not to be a suitable") << name;
        EXPECT_EQ(b().messageLine2, "UEF of any type") << name;
        EXPECT_EQ(b().kindsFound, 0) << name;
    }
}

// &42 is saved into the snapshot and then cleared from memory, so reading &42 back after Okay
// shows that the snapshot was loaded.
TEST_F(Browser, OkayHandsTheFileToTapeAndSnapshotThenClosesTheDialog) {
    // A file holding a tape and a snapshot of RAM with &42 at &2000.
    t.emu.machine.WriteByte(0x2000, 0x42);
    ASSERT_TRUE(SaveSnapshot(t.emu.machine, "state.uef"));
    t.emu.machine.WriteByte(0x2000, 0);
    {
        UefFile in, out;
        ASSERT_TRUE(in.OpenForReading("state.uef"));
        fs::create_directory("media");
        ASSERT_TRUE(out.OpenForWriting("media/Both.UEF"));
        const std::vector<std::uint8_t> tapeBlock = {1, 2, 3};
        ASSERT_TRUE(out.WriteChunk(kChunkTapeData, 3, tapeBlock.data()));
        // The file holds one tape chunk followed by every chunk of the snapshot, so it contains
        // both kinds.
        for (const UefFile::Chunk& chunk : in.Chunks())
            ASSERT_TRUE(out.WriteChunk(chunk.id, chunk.length, in.ChunkData(chunk)));
        ASSERT_TRUE(out.Close());
    }
    b().currentDirectory = "/" + root + "/media/";
    Open();
    Click("Both.uef");
    EXPECT_EQ(b().messageLine2, "a state snaphot & tape image");
    // The file is listed as "Both.uef", but the selected path keeps the spelling on disk,
    // "Both.UEF".
    EXPECT_EQ(*b().selectedPath, "/" + root + "/media/Both.UEF");
    Widget* okay = FindCaption(b().dialog.data(), "Okay");
    ASSERT_NE(okay, nullptr);
    // Okay loads both the tape and the snapshot from the one file.
    EXPECT_EQ(okay->handler(menu(), GuiMessage::Click, 400, 450, *okay), GuiResult::Redraw);
    EXPECT_TRUE(t.emu.tape.HasTape()) << "the tape went into the deck";
    EXPECT_EQ(t.emu.machine.ReadByte(0x2000), 0x42) << "the snapshot was loaded";
    // Closing the dialog puts the about panel back on top and clears the entries and the
    // selection.
    EXPECT_EQ(menu().guiLayers[0], menu().aboutPanel.data()) << "the dialog closed";
    EXPECT_TRUE(b().entries.empty());
    EXPECT_FALSE(b().selectedPath.has_value());
    EXPECT_FALSE(menu().leaveRequested) << "Okay stays in the menu";

    // "Okay & Back" also leaves; with nothing selected it loads nothing.
    t.emu.tape.Eject();
    Open();
    Widget* back = FindCaption(b().dialog.data(), "Okay & Back");
    ASSERT_NE(back, nullptr);
    back->handler(menu(), GuiMessage::Click, 400, 490, *back);
    EXPECT_TRUE(menu().leaveRequested);
    EXPECT_FALSE(t.emu.tape.HasTape());
    EXPECT_EQ(menu().guiLayers[0], menu().aboutPanel.data());
}

// Each of these is listed as a name ending in ".uef", but none can be read: one is deleted after
// the listing, one is a symlink to nothing, and one is a pipe.
TEST_F(Browser, AFileThatVanishesOrIsNoFileIsReportedAndLoadsNothing) {
    fs::create_directory("media");
    WriteUef("media/gone.uef", {0x0100});
    fs::create_symlink("nowhere.uef", "media/broken.uef");
    // Opening a named pipe would wait for a writer: it must be refused, not opened.
    ASSERT_EQ(mkfifo("media/pipe.uef", 0600), 0);
    b().currentDirectory = "/" + root + "/media/";
    Open();
    EXPECT_EQ(Names(b().entries), (std::vector<std::string>{"../", "broken.uef", "gone.uef", "pipe.uef"}));
    // The removal happens after the listing, so the entry is still there to click.
    fs::remove("media/gone.uef");
    for (const char* name : {"gone.uef", "broken.uef", "pipe.uef"}) {
        Click(name);
        EXPECT_EQ(b().messageLine1, "Appears not to be a suitable") << name;
        EXPECT_EQ(b().messageLine2, "UEF of any type") << name;
    }
    // The last click selected pipe.uef; loading it must put nothing in the deck.
    LoadSelected(menu());
    EXPECT_FALSE(t.emu.tape.HasTape());
}

// What the menu says when Okay cannot load the file chosen: its name and the reason; the menu
// stays up to show it.
TEST_F(Browser, OkayOnAFileThatCannotBeLoadedSaysWhyAndStaysInTheMenu) {
    fs::create_directory("media");
    std::ofstream("media/notes.uef") << "not a UEF file at all";
    WritePlainFile("media/newer.uef", UefStream({{0x0100, {1}}}, 0, 1));
    WriteGzipFile("media/whole.uef", UefStream({{0x0100, std::vector<std::uint8_t>(5000, 7)}}));
    // Keeping half the gzip bytes makes a file whose compressed stream ends early.
    std::vector<std::uint8_t> packed = ReadPlainFile("media/whole.uef");
    packed.resize(packed.size() / 2);
    WritePlainFile("media/cut.uef", packed);
    WriteUef("media/gone.uef", {0x0100});
    WriteUef("media/empty.uef", {0x0000});
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"notes.uef", "not a UEF file"},
        {"newer.uef", "UEF version 1.0 is newer than this program reads"},
        {"cut.uef", "the compressed data is cut short"},
        {"gone.uef", "No such file or directory"},
        {"empty.uef", "it holds no tape, disc or snapshot"},
    };
    b().currentDirectory = "/" + root + "/media/";
    for (const auto& c : cases) {
        Open();
        // The file is removed after Open has listed it, so it vanishes between the listing and the
        // load.
        if (std::string(c.name) == "gone.uef") fs::remove("media/gone.uef");
        Click(c.name);
        // This is reset for each case, so each case shows its own failure keeping the menu up.
        menu().leaveRequested = false;
        LoadSelectedAndBack(menu());
        // The message names the host path, root without the browser's extra leading "/", followed
        // by the reason.
        EXPECT_EQ(menu().Message(), "Cannot open '" + root + "/media/" + c.name + "': " + c.reason);
        EXPECT_FALSE(menu().leaveRequested) << c.name << ": the menu stays to show why";
        EXPECT_FALSE(t.emu.tape.HasTape()) << c.name;
    }
}

// A directory that cannot be listed still gets a ".." entry, so the user can always go back up.
TEST_F(Browser, ADirectoryThatCannotBeReadListsOnlyTheWayUp) {
    fs::create_directories("parent/gone");
    fs::create_directories("parent/locked");
    Touch("parent/file");
    b().currentDirectory = "/" + root + "/parent/";
    Open();
    // The directory disappears after the parent was listed and before it is clicked.
    fs::remove("parent/gone");
    Click("gone");
    EXPECT_EQ(Names(b().entries), (std::vector<std::string>{"../"})) << "a directory removed after listing";
    Click("..");
    EXPECT_EQ(b().currentDirectory, "/" + root + "/parent/");

    // A path ending in a file, entered directly, lists as an unreadable directory would.
    b().currentDirectory = "/" + root + "/parent/file/";
    b().RefreshList();
    EXPECT_EQ(Names(b().entries), (std::vector<std::string>{"../"})) << "a file is no directory";

    // The permission check is skipped when running as root, because root can read the directory
    // anyway.
    if (geteuid() != 0) {
        fs::permissions("parent/locked", fs::perms::none);
        b().currentDirectory = "/" + root + "/parent/locked/";
        b().RefreshList();
        EXPECT_EQ(Names(b().entries), (std::vector<std::string>{"../"})) << "a directory we may not read";
        // Full owner permissions are put back after the check.
        fs::permissions("parent/locked", fs::perms::owner_all);
    }
}

// Among directories, the Latin-1 name comes before the files. The UTF-8 "café" sorts before the
// long name because 'c' (0x63) is below the folded 'l' (0x6C).
TEST_F(Browser, NamesBeyondAsciiVeryLongNamesAndPathsKeepTheDialogWorking) {
    fs::create_directory("odd");
    const std::string accented = "caf\xc3\xa9.UEF";
    const std::string latin1 = "\xe9t\xe9";
    const std::string longName = std::string(251, 'L') + ".uef";  // 255 bytes, the most a name may have
    WriteUef(fs::path("odd") / accented, {0x0100});
    fs::create_directory(fs::path("odd") / latin1);
    WriteUef(fs::path("odd") / longName, {0x0200});
    b().currentDirectory = "/" + root + "/odd/";
    Open();
    EXPECT_EQ(Names(b().entries), (std::vector<std::string>{"../", latin1 + "/", "caf\xc3\xa9.uef", longName}));

    // Drawn like any other names; the long one stops at the list's right edge.
    t.emu.guiScreen.FillRect(0, 0, 640, 511, 3);
    // ShowDialog puts the dialog up, and SendToAll with Draw draws each of its widgets.
    menu().ShowDialog(b().dialog);
    menu().SendToAll(GuiMessage::Draw, 0, 0);
    // Glyph 39 of the name covers the columns 314-321: its column 5 is the list's last.
    EXPECT_EQ(GuiPixel(t.emu.guiScreen, 319, kListTop + 3 * kRow), kRampBlue + 5) << "the long name reaches the list's edge";
    EXPECT_EQ(GuiPixel(t.emu.guiScreen, 320, kListTop + 3 * kRow), 0) << "and no further: the dialog's black";

    Click("caf\xc3\xa9.uef");
    EXPECT_EQ(b().messageLine1, "Appears to be a tape image");
    Click(longName);
    EXPECT_EQ(b().messageLine1, "Appears to be a disc image");
    // The name text is now the 255-byte name, far wider than its label; drawing it must not go
    // wrong.
    menu().SendToAll(GuiMessage::Draw, 0, 0);  // a name far wider than its label

    Click(latin1);
    EXPECT_EQ(b().currentDirectory, "/" + root + "/odd/" + latin1 + "/");

    // A path longer than the host allows lists only "..", which leads back up one level.
    std::string deep = "/" + root + "/";
    for (int i = 0; i < 1200; ++i) deep += "deep/";
    b().currentDirectory = deep;
    b().RefreshList();
    EXPECT_EQ(Names(b().entries), (std::vector<std::string>{"../"}));
    Click("..");
    // ".." removes exactly one "deep/", which is 5 bytes.
    EXPECT_EQ(b().currentDirectory.size(), deep.size() - 5);
}

// Names run from t100000 down to t97001. With ".." and the directories d0 to d49, that makes 3000
// + 50 + 1 = 3051 entries.
TEST_F(Browser, AThousandsStrongDirectoryIsListedSortedAndScrollsToItsEnd) {
    fs::create_directory("big");
    for (int i = 0; i < 3000; ++i) Touch("big/t" + std::to_string(100000 - i) + ".uef");
    for (int i = 0; i < 50; ++i) fs::create_directory("big/d" + std::to_string(i));
    b().currentDirectory = "/" + root + "/big/";
    Open();
    ASSERT_EQ(b().entries.size(), 3051u);
    EXPECT_EQ(b().entries[0].name, "..");
    // Compared byte by byte, d0, d1, d10 and so on come before d9, which ends up last of the
    // directories at index 50.
    EXPECT_EQ(b().entries[50].name, "d9") << "the directories, sorted, then the files";
    EXPECT_EQ(b().entries[51].name, "t100000.uef") << "names compare character by character: 1 before 9";
    EXPECT_EQ(b().entries[52].name, "t97001.uef");
    EXPECT_EQ(b().entries.back().name, "t99999.uef");
    // The far-too-large start is only clamped when the list is drawn.
    b().firstVisible = 1000000;
    List().handler(menu(), GuiMessage::Draw, 0, 0, List());
    // 3051 - 15 = 3036 is the first row that still fills the page.
    EXPECT_EQ(b().firstVisible, 3051 - 15);
    // Row 14 after clamping is 3036 + 14 = 3050, the last entry.
    List().handler(menu(), GuiMessage::Click, 10, kListTop + 14 * kRow, List());
    EXPECT_EQ(b().nameText, b().entries.back().name);
}

// Entries are ".." at 0, "inner" at 1 and the 20 files at 2 to 21. Trace: End goes to 21 with the
// view at 22 - 15 = 7. PageUp goes to 21 - 15 = 6, "date", and the view moves to 6. PageDown from
// 0 goes to 15, "melon", with the view at 15 - 14 = 1.
TEST_F(Browser, KeysMoveTheSelectionThroughTheListAndKeepItInView) {
    fs::create_directories("keys/inner");
    for (const char* name : {"apple", "avocado", "banana", "cherry", "date", "elder", "fig", "grape", "guava", "kiwi",
                             "lemon", "lime", "mango", "melon", "nectarine", "olive", "peach", "pear", "plum", "quince"})
        Touch(std::string("keys/") + name + ".uef");
    b().currentDirectory = "/" + root + "/keys/";
    Open();
    ASSERT_EQ(b().entries.size(), 22u) << ".., inner and 20 files";
    // A key arrives as a KeyDown message, with its code in the first argument.
    auto key = [&](std::uint8_t code) { return List().handler(menu(), GuiMessage::KeyDown, code, 0, List()); };
    auto selected = [&] { return b().selection ? b().entries[*b().selection].name : std::string("<none>"); };
    const struct {
        std::uint8_t code;
        const char* selected;
        int firstVisible;
    } steps[] = {
        {kPcDown, "..", 0},             // from nothing, the first entry
        {kPcDown, "inner", 0},
        {kPcEnd, "quince.uef", 7},      // the last, with the page ending on it
        {kPcPageUp, "date.uef", 6},     // 15 rows up, and the list follows
        {kPcHome, "..", 0},
        {kPcPageDown, "melon.uef", 1},  // 15 rows down: one past the first page
        {kPcDown, "nectarine.uef", 2},
        {kPcUp, "melon.uef", 2},        // in view: the list stays
        {0x30, "banana.uef", 2},        // B: the next name starting with b
        {0x1E, "apple.uef", 2},         // A, from banana: round the end of the list
        {0x1E, "avocado.uef", 2},
        {0x22, "grape.uef", 2},         // G
        {0x22, "guava.uef", 2},
        {0x22, "grape.uef", 2},         // and round again
        {0x2D, "grape.uef", 2},         // X: no name starts with it
        {kPcPageDown, "quince.uef", 7}, // past the end: the last
        {kPcDown, "quince.uef", 7},
    };
    // Letter keys search from just after the current selection and wrap past the end; a letter no
    // name starts with leaves the selection where it was.
    for (const auto& step : steps) {
        key(step.code);
        EXPECT_EQ(selected(), step.selected) << "after key " << int(step.code);
        EXPECT_EQ(b().firstVisible, step.firstVisible) << "after key " << int(step.code);
    }
    // The touched files are not UEFs, so the inspection reports them as unsuitable.
    EXPECT_EQ(b().nameText, "quince.uef") << "a file the keys reach is inspected, as a click would";
    EXPECT_EQ(b().messageLine1, "Appears not to be a suitable");

    // Return on a directory enters it; on ".." goes up.
    key(kPcHome);
    key(kPcDown);
    EXPECT_EQ(key(kPcReturn), GuiResult::Redraw);
    EXPECT_EQ(b().currentDirectory, "/" + root + "/keys/inner/");
    // "inner" holds only "..", so Down selects it and Return goes back up.
    key(kPcDown);
    key(kPcReturn);
    EXPECT_EQ(b().currentDirectory, "/" + root + "/keys/");
}

TEST_F(Browser, ReturnOnAFileLoadsItAndGoesBackToTheElectron) {
    fs::create_directory("media");
    WriteUef("media/game.uef", {0x0100});
    b().currentDirectory = "/" + root + "/media/";
    // Only inserted, at once: started, the tape would go in as the next frame starts.
    t.emu.UseOptionForRun(OptionIndex(kStartSoftwareOption), 0);
    Open();
    // End selects game.uef, the last entry, listed after "..".
    List().handler(menu(), GuiMessage::KeyDown, kPcEnd, 0, List());
    List().handler(menu(), GuiMessage::KeyDown, kPcReturn, 0, List());
    EXPECT_TRUE(t.emu.tape.HasTape());
    EXPECT_TRUE(menu().leaveRequested);
    EXPECT_EQ(menu().guiLayers[0], menu().aboutPanel.data());
}

// 24 files and ".." make 25 entries, so the view can start no later than 25 - 15 = 10.
TEST_F(Browser, TheWheelScrollsThreeRowsAtATimeWithinTheList) {
    fs::create_directory("many");
    for (int i = 0; i < 24; ++i) Touch("many/f" + std::to_string(10 + i) + ".uef");
    b().currentDirectory = "/" + root + "/many/";
    Open();
    ASSERT_EQ(b().entries.size(), 25u);
    // Each pair is a number of notches and the firstVisible expected after the draw. Down: 3, 6,
    // 9, then 12 clamped to 10. Up: 7, 4, 1, then -2 clamped to 0.
    const int steps[][2] = {{1, 3}, {1, 6}, {1, 9}, {1, 10}, {-1, 7}, {-1, 4}, {-1, 1}, {-1, 0}};
    for (const auto& [notches, expected] : steps) {
        EXPECT_EQ(List().handler(menu(), GuiMessage::Wheel, notches, 0, List()), GuiResult::Redraw);
        List().handler(menu(), GuiMessage::Draw, 0, 0, List());
        EXPECT_EQ(b().firstVisible, expected) << "a notch " << (notches > 0 ? "down" : "up");
    }
    // Scrolling leaves the selection empty.
    EXPECT_FALSE(b().selection.has_value()) << "the wheel scrolls; it selects nothing";
}

// Names starting with "." are hidden until the box is ticked; ".." is listed either way.
TEST_F(Browser, HiddenNamesAreListedOnlyWhileShowHiddenIsTicked) {
    fs::create_directories("home/.config");
    fs::create_directories("home/games");
    Touch("home/.secret.uef");
    Touch("home/visible.uef");
    b().currentDirectory = "/" + root + "/home/";
    Open();
    // ".config" and ".secret.uef" are left out while the box is unticked.
    EXPECT_EQ(Names(b().entries), (std::vector<std::string>{"../", "games/", "visible.uef"}));
    Widget* tick = FindCaption(b().dialog.data(), "show hidden");
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(tick->handler, TickBox);
    t.emu.guiScreen.SetClip(0, 0, 640, 512);
    tick->handler(menu(), GuiMessage::Draw, 0, 0, *tick);
    EXPECT_EQ(GuiPixel(t.emu.guiScreen, tick->left + 5, tick->top + 5), 0) << "not ticked: black inside";

    // Clicking the tick box relists the directory at once, without reopening the dialog.
    EXPECT_EQ(tick->handler(menu(), GuiMessage::Click, tick->left + 5, tick->top + 5, *tick), GuiResult::Redraw);
    EXPECT_EQ(Names(b().entries), (std::vector<std::string>{"../", ".config/", "games/", ".secret.uef", "visible.uef"}));
    tick->handler(menu(), GuiMessage::Draw, 0, 0, *tick);
    EXPECT_EQ(GuiPixel(t.emu.guiScreen, tick->left + 5, tick->top + 5), kHostElectronFirst) << "ticked: white inside";

    // A second click unticks the box and hides the names again.
    tick->handler(menu(), GuiMessage::Click, tick->left + 5, tick->top + 5, *tick);
    EXPECT_EQ(Names(b().entries), (std::vector<std::string>{"../", "games/", "visible.uef"}));
}

}  // namespace
}  // namespace kestrove::test
