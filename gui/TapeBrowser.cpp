// The tape blocks dialog and the Tape menu's commands for the tape in the deck.
#include "gui/TapeBrowser.h"

#include <algorithm>
#include <cstdio>

#include "gui/GuiScreen.h"
#include "gui/MenuMode.h"

namespace kestrove {

namespace {

// The list, between its two scroll buttons, and its columns: the mark, then one column for each
// of RowTexts' texts.
constexpr int kListTop = 112;
constexpr int kListBottom = 412;  // twelve rows
constexpr int kMarkColumn = 4;
constexpr int kColumns[] = {24, 190, 250, 360, 470};
constexpr int kColumnHeadTop = 62;
constexpr int kColumnHeadBottom = 87;
constexpr char kMark[] = ">";

WidgetTable MakeTapeBlocksDialog(TapeBrowser& b) {
    return {
        {0, 28, 640, 511, 0, Frame, {}, {}},
        {0, 37, 639, 62, kRampRed, CentredLabel, std::string_view("Tape Blocks"), {}},
        {kColumns[0], kColumnHeadTop, kColumns[1], kColumnHeadBottom, kRampText, Label, std::string_view("File"), {}},
        {kColumns[1], kColumnHeadTop, kColumns[2], kColumnHeadBottom, kRampText, Label, std::string_view("Block"), {}},
        {kColumns[2], kColumnHeadTop, kColumns[3], kColumnHeadBottom, kRampText, Label, std::string_view("Load"), {}},
        {kColumns[3], kColumnHeadTop, kColumns[4], kColumnHeadBottom, kRampText, Label, std::string_view("Exec"), {}},
        {kColumns[4], kColumnHeadTop, 639, kColumnHeadBottom, kRampText, Label, std::string_view("Length"), {}},
        {160, kColumnHeadBottom, 480, kListTop - 2, kHostGuiGrey, ScrollUp, &b.firstVisible, {}},
        {0, kListTop, 639, kListBottom, 0, TapeBlockList, {}, {}},
        {160, kListBottom + 2, 480, kListBottom + 25, kHostGuiGrey, ScrollDown, &b.firstVisible, {}},
        {0, 445, 318, 476, kRampText, Button, std::string_view("Play from here"), Command{PlayFromSelected}},
        {322, 445, 639, 476, kRampText, Button, std::string_view("Rewind tape"), Command{RewindTape}},
        {},
    };
}

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

}  // namespace

TapeBrowser::TapeBrowser() : dialog(MakeTapeBlocksDialog(*this)) {}

std::optional<std::size_t> TapeBrowser::BlockAt(const std::vector<TapeBlock>& list, std::optional<std::size_t> chunk) {
    if (list.empty() || !chunk) return std::nullopt;
    const auto at = std::find_if(list.begin(), list.end(), [&chunk](const TapeBlock& b) { return b.chunk >= *chunk; });
    // Past the last block the tape comes round to the first.
    return at == list.end() ? 0 : static_cast<std::size_t>(at - list.begin());
}

std::vector<std::string> TapeBrowser::RowTexts(const TapeBlock& block) {
    if (!block.catalogued) return {"(data)", "", "", "", Hex(block.chunkLength, 4)};
    return {block.name, Hex(block.number, 2), Hex(block.load, 8), Hex(block.exec, 8), Hex(block.length, 4)};
}

void TapeBrowser::Refresh(MenuMode& menu) {
    blocks = menu.services().TapeBlocks();
    marked = BlockAt(blocks, menu.services().TapePosition());
    selection = marked;
    // The marked block shows near the top of the list.
    firstVisible = marked ? static_cast<int>(*marked) - 2 : 0;
}

GuiResult TapeBrowser::ClickRow(int k) {
    if (k < 0 || static_cast<std::size_t>(k) >= blocks.size()) return GuiResult::NoChange;
    selection = static_cast<std::size_t>(k);
    return GuiResult::Redraw;
}

void TapeBrowser::PlaySelected(MenuMode& menu) {
    if (!selection || *selection >= blocks.size()) {
        menu.ShowMessage(blocks.empty() ? "There is no tape in the deck" : "Choose a block to play from");
        return;
    }
    const TapeBlock& block = blocks[*selection];
    menu.services().PlayTapeFrom(block.lead);
    const std::vector<std::string> texts = RowTexts(block);
    // The message is made before Refresh replaces the list the block is in.
    const std::string message = "The tape plays from " + (block.catalogued ? texts[0] + " block " + texts[1] : "that block") + " next";
    Refresh(menu);
    menu.ShowMessage(message);
}

GuiResult TapeBlockList(MenuMode& menu, GuiMessage message, int, int y, Widget& w) {
    TapeBrowser& b = menu.tapeBrowser;
    if (message == GuiMessage::Click) return b.ClickRow(b.firstVisible + (y - w.top) / TapeBrowser::kRowHeight);
    if (message != GuiMessage::Draw) return GuiResult::NoChange;

    GuiScreen& screen = menu.screen();
    screen.FillRect(w.left, w.top, w.right, w.bottom, w.param);
    if (b.blocks.empty()) {
        SetClipTo(screen, w);
        DrawCentred(screen, w, "No tape blocks", w.top, kRampText);
        return GuiResult::NoChange;
    }
    // The scroll buttons move the first row without bound; it is held here so the list stops
    // when its last full page is in view.
    const int n = static_cast<int>(b.blocks.size());  // at most kMaxTapeBlocks
    const int rows = (w.bottom - w.top) / TapeBrowser::kRowHeight;
    b.firstVisible = std::clamp(b.firstVisible, 0, std::max(n - rows, 0));
    int y0 = w.top;
    for (int i = b.firstVisible; i < n && y0 < w.bottom; ++i, y0 += TapeBrowser::kRowHeight) {
        const std::size_t index = static_cast<std::size_t>(i);
        const int bottom = std::min(y0 + TapeBrowser::kRowHeight, w.bottom);
        // The chosen block in red; the others blue, and grey-white when no header names them.
        const int ramp = b.selection == index ? kRampRed : b.blocks[index].catalogued ? kRampBlue : kRampText;
        if (b.marked == index) {
            screen.SetClip(w.left, y0, kColumns[0], bottom);
            screen.DrawText(kMark, w.left + kMarkColumn, y0, kRampText);
        }
        const std::vector<std::string> texts = TapeBrowser::RowTexts(b.blocks[index]);
        for (std::size_t column = 0; column < texts.size(); ++column) {
            const int right = column + 1 < std::size(kColumns) ? kColumns[column + 1] : w.right;
            screen.SetClip(kColumns[column], y0, right, bottom);
            screen.DrawText(texts[column], kColumns[column], y0, ramp);
        }
    }
    return GuiResult::NoChange;
}

void OpenTapeBrowser(MenuMode& menu) {
    menu.ClosePullDown();
    menu.tapeBrowser.Refresh(menu);
    menu.ShowDialog(menu.tapeBrowser.dialog);
}

void RewindTape(MenuMode& menu) {
    menu.ClosePullDown();
    menu.services().RewindTape();
    menu.tapeBrowser.Refresh(menu);
    menu.ShowMessage(menu.tapeBrowser.blocks.empty() && !menu.services().TapePosition() ? "There is no tape in the deck"
                                                                                     : "Tape rewound");
}

void PlayFromSelected(MenuMode& menu) { menu.tapeBrowser.PlaySelected(menu); }

}  // namespace kestrove
