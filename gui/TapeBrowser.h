#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "gui/Widget.h"
#include "media/TapePlayer.h"

namespace kestrove {

// The tape blocks dialog: every block on the tape in the deck with its file name, block number,
// load and execution addresses and length, the block the tape is at marked, and a choice of
// where the tape plays from next.
class TapeBrowser {
public:
    static constexpr int kRowHeight = 25;

    TapeBrowser();
    TapeBrowser(const TapeBrowser&) = delete;
    TapeBrowser& operator=(const TapeBrowser&) = delete;

    // Reads the tape's blocks and where it is; the selection starts at the marked block.
    void Refresh(MenuMode& menu);
    // The block the tape is at or comes to next: the first whose data chunk is not before the
    // current chunk, or the first block once the tape has passed its last. Nothing without blocks.
    static std::optional<std::size_t> BlockAt(const std::vector<TapeBlock>& blocks, std::optional<std::size_t> chunk);
    // The columns of a row: name, block number, load, exec and length as *CAT shows them
    // (hexadecimal), or for a data chunk without a header its chunk length.
    static std::vector<std::string> RowTexts(const TapeBlock& block);

    // What a click on list row `k` (counted from the first block) does.
    GuiResult ClickRow(int k);
    // "Play from here": the tape plays from the selected block's lead-in on.
    void PlaySelected(MenuMode& menu);

    std::vector<TapeBlock> blocks;
    std::optional<std::size_t> marked;
    std::optional<std::size_t> selection;
    int firstVisible = 0;

    // The dialog's table; its widgets point at the fields above.
    WidgetTable dialog;
};

// Widget type of the list of blocks.
GuiResult TapeBlockList(MenuMode& menu, GuiMessage message, int x, int y, Widget& widget);

// Menu commands "Browse tape blocks..." and "Rewind tape", and the dialog's "Play from here".
void OpenTapeBrowser(MenuMode& menu);
void RewindTape(MenuMode& menu);
void PlayFromSelected(MenuMode& menu);

}  // namespace kestrove
