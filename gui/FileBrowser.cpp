// The Load UEF dialog: walks the host's roots and directories, lists directories and UEF files,
// says at once what a clicked file holds, and hands it to every medium it holds on Okay.
#include "gui/FileBrowser.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "gui/GuiScreen.h"
#include "gui/MenuMode.h"
#include "input/KeyTables.h"
#include "media/UefFile.h"

namespace kestrove {

namespace fs = std::filesystem;

namespace {

// The provisional name shown while no file is selected.
constexpr char kNoFile[] = "<none>";
constexpr char kParent[] = "..";
constexpr char kUefExtension[] = "uef";
constexpr char kCswExtension[] = "csw";  // a tape recorded as its signal
constexpr int kNameIndent = 2;  // names start this far into the list

// The dialog's list: under the scroll-up button, above the scroll-down button.
constexpr int kListTop = 87;
constexpr int kListBottom = 486;

// Folds only ASCII capitals; every other byte, including those above 127, is returned unchanged.
char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The "show hidden" tick box re-reads the directory with or without its hidden names.
void ShowHiddenChanged(MenuMode& menu) { menu.browser.RefreshList(); }

// Both tables end with an empty widget; the cartridge version pushes its lower-ROM tick box just
// before it. Widgets keep pointers to b's fields, so b must outlive the table.
WidgetTable MakeLoadUefDialog(FileBrowser& b, bool cartridge) {
    WidgetTable table = {
        {0, 28, 640, 511, 0, Frame, {}, {}},
        {322, 442, 639, 473, kRampText, Button, std::string_view("Okay"), Command{LoadSelected}},
        {322, 480, 639, 511, kRampText, Button, std::string_view("Okay & Back"), Command{LoadSelectedAndBack}},
        {0, 37, 639, 62, kRampRed, CentredLabel, static_cast<const std::string*>(&b.title), {}},
        {0, 62, 320, kListTop, kHostGuiGrey, ScrollUp, &b.firstVisible, {}},
        {0, kListBottom, 320, 511, kHostGuiGrey, ScrollDown, &b.firstVisible, {}},
        {0, kListTop, 320, kListBottom, 0, FileList, {}, {}},
        {321, 100, 639, 125, kRampText, CentredLabel, std::string_view("Provisionally selected :"), {}},
        {321, 125, 639, 150, kRampBlue, CentredLabel, static_cast<const std::string*>(&b.nameText), {}},
        {321, 175, 639, 200, kRampText, CentredLabel, static_cast<const std::string*>(&b.messageLine1), {}},
        {321, 200, 639, 225, kRampText, CentredLabel, static_cast<const std::string*>(&b.messageLine2), {}},
        {322, 400, 347, 425, 0, TickBox, std::string_view("show hidden"), Toggle{&b.showHidden, ShowHiddenChanged}},
    };
    if (cartridge)
        table.push_back({322, 360, 347, 385, 0, TickBox, std::string_view("the lower ROM of a pair"), Toggle{&b.lowerRom, nullptr}});
    table.push_back({});
    return table;
}

}  // namespace

// Both tables are built at construction. OpenFor shows cartridgeDialog for the two cartridge
// purposes and dialog for every other purpose.
FileBrowser::FileBrowser() : dialog(MakeLoadUefDialog(*this, false)), cartridgeDialog(MakeLoadUefDialog(*this, true)) {}

// The list starts with "/". HOME (only when it begins with '/') and the working directory are
// added after it, made absolute, normalised and stripped of trailing slashes, and each is skipped
// if already present. For example, HOME "/home/u/" with working directory "/home/u" gives {"/",
// "/home/u"}.
std::vector<std::string> FileBrowser::HostRoots() {
    std::vector<std::string> found{"/"};
    auto offer = [&found](const fs::path& path) {
        std::error_code error;
        const fs::path absolute = fs::absolute(path, error).lexically_normal();
        if (error || !absolute.is_absolute()) return;
        std::string name = absolute.string();
        // The root's name is its path without a trailing "/" (except "/" itself).
        while (name.size() > 1 && name.back() == '/') name.pop_back();
        if (std::find(found.begin(), found.end(), name) == found.end()) found.push_back(name);
    };
    if (const char* home = std::getenv("HOME"); home && *home == '/') offer(home);
    std::error_code error;
    const fs::path start = fs::current_path(error);
    if (!error) offer(start);
    return found;
}

// A currentDirectory of "/" means the root list, so the next RefreshList shows the roots rather
// than a host directory.
void FileBrowser::InitFileBrowser(std::vector<std::string> hostRoots) {
    roots = std::move(hostRoots);
    currentDirectory = "/";
    entries.clear();
    selection.reset();
    selectedPath.reset();
    firstVisible = 0;
    kindsFound = 0;
}

// The roots, purpose, title and tick boxes are left as they are.
void FileBrowser::FreeFileBrowser() {
    currentDirectory.clear();
    entries.clear();
    selection.reset();
    selectedPath.reset();
}

// Lists the current directory with the extensions of the current purpose. Because the listing
// changes, the selection, scroll position, path and side texts are all dropped.
void FileBrowser::RefreshList() {
    entries = ListDirectory(currentDirectory, ExtensionsFor(purpose));
    selection.reset();
    firstVisible = 0;
    selectedPath.reset();
    nameText = kNoFile;
    messageLine1.clear();
    messageLine2.clear();
}

// Folds the extension in the caller's string to lower case as well as returning it: "Game.UEF"
// becomes "Game.uef" and yields "uef". A name without a dot yields nothing, and "name." yields an
// empty extension.
std::optional<std::string> FileBrowser::FileExtension(std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    for (std::size_t i = dot + 1; i < name.size(); ++i) name[i] = Fold(name[i]);
    return name.substr(dot + 1);
}

// The strict order used by the sort: directories come first, then names are compared byte by byte
// with ASCII case ignored, and a name comes before any longer name it begins.
bool FileBrowser::EntryBefore(const DirEntry& a, const DirEntry& b) {
    if (a.directory != b.directory) return a.directory;
    // Bytes above 127 compare as unsigned values, after every ASCII character.
    const std::size_t common = std::min(a.name.size(), b.name.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto ca = static_cast<unsigned char>(Fold(a.name[i]));
        const auto cb = static_cast<unsigned char>(Fold(b.name[i]));
        if (ca != cb) return ca < cb;
    }
    return a.name.size() < b.name.size();
}

void FileBrowser::SortEntries(std::vector<DirEntry>& list) {
    // Inserting each entry just before the first that does not come before it puts equal
    // entries in reverse listing order; a stable sort of the reversed list gives the same order
    // without the insertion sort's cost on a large directory.
    std::reverse(list.begin(), list.end());
    std::stable_sort(list.begin(), list.end(), EntryBefore);
}

std::vector<DirEntry> FileBrowser::ListDirectory(const std::string& path, const std::vector<std::string>& extensions) const {
    std::vector<DirEntry> list;
    // Any one-character path is taken as the root list. Each root becomes a directory entry whose
    // name is its full path.
    if (path.size() == 1) {
        // The root list.
        for (const std::string& root : roots) list.push_back({root, root, true});
        SortEntries(list);
        return list;
    }

    // ".." is added before sorting. Since '.' is below every letter and digit, it stays ahead of
    // directories whose names start with one.
    list.push_back({kParent, kParent, true});
    std::error_code error;
    fs::directory_iterator it(HostPath(path), fs::directory_options::skip_permission_denied, error);
    // A directory that cannot be read lists only "..", so the user can always go back up.
    for (; !error && it != fs::directory_iterator() && list.size() <= kMaxEntries; it.increment(error)) {
        DirEntry entry;
        entry.diskName = it->path().filename().string();
        entry.name = entry.diskName;
        if (entry.name == "." || entry.name == kParent || entry.name.empty()) continue;
        if (entry.name[0] == '.' && !showHidden) continue;
        std::error_code statusError;
        // If the entry's type cannot be read, is_directory returns false, so the entry is treated
        // as a file and filtered by its extension.
        entry.directory = it->is_directory(statusError);
        if (!entry.directory) {
            // This folds entry.name; diskName keeps the spelling on disk, and files are opened by
            // that spelling.
            const std::optional<std::string> extension = FileExtension(entry.name);
            if (!extension || std::find(extensions.begin(), extensions.end(), *extension) == extensions.end()) continue;
        }
        list.push_back(std::move(entry));
    }
    SortEntries(list);
    return list;
}

// A root's top is written as "/" + root + "/", the form OpenEntry builds when a root is opened:
// root "/home/u" opens as "//home/u/", and root "/" opens as "///".
bool FileBrowser::IsRootTop(const std::string& path) const {
    return std::any_of(roots.begin(), roots.end(), [&path](const std::string& root) { return path == "/" + root + "/"; });
}

// With no result (a failed inspection), the "not suitable" lines are shown. Otherwise the
// ROM-image bit takes priority, and after it only the tape, disc and snapshot bits pick the
// message; when none of the three is set, the message is "no useful data".
std::pair<const char*, const char*> FileBrowser::InspectionMessages(std::optional<int> kinds) {
    if (!kinds) return {"Appears not to be a suitable", "UEF of any type"};
    if (*kinds & kMediaRomImage) return {"Appears to be a sideways", "ROM image"};
    switch (*kinds & (kUefClassTape | kUefClassDisc | kUefClassSnapshot)) {
        case kUefClassTape: return {"Appears to be a tape image", ""};
        case kUefClassDisc: return {"Appears to be a disc image", ""};
        case kUefClassTape | kUefClassDisc: return {"Appears to contain both", "disc and tape images"};
        case kUefClassSnapshot: return {"Appears to be a state snapshot", ""};
        case kUefClassSnapshot | kUefClassTape: return {"Appears to contain both", "a state snaphot & tape image"};
        case kUefClassSnapshot | kUefClassDisc: return {"Appears to contain both", "a state snaphot & disk image"};
        case kUefClassSnapshot | kUefClassDisc | kUefClassTape: return {"Appears to be a state snapshot,", "disk & tape image"};
        default: return {"Appears to contain no", "useful data"};
    }
}

// k is the row FileList works out from the click's y. A directory opens on a single click, while a
// file is only selected and described.
GuiResult FileBrowser::ClickEntry(MenuMode& menu, int k) {
    if (k < 0 || static_cast<std::size_t>(k) >= entries.size()) {
        // Below the last entry: nothing is selected; the texts and the selected path stay.
        selection.reset();
        return GuiResult::NoChange;
    }
    if (entries[static_cast<std::size_t>(k)].directory) return OpenEntry(menu, static_cast<std::size_t>(k));
    SelectEntry(menu, static_cast<std::size_t>(k));
    return GuiResult::Redraw;
}

void FileBrowser::SelectEntry(MenuMode& menu, std::size_t k) {
    if (k >= entries.size()) return;
    selection = k;
    // In view: the list keeps its first row unless the selection lies outside its page.
    const int row = static_cast<int>(k);
    if (row < firstVisible) firstVisible = row;
    if (row >= firstVisible + kListRows) firstVisible = row - kListRows + 1;

    const DirEntry& entry = entries[k];
    if (entry.directory) {
        selectedPath.reset();
        nameText = kNoFile;
        messageLine1.clear();
        messageLine2.clear();
        return;
    }
    // A file: say at once what it holds. It is opened under its name on disk.
    nameText = entry.name;
    selectedPath = currentDirectory + entry.diskName;
    // Cartridge purposes skip inspection: kindsFound and refusal are cleared, so stale values from
    // an earlier file do not remain.
    if (purpose == Purpose::kCartridge1 || purpose == Purpose::kCartridge2) {
        // A ROM image is checked as it goes into the slot.
        kindsFound = 0;
        refusal.clear();
        messageLine1 = "A cartridge image";
        messageLine2.clear();
        return;
    }
    // A failed inspection leaves kindsFound at 0 and keeps its reason in refusal. LoadSelected
    // reports that reason only for the Load UEF purpose.
    const Result<int> inspected = menu.services().InspectMedia(HostPath(*selectedPath));
    const std::optional<int> kinds = inspected ? std::optional<int>(*inspected) : std::nullopt;
    kindsFound = kinds.value_or(0);
    refusal = inspected ? std::string() : inspected.reason();
    const auto [line1, line2] = InspectionMessages(kinds);
    messageLine1 = line1;
    messageLine2 = line2;
}

// Opening a file selects it if needed and then loads it through LoadSelectedAndBack. Directory
// paths here always begin and end with '/'.
GuiResult FileBrowser::OpenEntry(MenuMode& menu, std::size_t k) {
    if (k >= entries.size()) return GuiResult::NoChange;
    const DirEntry entry = entries[k];
    if (!entry.directory) {
        if (selection != k || !selectedPath) SelectEntry(menu, k);
        LoadSelectedAndBack(menu);
        return GuiResult::Redraw;
    }
    if (entry.name == kParent) {
        // Up one level; from the top of a root, back to the root list.
        if (currentDirectory.size() <= 1 || IsRootTop(currentDirectory)) {
            currentDirectory = "/";
        } else {
            // For example, "//home/u/games/": the last non-slash is the 's' of "games", the '/'
            // before "games" is found, and the result is "//home/u/".
            const std::size_t end = currentDirectory.find_last_not_of('/');
            const std::size_t cut = end == std::string::npos ? std::string::npos : currentDirectory.rfind('/', end);
            currentDirectory = cut == std::string::npos ? "/" : currentDirectory.substr(0, cut + 1);
        }
    } else {
        // When entering from the root list, "/" is cleared and becomes "/" + "/home/u" + "/" =
        // "//home/u/", which HostPath maps back to "/home/u/". In any other directory, the
        // trailing '/' is dropped before "/name/" is added.
        if (currentDirectory == "/") currentDirectory.clear();
        else currentDirectory.pop_back();
        currentDirectory += "/" + entry.name + "/";
    }
    RefreshList();
    return GuiResult::Redraw;
}

GuiResult FileBrowser::KeyOnList(MenuMode& menu, std::uint8_t code) {
    const int n = static_cast<int>(entries.size());
    if (n == 0) return GuiResult::NoChange;
    // With nothing selected, current is -1. Up, Down, Page Up and a letter search then all start
    // from row 0.
    const int current = selection ? static_cast<int>(*selection) : -1;
    int target = current;
    switch (code) {
        case kPcUp: target = std::max(current - 1, 0); break;
        case kPcDown: target = std::min(current + 1, n - 1); break;
        case kPcPageUp: target = std::max(current - kListRows, 0); break;
        // When nothing is selected, Page Down counts from row 0, so it lands on row kListRows.
        case kPcPageDown: target = std::min(std::max(current, 0) + kListRows, n - 1); break;
        case kPcHome: target = 0; break;
        case kPcEnd: target = n - 1; break;
        case kPcReturn: return selection ? OpenEntry(menu, *selection) : GuiResult::NoChange;
        default: {
            // The next name after the selection that starts with the key's letter or digit,
            // around the end of the list.
            const char wanted = code < kCharacterKeyCount ? static_cast<char>(kKeyCharsPlain[code]) : 0;
            const bool letterOrDigit = (wanted >= 'a' && wanted <= 'z') || (wanted >= '0' && wanted <= '9');
            if (!letterOrDigit) return GuiResult::NoChange;
            for (int step = 1; step <= n; ++step) {
                // The search starts at current + 1 and wraps around the list. Its last step
                // reaches current itself, so when the selection is the only match, target is
                // unchanged and nothing happens.
                const int k = (current + step + n) % n;
                if (!entries[static_cast<std::size_t>(k)].name.empty() &&
                    Fold(entries[static_cast<std::size_t>(k)].name[0]) == wanted) {
                    target = k;
                    break;
                }
            }
            if (target == current) return GuiResult::NoChange;
        }
    }
    SelectEntry(menu, static_cast<std::size_t>(target));
    return GuiResult::Redraw;
}

// These are compared with extensions that FileExtension has already folded, so they must be lower
// case. "csw" appears only in the Load UEF list.
std::vector<std::string> FileBrowser::ExtensionsFor(Purpose purpose) {
    switch (purpose) {
        case Purpose::kDisc0:
        case Purpose::kDisc1: return {kUefExtension, "ssd", "dsd", "adf", "ads", "adm", "adl"};
        case Purpose::kCartridge1:
        case Purpose::kCartridge2:
        case Purpose::kRomBank: return {"rom", "bin"};
        case Purpose::kMedia: break;
    }
    return {kUefExtension, kCswExtension, "ssd", "dsd", "adf", "ads", "adm", "adl", "rom", "bin"};
}

// Disc, cartridge and ROM-bank purposes pass the path straight to their service. Load UEF passes
// the kinds found when the file was selected, and refuses a file in which none were found.
Status FileBrowser::UseFile(MenuMode& menu, const std::string& path) {
    MenuServices& services = menu.services();
    switch (purpose) {
        case Purpose::kDisc0: return services.InsertDisc(0, path);
        case Purpose::kDisc1: return services.InsertDisc(1, path);
        case Purpose::kCartridge1:
        case Purpose::kCartridge2: {
            const int slot = purpose == Purpose::kCartridge1 ? 1 : 2;
            // The lower-ROM tick box, present only in the cartridge dialog, chooses between adding
            // the lower ROM of a pair and inserting a whole cartridge.
            return lowerRom ? services.AddLowerRom(slot, path) : services.InsertCartridge(slot, path);
        }
        case Purpose::kRomBank: return services.LoadRomIntoBank(romBank, path);
        case Purpose::kMedia: break;
    }
    if (kindsFound == 0) return Error{"it holds no tape, disc or snapshot"};
    return services.LoadMedia(path, kindsFound);
}

void FileBrowser::OpenFor(MenuMode& menu, Purpose chosen) {
    // The titles are indexed by the purpose's numeric value, so their order must follow the values
    // of Purpose.
    static constexpr const char* kTitles[] = {"Load UEF", "Insert disc into drive 0", "Insert disc into drive 1",
                                              "Insert cartridge into slot 1", "Insert cartridge into slot 2",
                                              "Load ROM image into bank "};
    purpose = chosen;
    title = kTitles[static_cast<std::size_t>(chosen)];
    // For example, with romBank 5 the title reads "Load ROM image into bank 5".
    if (chosen == Purpose::kRomBank) title += std::to_string(romBank);
    const bool cartridge = chosen == Purpose::kCartridge1 || chosen == Purpose::kCartridge2;
    // The lower-ROM tick box starts clear each time the dialog is opened.
    lowerRom = 0;
    menu.ClosePullDown();
    menu.ShowDialog(cartridge ? cartridgeDialog : dialog);
    // The listing is built after the dialog is shown. It uses whatever directory was left last
    // time, filtered by the new purpose's extensions.
    RefreshList();
}

// A file is loaded only when there is both a selection and a selected path; selecting a directory
// clears the path, so nothing is loaded then. In every case the list is emptied, the about panel
// is shown, and the status is returned for LoadSelectedAndBack.
Status FileBrowser::LoadSelected(MenuMode& menu) {
    Status loaded = Ok();
    if (selection && selectedPath) {
        const std::string path = HostPath(*selectedPath);
        // For the Load UEF purpose, a file whose inspection failed is refused with that failure's
        // reason and is never handed on.
        if (!refusal.empty() && purpose == Purpose::kMedia) loaded = Error{refusal};
        else loaded = UseFile(menu, path);
        if (!loaded) menu.ShowMessage("Cannot open '" + path + "': " + loaded.reason());
    }
    entries.clear();
    selectedPath.reset();
    selection.reset();
    menu.ShowAboutPanel();
    return loaded;
}

// Strips one leading '/'. For example, "//home/u/a.uef" becomes "/home/u/a.uef", which is the host
// path.
std::string FileBrowser::HostPath(const std::string& path) {
    return !path.empty() && path[0] == '/' ? path.substr(1) : path;
}

GuiResult FileList(MenuMode& menu, GuiMessage message, int x, int y, Widget& w) {
    FileBrowser& b = menu.browser;
    // The clicked row is firstVisible plus (y - top) / kRowHeight; ClickEntry deselects when that
    // row lies past the last entry.
    if (message == GuiMessage::Click) return b.ClickEntry(menu, b.firstVisible + (y - w.top) / FileBrowser::kRowHeight);
    // A KeyDown message carries the key code in x.
    if (message == GuiMessage::KeyDown) return b.KeyOnList(menu, static_cast<std::uint8_t>(x));
    if (message == GuiMessage::Wheel) {
        // Limited when drawn, as the scroll buttons' changes are.
        b.firstVisible += x * FileBrowser::kWheelRows;
        return GuiResult::Redraw;
    }
    if (message != GuiMessage::Draw) return GuiResult::NoChange;

    GuiScreen& screen = menu.screen();
    screen.FillRect(w.left, w.top, w.right, w.bottom, w.param);
    // The scroll buttons move the first row without bound; it is limited here so the list
    // stops when its last full page is in view.
    const int n = static_cast<int>(b.entries.size());  // a listing holds at most kMaxEntries + 1
    const int rows = (w.bottom - w.top) / FileBrowser::kRowHeight;
    const int limit = std::max(n - rows, 0);
    b.firstVisible = std::clamp(b.firstVisible, 0, limit);
    int y0 = w.top;
    for (int i = b.firstVisible; i < n && y0 < w.bottom; ++i, y0 += FileBrowser::kRowHeight) {
        const DirEntry& entry = b.entries[static_cast<std::size_t>(i)];
        screen.SetClip(w.left, y0, w.right, std::min(y0 + FileBrowser::kRowHeight, w.bottom));
        // Directories are drawn in the text colour and files in blue.
        screen.DrawText(entry.name, w.left + kNameIndent, y0, entry.directory ? kRampText : kRampBlue);
        // The selected row, framed.
        if (b.selection == static_cast<std::size_t>(i))
            screen.DrawOutline({w.left, y0, w.right, y0 + FileBrowser::kRowHeight}, kHostGuiGrey);
    }
    return GuiResult::NoChange;
}

// Menu commands: each opens the same browser for a different purpose.
void OpenLoadDialog(MenuMode& menu) { menu.browser.OpenFor(menu, FileBrowser::Purpose::kMedia); }
void OpenInsertDisc0(MenuMode& menu) { menu.browser.OpenFor(menu, FileBrowser::Purpose::kDisc0); }
void OpenInsertDisc1(MenuMode& menu) { menu.browser.OpenFor(menu, FileBrowser::Purpose::kDisc1); }
void OpenInsertCartridge1(MenuMode& menu) { menu.browser.OpenFor(menu, FileBrowser::Purpose::kCartridge1); }
void OpenInsertCartridge2(MenuMode& menu) { menu.browser.OpenFor(menu, FileBrowser::Purpose::kCartridge2); }

// The status is dropped here because LoadSelected has already shown any failure as a message.
void LoadSelected(MenuMode& menu) { (void)menu.browser.LoadSelected(menu); }

void LoadSelectedAndBack(MenuMode& menu) {
    // A file that could not be loaded keeps the menu up, with the reason on show.
    if (menu.browser.LoadSelected(menu)) menu.leaveRequested = true;
}

}  // namespace kestrove
