#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/Result.h"
#include "gui/Widget.h"

namespace kestrove {

class MenuMode;

// The dialog that names a new file in the current directory: a blank disc image ("New blank
// disc..."), the file the Plus 1's printer port adds to ("Print to file..."), a new tape for the
// recorder ("Record to new tape...") or a WAV file of the sound ("Record sound..."). One table
// serves all four; the purpose chosen gives its texts, the extension added, whether a file that
// is there already is refused, and what the button does.
class FileNameDialog {
public:
    enum class Purpose : std::uint8_t { kBlankDisc, kPrinter, kNewTape, kSoundRecording };
    static constexpr int kNameSize = 64;  // 63 characters and the terminator

    FileNameDialog();
    FileNameDialog(const FileNameDialog&) = delete;
    FileNameDialog& operator=(const FileNameDialog&) = delete;

    // The file a typed name stands for. A name that is empty or holds '/' or ".." (the file goes
    // in the current directory) is refused with the reason; so is a blank disc's name without the
    // extension of a disc image (.ssd .dsd .adf .adm .adl), which says what kind to make. A new
    // tape gets ".uef" and a sound recording ".wav" added unless the name ends so.
    static Result<std::string> FileNameFor(Purpose purpose, std::string_view typed);
    // The button: a blank disc or a new tape is refused over a file that is there; otherwise the
    // disc is made, the printer port or the recorder takes the file, or the sound recording
    // starts. The message line says what happened.
    void Act(MenuMode& menu);
    // Shows the dialog for `purpose`, its name empty.
    void OpenFor(MenuMode& menu, Purpose purpose);

    Purpose purpose = Purpose::kBlankDisc;
    std::string name;
    std::string title;
    std::string prompt;
    std::string hint;
    std::string button;

    // The dialog's table; its text entry edits `name`.
    WidgetTable dialog;
};

// Menu commands "New blank disc...", "Print to file...", "Record to new tape..." and "Record
// sound...", and the dialog's button.
void OpenBlankDiscDialog(MenuMode& menu);
void OpenPrintToFileDialog(MenuMode& menu);
void OpenRecordTapeDialog(MenuMode& menu);
void OpenRecordSoundDialog(MenuMode& menu);
void ActOnFileName(MenuMode& menu);

// Menu command "Stop sound recording", and its tick.
void StopSoundRecording(MenuMode& menu);
bool IsRecordingSound(MenuMode& menu);

}  // namespace kestrove
