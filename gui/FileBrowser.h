#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Result.h"
#include "gui/Widget.h"

namespace kestrove {

// One name in the browser's list. `name` is what the list shows (a file's extension lowered);
// `diskName` is the name the file has on disk, which opening it needs on a case-sensitive file
// system.
struct DirEntry {
    std::string name;
    std::string diskName;
    bool directory = false;  // a directory or a root
};

// The Load UEF dialog's state for the whole run: the directory shown, its sorted contents, the
// scroll position, and the file last clicked with what inspecting it found.
//
// Paths begin and end with "/". The root list is "/"; it offers the file system root, the
// user's home directory and the directory the program started in, each named by its absolute
// path. Entering a root gives "/" + its name + "/" ("///" for the file system root,
// "//home/u/" for /home/u), so dropping the one leading "/" (as UefFile::Open and the listing
// do) always leaves the real host path, and ".." at the top of a root leads back to the root
// list.
class FileBrowser {
public:
    static constexpr int kRowHeight = 25;
    // The rows the list shows at once, and the rows a notch of the mouse wheel scrolls.
    static constexpr int kListRows = 15;
    static constexpr int kWheelRows = 3;
    // A listing stops here: enough for any real directory, and a bound on memory.
    static constexpr std::size_t kMaxEntries = 100000;

    // What the chosen file is for: every medium a UEF holds (the Load UEF dialog), a drive of the
    // Plus 3, or a slot of the Plus 1.
    enum class Purpose : std::uint8_t { kMedia, kDisc0, kDisc1, kCartridge1, kCartridge2, kRomBank };

    FileBrowser();
    FileBrowser(const FileBrowser&) = delete;
    FileBrowser& operator=(const FileBrowser&) = delete;

    // The roots this host offers: "/", $HOME and the current directory, each once, absolute.
    static std::vector<std::string> HostRoots();

    // Current directory "/", no entries, no selection.
    void InitFileBrowser(std::vector<std::string> roots);
    void FreeFileBrowser();
    // Re-reads the current directory: top of the list, nothing selected, texts reset.
    void RefreshList();

    // The sorted contents of `path` (the root list when it is "/"): directories, and files
    // whose lowered extension is one of `extensions`; hidden names (starting with ".") only
    // while showHidden is on. A directory that cannot be read lists only "..".
    std::vector<DirEntry> ListDirectory(const std::string& path, const std::vector<std::string>& extensions) const;
    // The text after the name's last "."; lowers it in the name. Nothing when there is no ".".
    static std::optional<std::string> FileExtension(std::string& name);
    // Directories first; then names compared with A-Z folded to a-z, a prefix first.
    static bool EntryBefore(const DirEntry& a, const DirEntry& b);
    // The order an insertion sort in listing order gives: each entry goes just before the
    // first one that does not come before it.
    static void SortEntries(std::vector<DirEntry>& entries);

    // What a click on list row `k` (counted from the first entry) does; the FileList's Click:
    // a directory is entered, a file selected.
    GuiResult ClickEntry(MenuMode& menu, int k);
    // Selects entry `k` and brings it into view: a file is inspected and described, a directory
    // only marked.
    void SelectEntry(MenuMode& menu, std::size_t k);
    // Return on entry `k`: a directory is entered; a file is chosen, as Okay & Back does.
    GuiResult OpenEntry(MenuMode& menu, std::size_t k);
    // A key on the list: Up, Down, Page Up, Page Down, Home and End move the selection, Return
    // opens it, a letter or digit selects the next name that starts with it.
    GuiResult KeyOnList(MenuMode& menu, std::uint8_t code);
    // "Okay": hands the selected file to every medium it holds, then closes the dialog; a file
    // that cannot be loaded puts the reason on the menu's message line.
    Status LoadSelected(MenuMode& menu);
    // Shows the dialog for `purpose`: its title, and the files it lists (UEF files; with disc
    // image files for a drive; ROM images for a slot).
    void OpenFor(MenuMode& menu, Purpose purpose);
    // The lowered extensions listed for a purpose.
    static std::vector<std::string> ExtensionsFor(Purpose purpose);
    // The host path of a browser path: the path without its one leading "/".
    static std::string HostPath(const std::string& path);

    // The two message lines for a set of kinds found (kUefClassTape | kUefClassDisc |
    // kUefClassSnapshot), or for a file that is not a UEF at all.
    static std::pair<const char*, const char*> InspectionMessages(std::optional<int> kinds);

    bool IsRootTop(const std::string& path) const;

    std::vector<std::string> roots;
    std::string currentDirectory = "/";
    std::vector<DirEntry> entries;
    int firstVisible = 0;
    std::optional<std::size_t> selection;
    std::optional<std::string> selectedPath;
    int kindsFound = 0;
    std::string refusal;  // why the selected file could not be read, or empty
    std::string nameText = "<none>";
    std::string messageLine1;
    std::string messageLine2;
    int showHidden = 0;  // the "show hidden" tick box
    Purpose purpose = Purpose::kMedia;
    std::string title = "Load UEF";

    // The sideways bank a ROM image chosen for kRomBank goes into.
    int romBank = 15;
    // For a cartridge slot: the file chosen is the lower ROM of a cartridge of two 16 KB files,
    // beside the upper one already in the slot (the "lower ROM of a pair" tick box).
    int lowerRom = 0;

    // The LoadUefDialog table; its widgets point at the fields above. The cartridge slots' has the
    // lower ROM's tick box as well.
    WidgetTable dialog;
    WidgetTable cartridgeDialog;

private:
    // Hands the chosen file to what the dialog was opened for.
    Status UseFile(MenuMode& menu, const std::string& path);
};

// Widget type of the list of names.
GuiResult FileList(MenuMode& menu, GuiMessage message, int x, int y, Widget& widget);

// Menu command "Open UEF (tape or disk)...", and the dialog's two buttons.
void OpenLoadDialog(MenuMode& menu);
// Menu commands "Insert disc into drive 0/1..." and "Insert cartridge into slot 1/2...".
void OpenInsertDisc0(MenuMode& menu);
void OpenInsertDisc1(MenuMode& menu);
void OpenInsertCartridge1(MenuMode& menu);
void OpenInsertCartridge2(MenuMode& menu);
void LoadSelected(MenuMode& menu);
void LoadSelectedAndBack(MenuMode& menu);

}  // namespace kestrove
