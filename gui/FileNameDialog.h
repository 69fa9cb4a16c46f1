#pragma once

#include <string>
#include <string_view>

#include "core/Result.h"
#include "gui/Widget.h"

namespace kestrove {

// The dialog that names a file in the current directory for something new: a blank disc image
// ("New blank disc...") or the file the Plus 1's printer port adds to ("Print to file...").
class FileNameDialog {
public:
    enum class Purpose : std::uint8_t { kBlankDisc, kPrinter };
    static constexpr int kNameSize = 64;  // 63 characters and the terminator

    FileNameDialog();
    FileNameDialog(const FileNameDialog&) = delete;
    FileNameDialog& operator=(const FileNameDialog&) = delete;

    // The file a typed name stands for. A name that is empty or holds '/' or ".." (the file goes
    // in the current directory) is refused with the reason; so is a blank disc's name without the
    // extension of a disc image (.ssd .dsd .adf .adm .adl), which says what kind to make.
    static Result<std::string> FileNameFor(Purpose purpose, std::string_view typed);
    // The button: a blank disc is made (never over a file that is there), or the printer port
    // takes the file; the message line says what happened.
    void Act(MenuMode& menu);
    // Shows the dialog for `purpose`, its name empty.
    void OpenFor(MenuMode& menu, Purpose purpose);

    Purpose purpose = Purpose::kBlankDisc;
    std::string name;
    std::string title;
    std::string hint;

    // The dialog's table; its text entry edits `name`.
    WidgetTable dialog;
};

// Menu commands "New blank disc..." and "Print to file...", and the dialog's button.
void OpenBlankDiscDialog(MenuMode& menu);
void OpenPrintToFileDialog(MenuMode& menu);
void ActOnFileName(MenuMode& menu);

}  // namespace kestrove
