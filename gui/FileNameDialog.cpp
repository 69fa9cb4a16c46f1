// The dialog that names a new blank disc or the printer's file.
#include "gui/FileNameDialog.h"

#include <filesystem>
#include <system_error>

#include "gui/MenuMode.h"
#include "media/DiscImage.h"

namespace kestrove {

namespace {

WidgetTable MakeFileNameDialog(FileNameDialog& d) {
    return {
        {0, 28, 640, 511, 0, Frame, {}, {}},
        {0, 37, 639, 62, kRampRed, CentredLabel, static_cast<const std::string*>(&d.title), {}},
        {0, 75, 319, 100, kRampText, Label, std::string_view("Name of the file :"), {}},
        {320, 75, 639, 100, FileNameDialog::kNameSize, TextEntry, &d.name, {}},
        {0, 112, 639, 137, kRampText, CentredLabel, static_cast<const std::string*>(&d.hint), {}},
        {0, 150, 240, 181, kRampText, Button, std::string_view("Okay"), Command{ActOnFileName}},
        {},
    };
}

}  // namespace

FileNameDialog::FileNameDialog() : dialog(MakeFileNameDialog(*this)) {}

Result<std::string> FileNameDialog::FileNameFor(Purpose purpose, std::string_view typed) {
    if (typed.empty()) return Error{"Type a name for the file"};
    if (typed.find('/') != std::string_view::npos || typed.find("..") != std::string_view::npos)
        return Error{"The file goes in the current directory: no '/' or '..' in its name"};
    if (purpose == Purpose::kBlankDisc) {
        const std::optional<DiscFormat> format = DiscFormatForName(typed);
        if (!format || *format == DiscFormat::kUef)
            return Error{"End the name with the kind of disc: .ssd .dsd (DFS), .adf .adm .adl (ADFS)"};
    }
    return std::string(typed);
}

void FileNameDialog::Act(MenuMode& menu) {
    const Result<std::string> file = FileNameFor(purpose, name);
    if (!file) {
        menu.ShowMessage(file.reason());
        return;
    }
    if (purpose == Purpose::kPrinter) {
        const Status opened = menu.services().OpenPrinterFile(*file);
        menu.ShowMessage(opened ? "Printing to '" + *file + "'" : "Cannot print to '" + *file + "': " + opened.reason());
        return;
    }
    // A blank disc never replaces a file that is there already.
    std::error_code error;
    if (std::filesystem::symlink_status(*file, error).type() != std::filesystem::file_type::not_found) {
        menu.ShowMessage("'" + *file + "' is there already: choose another name");
        return;
    }
    const Status made = menu.services().MakeBlankDisc(*file);
    menu.ShowMessage(made ? "Made the blank disc '" + *file + "'" : "Cannot make '" + *file + "': " + made.reason());
}

void FileNameDialog::OpenFor(MenuMode& menu, Purpose chosen) {
    purpose = chosen;
    name.clear();
    if (chosen == Purpose::kBlankDisc) {
        title = "New Blank Disc";
        hint = "in the current directory; .ssd .dsd .adf .adm or .adl";
    } else {
        title = "Print to File";
        hint = "in the current directory; what is printed is added to it";
    }
    menu.ClosePullDown();
    menu.ShowDialog(dialog);
}

void OpenBlankDiscDialog(MenuMode& menu) { menu.fileName.OpenFor(menu, FileNameDialog::Purpose::kBlankDisc); }
void OpenPrintToFileDialog(MenuMode& menu) { menu.fileName.OpenFor(menu, FileNameDialog::Purpose::kPrinter); }
void ActOnFileName(MenuMode& menu) { menu.fileName.Act(menu); }

}  // namespace kestrove
