#pragma once

#include <array>
#include <vector>

#include "gui/Option.h"
#include "gui/Widget.h"
#include "video/HostScreen.h"

namespace kestrove {

// The settings dialog: the emulator's options on five pages (Machine, Display, Sound, Keyboard,
// Tape) chosen from a strip of tabs, each option shown by its kind: a tick box for a switch,
// radio buttons for a choice, a stepper for a number. A change is put in force and kept at
// once. The pages are laid out from the options themselves, so an option the emulator adds
// shows on its page with nothing else to do.
class SettingsDialog {
public:
    // The pages' widgets lie between the page strip and the Close button, in two columns.
    static constexpr int kStripTop = 70;
    static constexpr int kStripBottom = 101;
    static constexpr int kContentTop = 120;
    static constexpr int kContentBottom = 432;
    static constexpr int kRowPitch = 37;

    SettingsDialog() = default;
    SettingsDialog(const SettingsDialog&) = delete;
    SettingsDialog& operator=(const SettingsDialog&) = delete;

    // Takes the options from the emulator (laying the pages out the first time) and the values
    // in force, and shows the page last shown.
    void Open(MenuMode& menu);
    // Lays out every page for these options.
    void LayOut(std::vector<Option> options);
    void ShowPage(MenuMode& menu, int page);
    // Puts in force and keeps each value a widget changed; the message line says what the
    // emulator said of it.
    void Apply(MenuMode& menu);

    // The tab of a page in the strip.
    static Rect TabRect(int page);

    std::vector<Option> options;  // as the emulator lists them
    std::vector<int> values;      // each option's value, as the widgets show and change it
    int page = 0;
    // Each page's table; their widgets point into `values`, which keeps its size once laid out.
    std::array<WidgetTable, kSettingsPageCount> pages;

private:
    WidgetTable LayOutPage(int page);
};

// Widget types of the dialog: the strip of page tabs, and a number's stepper (`param`: the
// option's index; a click on its left box or Left steps down, on its right box or Right up).
GuiResult PageStrip(MenuMode& menu, GuiMessage message, int x, int y, Widget& widget);
GuiResult OptionStepper(MenuMode& menu, GuiMessage message, int x, int y, Widget& widget);

// Menu command "Settings...", and what runs when a tick box or radio button changed a value.
void OpenSettings(MenuMode& menu);
// Menu command "Set Electron configuration...": the settings dialog at its Machine page, where
// the configuration is chosen.
void OpenMachineSettings(MenuMode& menu);
void SettingChanged(MenuMode& menu);

}  // namespace kestrove
