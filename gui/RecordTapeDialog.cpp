// The dialog that names a new tape for the recorder.
#include "gui/RecordTapeDialog.h"

#include <filesystem>
#include <system_error>

#include "gui/MenuMode.h"

namespace kestrove {

namespace {

constexpr std::string_view kExtension = ".uef";

// True when the name ends in .uef in any case: A to Z are folded to lower case before each
// compare, so "Game.UEF" matches.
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
// any command; the empty row ends the table. The text entry points at d.name, so the dialog edits
// that member directly.
WidgetTable MakeRecordTapeDialog(RecordTapeDialog& d) {
    return {
        {0, 28, 640, 511, 0, Frame, {}, {}},
        {0, 37, 639, 62, kRampRed, CentredLabel, std::string_view("Record to New Tape"), {}},
        {0, 75, 319, 100, kRampText, Label, std::string_view("Name of the new tape :"), {}},
        {320, 75, 639, 100, RecordTapeDialog::kNameSize, TextEntry, &d.name, {}},
        {0, 112, 639, 137, kRampText, CentredLabel, std::string_view("made in the current directory, .uef added"), {}},
        {0, 150, 240, 181, kRampText, Button, std::string_view("Record"), Command{RecordToNewTape}},
        {},
    };
}

}  // namespace

RecordTapeDialog::RecordTapeDialog() : dialog(MakeRecordTapeDialog(*this)) {}

Result<std::string> RecordTapeDialog::FileNameFor(std::string_view typed) {
    if (typed.empty()) return Error{"Type a name for the new tape"};
    // ".." is refused anywhere in the name, so "a..b" fails too.
    if (typed.find('/') != std::string_view::npos || typed.find("..") != std::string_view::npos)
        return Error{"A new tape goes in the current directory: no '/' or '..' in its name"};
    std::string file(typed);
    // "game" becomes "game.uef"; "Game.UEF" is kept as typed.
    if (!EndsWithExtension(file)) file += kExtension;
    return file;
}

void RecordTapeDialog::Record(MenuMode& menu) {
    const Result<std::string> file = FileNameFor(name);
    if (!file) {
        menu.ShowMessage(file.reason());
        return;
    }
    // A new tape never replaces a file that is there already.
    std::error_code error;
    // symlink_status looks at a link itself, so even a dangling link counts as there. With the
    // error_code form, a failure other than not found gives file_type::none, which is also treated
    // as taken.
    if (std::filesystem::symlink_status(*file, error).type() != std::filesystem::file_type::not_found) {
        menu.ShowMessage("'" + *file + "' is there already: choose another name");
        return;
    }
    // The recorder is handed the file only after both checks pass; a refusal adds its reason after
    // the name.
    if (const Status started = menu.services().RecordTape(*file); !started) {
        menu.ShowMessage("Cannot record to '" + *file + "': " + started.reason());
        return;
    }
    // SAVE on the Electron is what writes the tape, so the message says so.
    menu.ShowMessage("Recording to '" + *file + "': SAVE writes to it");
}

void OpenRecordTapeDialog(MenuMode& menu) {
    menu.ClosePullDown();
    menu.recordTape.name.clear();
    menu.ShowDialog(menu.recordTape.dialog);
}

void RecordToNewTape(MenuMode& menu) { menu.recordTape.Record(menu); }

}  // namespace kestrove
