// The dialog that names a new file: a blank disc, the printer's file, a new tape or a sound
// recording.
#include "gui/FileNameDialog.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <system_error>

#include "gui/MenuMode.h"
#include "media/DiscImage.h"

namespace kestrove {

namespace {

using Purpose = FileNameDialog::Purpose;

// What one purpose puts on the screen and does with the file named.
struct PurposeRow {
    // The first four texts are copied by OpenFor into the dialog's strings, which its widgets
    // point at; the two refusals are what FileNameFor hands back as the reason.
    std::string_view title;
    std::string_view prompt;
    std::string_view hint;
    std::string_view button;
    std::string_view emptyRefused;  // the reason an empty name is refused
    std::string_view placeRefused;  // the reason a name with '/' or ".." is refused
    std::string_view extension;     // added unless the name ends so; empty: nothing added
    bool refusesExisting;           // never made over a file that is there already
    // Hands the file to the machine; the message for the message line.
    std::string (*act)(MenuServices& services, const std::string& file);
};

// Each act function returns the message line's text either way: the file's name, and on failure
// the reason the services gave.
std::string MakeBlankDisc(MenuServices& services, const std::string& file) {
    const Status made = services.MakeBlankDisc(file);
    return made ? "Made the blank disc '" + file + "'" : "Cannot make '" + file + "': " + made.reason();
}

std::string OpenPrinterFile(MenuServices& services, const std::string& file) {
    const Status opened = services.OpenPrinterFile(file);
    return opened ? "Printing to '" + file + "'" : "Cannot print to '" + file + "': " + opened.reason();
}

std::string RecordTape(MenuServices& services, const std::string& file) {
    const Status started = services.RecordTape(file);
    return started ? "Recording to '" + file + "': SAVE writes to it"
                   : "Cannot record to '" + file + "': " + started.reason();
}

std::string RecordSound(MenuServices& services, const std::string& file) {
    const Status started = services.RecordSound(file);
    return started ? "Recording the sound to '" + file + "': written when it stops"
                   : "Cannot record to '" + file + "': " + started.reason();
}

// One row per purpose, in the order of FileNameDialog::Purpose.
constexpr PurposeRow kPurposeRows[] = {
    {"New Blank Disc", "Name of the file :", "in the current directory; .ssd .dsd .adf .adm or .adl", "Okay",
     "Type a name for the file", "The file goes in the current directory: no '/' or '..' in its name", "", true,
     MakeBlankDisc},
    {"Print to File", "Name of the file :", "in the current directory; what is printed is added to it", "Okay",
     "Type a name for the file", "The file goes in the current directory: no '/' or '..' in its name", "", false,
     OpenPrinterFile},
    {"Record to New Tape", "Name of the new tape :", "made in the current directory, .uef added", "Record",
     "Type a name for the new tape", "A new tape goes in the current directory: no '/' or '..' in its name", ".uef",
     true, RecordTape},
    {"Record Sound", "Name of the recording :", "made in the current directory, .wav added", "Record",
     "Type a name for the recording", "A recording goes in the current directory: no '/' or '..' in its name",
     ".wav", false, RecordSound},
};

// Indexes by the enum's value, so kPurposeRows must keep the order kBlankDisc, kPrinter, kNewTape,
// kSoundRecording; the four rows cover the enum's four values.
const PurposeRow& RowFor(Purpose purpose) { return kPurposeRows[static_cast<std::size_t>(purpose)]; }

// True when `name` ends with `extension` (given in lower case), whatever the case of its letters.
bool EndsWithExtension(std::string_view name, std::string_view extension) {
    if (name.size() < extension.size()) return false;
    // Example: "Game.UEF" against ".uef" compares ".UEF" folded to ".uef" and matches, so nothing
    // is added; "game" compares "game" with ".uef", fails, and becomes "game.uef".
    const std::string_view end = name.substr(name.size() - extension.size());
    for (std::size_t i = 0; i < end.size(); ++i) {
        const char c = end[i] >= 'A' && end[i] <= 'Z' ? static_cast<char>(end[i] - 'A' + 'a') : end[i];
        if (c != extension[i]) return false;
    }
    return true;
}

// The widgets hold pointers to d's strings, so the table is only good while d stays where it is,
// and FileNameDialog cannot be copied. The text entry's fifth value is kNameSize where the other
// widgets have a colour ramp, the button runs ActOnFileName, and the empty widget ends the table.
WidgetTable MakeFileNameDialog(FileNameDialog& d) {
    return {
        {0, 28, 640, 511, 0, Frame, {}, {}},
        {0, 37, 639, 62, kRampRed, CentredLabel, static_cast<const std::string*>(&d.title), {}},
        {0, 75, 319, 100, kRampText, Label, static_cast<const std::string*>(&d.prompt), {}},
        {320, 75, 639, 100, FileNameDialog::kNameSize, TextEntry, &d.name, {}},
        {0, 112, 639, 137, kRampText, CentredLabel, static_cast<const std::string*>(&d.hint), {}},
        {0, 150, 240, 181, kRampText, Button, static_cast<const std::string*>(&d.button), Command{ActOnFileName}},
        {},
    };
}

}  // namespace

// The dialog is built in the initializer from *this, so its pointers refer to this object's own
// fields.
FileNameDialog::FileNameDialog() : dialog(MakeFileNameDialog(*this)) {}

Result<std::string> FileNameDialog::FileNameFor(Purpose purpose, std::string_view typed) {
    const PurposeRow& row = RowFor(purpose);
    // The checks go in this order: empty, then '/' or "..", then the kind of disc, and only then
    // is the extension added.
    if (typed.empty()) return Error{std::string(row.emptyRefused)};
    // Any ".." anywhere counts, so a name such as "a..b" is refused too.
    if (typed.find('/') != std::string_view::npos || typed.find("..") != std::string_view::npos)
        return Error{std::string(row.placeRefused)};
    // A blank disc's row adds no extension, so the typed name must already carry one;
    // DiscFormatForName finding no format, or the UEF format, refuses it.
    if (purpose == Purpose::kBlankDisc) {
        // The extension says what kind of disc to make.
        const std::optional<DiscFormat> format = DiscFormatForName(typed);
        if (!format || *format == DiscFormat::kUef)
            return Error{"End the name with the kind of disc: .ssd .dsd (DFS), .adf .adm .adl (ADFS)"};
    }
    std::string file(typed);
    // Example: "rec" for a sound recording becomes "rec.wav", while "Rec.WAV" is kept as typed.
    if (!EndsWithExtension(file, row.extension)) file += row.extension;
    return file;
}

// Checks the name, then whether the file is there when the purpose refuses that, and only then
// hands it to the services; each step that fails puts its reason on the message line and stops.
void FileNameDialog::Act(MenuMode& menu) {
    const PurposeRow& row = RowFor(purpose);
    const Result<std::string> file = FileNameFor(purpose, name);
    if (!file) {
        menu.ShowMessage(file.reason());
        return;
    }
    if (row.refusesExisting) {
        std::error_code error;
        // Any type but not_found refuses the name, including a status that could not be read;
        // symlink_status looks at a link itself, so a link to nothing counts as there, and the
        // error_code overload does not throw.
        if (std::filesystem::symlink_status(*file, error).type() != std::filesystem::file_type::not_found) {
            menu.ShowMessage("'" + *file + "' is there already: choose another name");
            return;
        }
    }
    // Whatever the services answer goes on the message line.
    menu.ShowMessage(row.act(menu.services(), *file));
}

// The row's texts are copied into this object's strings, which the widgets point at, and the name
// typed last time is cleared before the dialog is shown.
void FileNameDialog::OpenFor(MenuMode& menu, Purpose chosen) {
    const PurposeRow& row = RowFor(chosen);
    purpose = chosen;
    name.clear();
    title = row.title;
    prompt = row.prompt;
    hint = row.hint;
    button = row.button;
    menu.ClosePullDown();
    menu.ShowDialog(dialog);
}

// Each menu command opens the one dialog the menu holds as fileName, for its own purpose.
void OpenBlankDiscDialog(MenuMode& menu) { menu.fileName.OpenFor(menu, Purpose::kBlankDisc); }
void OpenPrintToFileDialog(MenuMode& menu) { menu.fileName.OpenFor(menu, Purpose::kPrinter); }
void OpenRecordTapeDialog(MenuMode& menu) { menu.fileName.OpenFor(menu, Purpose::kNewTape); }
void OpenRecordSoundDialog(MenuMode& menu) { menu.fileName.OpenFor(menu, Purpose::kSoundRecording); }
// The button's Command: Act on the menu's dialog.
void ActOnFileName(MenuMode& menu) { menu.fileName.Act(menu); }

// Does nothing when no recording runs; a stop that fails puts the reason on the message line,
// while a stop that works says nothing.
void StopSoundRecording(MenuMode& menu) {
    if (!menu.services().RecordingSound()) return;
    if (const Status stopped = menu.services().StopSoundRecording(); !stopped)
        menu.ShowMessage("Cannot write the sound recording: " + stopped.reason());
}

// The tick of "Stop sound recording": drawn while a recording runs.
bool IsRecordingSound(MenuMode& menu) { return menu.services().RecordingSound(); }

}  // namespace kestrove
