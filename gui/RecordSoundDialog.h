#pragma once

#include <string>
#include <string_view>

#include "core/Result.h"
#include "gui/Widget.h"

namespace kestrove {

class MenuMode;

// The dialog that starts a sound recording: a name typed, a WAV file of that name written in the
// current directory when the recording stops or the program ends.
class RecordSoundDialog {
public:
    static constexpr int kNameSize = 64;  // 63 characters and the terminator

    RecordSoundDialog();
    RecordSoundDialog(const RecordSoundDialog&) = delete;
    RecordSoundDialog& operator=(const RecordSoundDialog&) = delete;

    // The file a typed name records to: the name, with ".wav" added unless it ends so. A name
    // that is empty or holds '/' or ".." (a recording goes in the current directory) is refused
    // with the reason.
    static Result<std::string> FileNameFor(std::string_view typed);
    // "Record": the recording starts, or the menu says why not.
    void Record(MenuMode& menu);

    std::string name;

    // The dialog's table; its text entry edits `name`.
    WidgetTable dialog;
};

// Menu commands "Record sound..." (and the dialog's button) and "Stop sound recording".
void OpenRecordSoundDialog(MenuMode& menu);
void RecordSound(MenuMode& menu);
void StopSoundRecording(MenuMode& menu);
bool IsRecordingSound(MenuMode& menu);  // the tick of "Stop sound recording"

}  // namespace kestrove
