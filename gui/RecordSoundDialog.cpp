// The dialog that names a sound recording.
#include "gui/RecordSoundDialog.h"

#include "gui/MenuMode.h"

namespace kestrove {

namespace {

constexpr std::string_view kExtension = ".wav";

// True when the name ends in .wav in any case: A to Z are folded to lower case before each
// compare, so "Tune.WAV" matches.
bool EndsWithExtension(std::string_view name) {
    if (name.size() < kExtension.size()) return false;
    const std::string_view end = name.substr(name.size() - kExtension.size());
    for (std::size_t i = 0; i < end.size(); ++i) {
        const char c = end[i] >= 'A' && end[i] <= 'Z' ? static_cast<char>(end[i] - 'A' + 'a') : end[i];
        if (c != kExtension[i]) return false;
    }
    return true;
}

// Each row gives left, top, right, bottom, a colour or size, its handler, its text or target, and
// any command; the empty row ends the table. The text entry keeps a pointer to d.name, which
// copying, deleted in the header, cannot leave aimed at another object.
WidgetTable MakeRecordSoundDialog(RecordSoundDialog& d) {
    return {
        {0, 28, 640, 511, 0, Frame, {}, {}},
        {0, 37, 639, 62, kRampRed, CentredLabel, std::string_view("Record Sound"), {}},
        {0, 75, 319, 100, kRampText, Label, std::string_view("Name of the recording :"), {}},
        {320, 75, 639, 100, RecordSoundDialog::kNameSize, TextEntry, &d.name, {}},
        {0, 112, 639, 137, kRampText, CentredLabel, std::string_view("made in the current directory, .wav added"), {}},
        {0, 150, 240, 181, kRampText, Button, std::string_view("Record"), Command{RecordSound}},
        {},
    };
}

}  // namespace

RecordSoundDialog::RecordSoundDialog() : dialog(MakeRecordSoundDialog(*this)) {}

Result<std::string> RecordSoundDialog::FileNameFor(std::string_view typed) {
    if (typed.empty()) return Error{"Type a name for the recording"};
    // ".." is refused anywhere in the name, so "a..b" fails as well as a step to the parent.
    if (typed.find('/') != std::string_view::npos || typed.find("..") != std::string_view::npos)
        return Error{"A recording goes in the current directory: no '/' or '..' in its name"};
    std::string file(typed);
    // "tune" becomes "tune.wav"; "Tune.WAV" is kept as typed.
    if (!EndsWithExtension(file)) file += kExtension;
    return file;
}

void RecordSoundDialog::Record(MenuMode& menu) {
    // A refused name puts its reason on the message line, and nothing is started.
    const Result<std::string> file = FileNameFor(name);
    if (!file) {
        menu.ShowMessage(file.reason());
        return;
    }
    // Only the services start the recording; when they refuse, their reason follows the file name
    // and no success message is shown.
    if (const Status started = menu.services().RecordSound(*file); !started) {
        menu.ShowMessage("Cannot record to '" + *file + "': " + started.reason());
        return;
    }
    // The file is written only when the recording stops, which the message tells the user.
    menu.ShowMessage("Recording the sound to '" + *file + "': written when it stops");
}

void OpenRecordSoundDialog(MenuMode& menu) {
    menu.ClosePullDown();
    menu.recordSound.name.clear();
    menu.ShowDialog(menu.recordSound.dialog);
}

void RecordSound(MenuMode& menu) { menu.recordSound.Record(menu); }

void StopSoundRecording(MenuMode& menu) {
    // With no recording running, the command does nothing and shows no message.
    if (!menu.services().RecordingSound()) return;
    if (const Status stopped = menu.services().StopSoundRecording(); !stopped)
        menu.ShowMessage("Cannot write the sound recording: " + stopped.reason());
}

// The menu ticks "Stop sound recording" from this, so the tick follows the services' state.
bool IsRecordingSound(MenuMode& menu) { return menu.services().RecordingSound(); }

}  // namespace kestrove
