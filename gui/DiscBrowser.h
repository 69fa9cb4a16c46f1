#pragma once

#include <string>
#include <vector>

#include "gui/Widget.h"
#include "media/DiscCatalogue.h"

namespace kestrove {

// The disc blocks dialog: the files on the disc in drive 0 or 1 with their load and execution
// addresses and lengths, as the filing system's catalogue gives them; buttons switch drives.
class DiscBrowser {
public:
    static constexpr int kRowHeight = 25;

    DiscBrowser();
    DiscBrowser(const DiscBrowser&) = delete;
    DiscBrowser& operator=(const DiscBrowser&) = delete;

    // Reads the catalogue of the disc in `drive`; the heading says what the disc is, or why
    // there is no list (no disc, a broken catalogue).
    void Refresh(MenuMode& menu, int drive);
    // The columns of a row: name, load, exec and length in hexadecimal as *INFO shows them;
    // a directory shows "DIR" in place of its addresses.
    static std::vector<std::string> RowTexts(const DiscCatalogueEntry& entry);

    int drive = 0;
    std::string heading;
    std::vector<DiscCatalogueEntry> entries;
    int firstVisible = 0;

    // The dialog's table; its widgets point at the fields above.
    WidgetTable dialog;
};

// Widget type of the list of files.
GuiResult DiscFileList(MenuMode& menu, GuiMessage message, int x, int y, Widget& widget);

// Menu command "Browse disc blocks...", and the dialog's buttons.
void OpenDiscBrowser(MenuMode& menu);
void BrowseDrive0(MenuMode& menu);
void BrowseDrive1(MenuMode& menu);

}  // namespace kestrove
