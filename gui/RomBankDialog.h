#pragma once

#include <string>

#include "gui/Widget.h"

namespace kestrove {

// The sideways banks dialog: the sixteen banks, each with what holds it, one chosen, and either
// "Choose ROM image..." (the file browser on ROM images, for that bank) or "Remove ROM".
class RomBankDialog {
public:
    enum class Kind : int { kLoad, kRemove };

    // Lays the dialog out for `kind` with what holds each bank now; the chosen bank stays.
    void Open(MenuMode& menu, Kind kind);

    Kind kind = Kind::kLoad;
    int bank = 15;  // the bank chosen
    WidgetTable dialog;
};

// Menu commands "Load ROM image into bank..." and "Remove ROM from bank...", and the dialog's
// buttons.
void OpenLoadRomDialog(MenuMode& menu);
void OpenRemoveRomDialog(MenuMode& menu);
void ChooseRomImage(MenuMode& menu);
void RemoveChosenRom(MenuMode& menu);

}  // namespace kestrove
