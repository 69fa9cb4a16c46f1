// The disc blocks dialog: the catalogue of the disc in a drive.
#include "gui/DiscBrowser.h"

#include <algorithm>
#include <cstdio>

#include "gui/GuiScreen.h"
#include "gui/MenuMode.h"

namespace kestrove {

namespace {

// The list's band in the dialog: 300 pixels, which at DiscBrowser::kRowHeight of 25 gives
// DiscFileList its row count.
constexpr int kListTop = 112;
constexpr int kListBottom = 412;  // twelve rows
// Left edges of the File, Load, Exec and Length columns. Each cell's clip ends at the next edge,
// and the last one ends at the list's right edge.
constexpr int kColumns[] = {8, 250, 360, 470};
constexpr int kColumnHeadTop = 62;
constexpr int kColumnHeadBottom = 87;

// The table ends with an empty widget. The heading label and both scroll buttons hold pointers
// into b, so b must outlive the table.
WidgetTable MakeDiscBlocksDialog(DiscBrowser& b) {
    return {
        {0, 28, 640, 511, 0, Frame, {}, {}},
        {0, 37, 639, 62, kRampRed, CentredLabel, static_cast<const std::string*>(&b.heading), {}},
        {kColumns[0], kColumnHeadTop, kColumns[1], kColumnHeadBottom, kRampText, Label, std::string_view("File"), {}},
        {kColumns[1], kColumnHeadTop, kColumns[2], kColumnHeadBottom, kRampText, Label, std::string_view("Load"), {}},
        {kColumns[2], kColumnHeadTop, kColumns[3], kColumnHeadBottom, kRampText, Label, std::string_view("Exec"), {}},
        {kColumns[3], kColumnHeadTop, 639, kColumnHeadBottom, kRampText, Label, std::string_view("Length"), {}},
        {160, kColumnHeadBottom, 480, kListTop - 2, kHostGuiGrey, ScrollUp, &b.firstVisible, {}},
        {0, kListTop, 639, kListBottom, 0, DiscFileList, {}, {}},
        {160, kListBottom + 2, 480, kListBottom + 25, kHostGuiGrey, ScrollDown, &b.firstVisible, {}},
        {0, 445, 318, 476, kRampText, Button, std::string_view("Drive 0"), Command{BrowseDrive0}},
        {322, 445, 639, 476, kRampText, Button, std::string_view("Drive 1"), Command{BrowseDrive1}},
        {},
    };
}

// Upper-case hexadecimal, zero-padded to at least `digits` places. For example, Hex(0x1900, 8)
// gives "00001900"; a value with more digits is not cut.
std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

}  // namespace

// The table is built over *this, so its pointers tie it to this object.
DiscBrowser::DiscBrowser() : dialog(MakeDiscBlocksDialog(*this)) {}

std::vector<std::string> DiscBrowser::RowTexts(const DiscCatalogueEntry& entry) {
    if (entry.directory) return {entry.name, "DIR", "", ""};
    return {entry.name, Hex(entry.load, 8), Hex(entry.exec, 8), Hex(entry.length, 6)};
}

// Each call empties the list and scrolls back to the top before reading. A drive with no disc, or
// a catalogue that cannot be read, leaves an empty list with only the heading to explain it.
void DiscBrowser::Refresh(MenuMode& menu, int chosen) {
    drive = chosen;
    entries.clear();
    firstVisible = 0;
    const std::string name = "Drive " + std::to_string(drive);
    if (!menu.services().HasDisc(drive)) {
        heading = name + ": no disc";
        return;
    }
    Result<DiscCatalogue> catalogue = menu.services().DiscCatalogueOf(drive);
    if (!catalogue) {
        // The failed read's reason goes into the heading after the drive name, as "Drive 1: "
        // followed by the reason.
        heading = name + ": " + catalogue.reason();
        return;
    }
    const bool adfs = catalogue->filingSystem == DiscCatalogue::FilingSystem::kAdfs;
    heading = name + (adfs ? ", ADFS: " : ", DFS: ") + catalogue->title;
    // The entries are moved out of the catalogue, which is not used again.
    entries = std::move(catalogue->entries);
}

// Only drawing is handled here; clicks, keys and wheel messages leave this list unchanged.
GuiResult DiscFileList(MenuMode& menu, GuiMessage message, int, int, Widget& w) {
    if (message != GuiMessage::Draw) return GuiResult::NoChange;
    DiscBrowser& b = menu.discBrowser;
    GuiScreen& screen = menu.screen();
    // The background takes the widget's param colour, which the table sets to 0.
    screen.FillRect(w.left, w.top, w.right, w.bottom, w.param);
    if (b.entries.empty()) {
        SetClipTo(screen, w);
        DrawCentred(screen, w, "No files", w.top, kRampText);
        return GuiResult::NoChange;
    }
    // The scroll buttons move the first row without bound; it is held here so the list stops
    // when its last full page is in view.
    const int n = static_cast<int>(std::min<std::size_t>(b.entries.size(), 1u << 20));
    // For the table's 112 to 412 band this is 300 / 25 = 12. With 20 entries, firstVisible is then
    // held to 0..8; with 12 or fewer entries it is held to 0.
    const int rows = (w.bottom - w.top) / DiscBrowser::kRowHeight;
    b.firstVisible = std::clamp(b.firstVisible, 0, std::max(n - rows, 0));
    int y0 = w.top;
    for (int i = b.firstVisible; i < n && y0 < w.bottom; ++i, y0 += DiscBrowser::kRowHeight) {
        const int bottom = std::min(y0 + DiscBrowser::kRowHeight, w.bottom);
        const std::vector<std::string> texts = DiscBrowser::RowTexts(b.entries[static_cast<std::size_t>(i)]);
        for (std::size_t column = 0; column < texts.size(); ++column) {
            // Columns 0 to 2 end where the next column begins, and the Length column ends at the
            // widget's right edge.
            const int right = column + 1 < std::size(kColumns) ? kColumns[column + 1] : w.right;
            // A glyph is cut only at the clip's right edge, so giving each cell its own clip stops
            // a long name at the Load column instead of drawing over it.
            screen.SetClip(kColumns[column], y0, right, bottom);
            screen.DrawText(texts[column], kColumns[column], y0, kRampBlue);
        }
    }
    return GuiResult::NoChange;
}

void OpenDiscBrowser(MenuMode& menu) {
    menu.ClosePullDown();
    // The drive with a disc in it; drive 0 when both or neither have one.
    const int drive = !menu.services().HasDisc(0) && menu.services().HasDisc(1) ? 1 : 0;
    menu.discBrowser.Refresh(menu, drive);
    menu.ShowDialog(menu.discBrowser.dialog);
}

// The dialog's Drive buttons re-read the chosen drive, which also resets the scroll position.
void BrowseDrive0(MenuMode& menu) { menu.discBrowser.Refresh(menu, 0); }
void BrowseDrive1(MenuMode& menu) { menu.discBrowser.Refresh(menu, 1); }

}  // namespace kestrove
