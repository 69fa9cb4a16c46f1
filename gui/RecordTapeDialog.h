#pragma once

#include <string>
#include <string_view>

#include "core/Result.h"
#include "gui/Widget.h"

namespace kestrove {

// The dialog that starts a new tape for the recorder: a name typed, a file of that name made in
// the current directory when the Electron next saves to tape.
class RecordTapeDialog {
public:
    static constexpr int kNameSize = 64;  // 63 characters and the terminator

    RecordTapeDialog();
    RecordTapeDialog(const RecordTapeDialog&) = delete;
    RecordTapeDialog& operator=(const RecordTapeDialog&) = delete;

    // The file a typed name records to: the name, with ".uef" added unless it ends so. A name
    // that is empty or holds '/' or ".." (a tape goes in the current directory) is refused with
    // the reason.
    static Result<std::string> FileNameFor(std::string_view typed);
    // "Record": the recorder takes the file, or the message line says why not.
    void Record(MenuMode& menu);

    std::string name;

    // The dialog's table; its text entry edits `name`.
    WidgetTable dialog;
};

// Menu command "Record to new tape...", and the dialog's button.
void OpenRecordTapeDialog(MenuMode& menu);
void RecordToNewTape(MenuMode& menu);

}  // namespace kestrove
