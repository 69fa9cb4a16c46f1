#pragma once

#include <string>

#include "core/Result.h"
#include "gui/Widget.h"

namespace kestrove {

// The dialogs that save the machine's state or a screen grab under a name the user types. Saves
// go in the current directory: a name is a file name there, never a path.
class SaveDialog {
public:
    enum class Kind { kState, kGrab };
    // The longest name the text entry takes.
    static constexpr int kMaxName = 64;

    explicit SaveDialog(Kind kind);
    SaveDialog(const SaveDialog&) = delete;
    SaveDialog& operator=(const SaveDialog&) = delete;

    // The file a typed name saves to: a state gets ".uef" added unless it ends so; a grab is a
    // PNG file when the name ends in ".png", else PCX, with ".pcx" added unless it ends so. A
    // name with "/" or ".." in it, or with characters other than printable ASCII, is refused
    // with the reason.
    static Result<std::string> FileFor(const std::string& typed, Kind kind);

    // Saves under the typed name and says what happened on the menu's message line. A file that
    // exists is replaced only when Save is pressed again for the same name. True when saved.
    bool Save(MenuMode& menu);

    Kind kind;
    std::string name;
    // A file that exists and that the next Save of the same name replaces.
    std::string replaceOffered;

    // The dialog's table; its text entry edits `name`.
    WidgetTable dialog;
};

// Menu commands "Save state..." and "Save screen grab...", and their dialogs' Save buttons.
void OpenSaveStateDialog(MenuMode& menu);
void OpenSaveGrabDialog(MenuMode& menu);
void SaveStateNamed(MenuMode& menu);
void SaveGrabNamed(MenuMode& menu);
// Every dialog's Cancel: the about panel again, nothing done.
void CancelDialog(MenuMode& menu);

}  // namespace kestrove
