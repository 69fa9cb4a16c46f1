// The Save state and Save screen grab dialogs: a name typed in a text entry, saved in the
// current directory.
#include "gui/SaveDialog.h"

#include <filesystem>
#include <system_error>

#include "gui/MenuMode.h"
#include "video/ScreenGrab.h"

namespace kestrove {

namespace {

constexpr char kStateExtension[] = ".uef";
constexpr char kPcxExtension[] = ".pcx";

// Folds only the text's A to Z to lower case, so ending must already be lower case, as both
// extensions here are.
bool EndsWithFolded(const std::string& text, std::string_view ending) {
    if (text.size() < ending.size()) return false;
    for (std::size_t i = 0; i < ending.size(); ++i) {
        char c = text[text.size() - ending.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != ending[i]) return false;
    }
    return true;
}

WidgetTable MakeSaveDialog(SaveDialog& d) {
    // The layout depends on kind, so kind must be set before this runs. The constructor
    // initialises kind before dialog, in the header's declaration order.
    const bool state = d.kind == SaveDialog::Kind::kState;
    return {
        {0, 28, 640, 511, 0, Frame, {}, {}},
        {0, 37, 639, 62, kRampRed, CentredLabel, std::string_view(state ? "Save state" : "Save screen grab"), {}},
        {0, 100, 639, 125, kRampText, CentredLabel, std::string_view("Name :"), {}},
        {118, 135, 522, 166, kHostGuiGrey, Frame, {}, {}},
        {120, 137, 520, 164, 0, Frame, {}, {}},
        {120, 137, 520, 162, SaveDialog::kMaxName + 1, TextEntry, &d.name, {}},
        {0, 200, 639, 225, kRampText, CentredLabel,
         std::string_view(state ? "Saved in the current directory, with .uef added" : "Saved in the current directory as PCX,"),
         {}},
        {0, 225, 639, 250, kRampText, CentredLabel, std::string_view(state ? "" : "or as PNG when the name ends in .png"), {}},
        {322, 400, 639, 431, kRampText, Button, std::string_view("Save"), Command{state ? SaveStateNamed : SaveGrabNamed}},
        {0, 400, 317, 431, kRampText, Button, std::string_view("Cancel"), Command{CancelDialog}},
        {},
    };
}

void OpenSaveDialog(MenuMode& menu, SaveDialog& d) {
    menu.ClosePullDown();
    // Cleared on each opening, so an offer to replace from an earlier visit never carries over:
    // the first Save of an existing name warns again.
    d.replaceOffered.clear();
    menu.ShowDialog(d.dialog);
}

}  // namespace

SaveDialog::SaveDialog(Kind k) : kind(k), dialog(MakeSaveDialog(*this)) {}

Result<std::string> SaveDialog::FileFor(const std::string& typed, Kind kind) {
    if (typed.empty()) return Error{"type a name first"};
    if (typed.find('/') != std::string::npos || typed.find("..") != std::string::npos)
        return Error{"saves go in the current directory: a name cannot hold '/' or '..'"};
    for (const char c : typed)
        if (c < 0x20 || c > 0x7E) return Error{"a name is made of letters, digits and punctuation"};
    // "game" becomes "game.uef"; "Game.UEF" is kept as typed.
    if (kind == Kind::kState) return EndsWithFolded(typed, kStateExtension) ? typed : typed + kStateExtension;
    // A name IsPngName accepts, or one ending in .pcx in any case, is kept; "shot" becomes
    // "shot.pcx".
    return IsPngName(typed) || EndsWithFolded(typed, kPcxExtension) ? typed : typed + kPcxExtension;
}

bool SaveDialog::Save(MenuMode& menu) {
    const Result<std::string> file = FileFor(name, kind);
    if (!file) {
        menu.ShowMessage("Cannot save '" + name + "': " + file.reason());
        return false;
    }
    std::error_code error;
    // Any failure to look, other than not found, counts as the file existing, so it needs the
    // second Save.
    const bool exists = std::filesystem::symlink_status(*file, error).type() != std::filesystem::file_type::not_found;
    // The first Save of an existing file records it and stops. A second Save for the same file
    // passes here, and typing another existing name starts a new offer.
    if (exists && replaceOffered != *file) {
        replaceOffered = *file;
        menu.ShowMessage(*file + " exists: Save again to replace it");
        return false;
    }
    // Cleared before saving, so a later Save over an existing file warns again.
    replaceOffered.clear();

    const bool state = kind == Kind::kState;
    const Status saved = state ? menu.services().SaveState(*file) : menu.services().GrabScreen(*file);
    if (!saved) {
        menu.ShowMessage(std::string(state ? "Save failed: " : "Screen grab failed: ") + *file + ": " + saved.reason());
        return false;
    }
    menu.ShowMessage("Saved " + *file);
    // The about panel takes the dialog's place only after a successful save; on any failure the
    // dialog stays, so the name can be changed.
    menu.ShowAboutPanel();
    return true;
}

void OpenSaveStateDialog(MenuMode& menu) { OpenSaveDialog(menu, menu.stateSave); }

void OpenSaveGrabDialog(MenuMode& menu) { OpenSaveDialog(menu, menu.grabSave); }

// The result is dropped because Save has already reported it on the message line.
void SaveStateNamed(MenuMode& menu) { (void)menu.stateSave.Save(menu); }

void SaveGrabNamed(MenuMode& menu) { (void)menu.grabSave.Save(menu); }

// Showing the about panel is all Cancel does; nothing typed or chosen is applied.
void CancelDialog(MenuMode& menu) { menu.ShowAboutPanel(); }

}  // namespace kestrove
