#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "gui/CheatFinder.h"
#include "gui/DiscBrowser.h"
#include "gui/FileBrowser.h"
#include "gui/FileNameDialog.h"
#include "gui/GraphicsSetup.h"
#include "gui/GuiScreen.h"
#include "gui/MenuServices.h"
#include "gui/RomBankDialog.h"
#include "gui/SaveDialog.h"
#include "gui/SettingsDialog.h"
#include "gui/TapeBrowser.h"
#include "gui/Widget.h"

namespace kestrove {

class HostClock;
class PcKeyboard;

// A title of the menu bar and its pull-down entries. The title "<>" has no entries and pushes
// the next title to the right-hand end of the bar; a null title ends the menu.
struct MenuBarTitle {
    const char* title;
    const MenuEntry* entries;
};

// The menu the bar is built from, ended by a null title.
const MenuBarTitle* MenuBar();

// The emulator's own menu, run to completion by the frame loop when F1 is held: the machine
// stands still until it returns. It draws everything itself into the 640x512 GuiImage and polls
// the mouse, the keys and the host messages.
//
// From the keyboard: Escape or F1 (pressed again) returns to the Electron; the arrows move
// through the menu bar and its pull-downs and Return chooses; in a dialog Tab (Shift+Tab back)
// moves the focus between its widgets, Return presses the focused button (or, from a text entry,
// the dialog's first button), other keys go to the focused widget, and Escape cancels. Keys that
// move hold and repeat. Alt+Return switches between full screen and a window.
class MenuMode {
public:
    static constexpr int kLayerCount = 5;
    static constexpr int kMenuBarLayer = 1;
    static constexpr int kPullDownLayer = 2;
    static constexpr int kMessageLayer = 3;
    static constexpr int kItemHeight = 25;
    // The message line: a strip across the foot of the GuiImage, which everything else keeps
    // above.
    static constexpr int kMessageTop = 486;
    static constexpr int kMessageBottom = 511;
    // A pass of the loop that finds nothing to do sleeps this long, so an open menu does not
    // keep a host core busy.
    static constexpr unsigned kIdleSleepMilliseconds = 1;
    // A moving key held this long repeats, this often.
    static constexpr std::uint32_t kRepeatDelayMilliseconds = 400;
    static constexpr std::uint32_t kRepeatMilliseconds = 50;

    MenuMode(GuiScreen& screen, PcKeyboard& pcKeyboard, HostClock& clock, MenuServices& services);
    MenuMode(const MenuMode&) = delete;
    MenuMode& operator=(const MenuMode&) = delete;

    void EnterMenuMode();
    void MenuLoop();
    // Captures the display, draws every layer and presents the image.
    void RedrawAll();
    WidgetTable BuildMenuBar();
    void OpenPullDown(const Widget& title);
    void ClosePullDown();
    // Layer 0 := a dialog's table; AboutPanel puts the default panel back.
    void ShowDialog(WidgetTable& table);
    void ShowAboutPanel();
    // Shows a line of text at the foot of the menu until the menu closes (an empty text takes
    // it away): what a command did, or why it could not. The Electron's message line repeats it
    // once the menu has closed.
    void ShowMessage(std::string text);
    const std::string& Message() const { return message_; }
    // Sends a message to every widget of every layer, in order; Redraw and LeaveMenu answers
    // are noted.
    void SendToAll(GuiMessage message, int x, int y);
    // The last widget of all layers under (x, y), and whether it lies in the pull-down.
    Widget* HitTest(int x, int y, bool* inPullDown);
    // A key that went down (or repeated) while the menu is up, as the loop hands it on.
    void PressKey(std::uint8_t code);
    // The widget of the dialog in layer 0 with the keyboard focus; null for none.
    Widget* FocusedWidget();
    // The menu bar title and pull-down entry the keyboard is on (indices into their tables; -1
    // for none).
    int focusedTitle() const { return focusTitle_; }
    int focusedEntry() const { return focusEntry_; }

    GuiScreen& screen() { return screen_; }
    PcKeyboard& pcKeyboard() { return pcKeyboard_; }
    MenuServices& services() { return services_; }

    std::array<Widget*, kLayerCount> guiLayers{};
    bool leaveRequested = false;

    FileBrowser browser;
    CheatFinder cheats;
    GraphicsSetup graphicsSetup;
    SettingsDialog settings;
    SaveDialog stateSave{SaveDialog::Kind::kState};
    SaveDialog grabSave{SaveDialog::Kind::kGrab};
    TapeBrowser tapeBrowser;
    FileNameDialog fileName;
    DiscBrowser discBrowser;
    RomBankDialog romBanks;
    WidgetTable aboutPanel;

    // Tables built for this visit.
    WidgetTable menuBar;
    std::optional<WidgetTable> pullDown;

private:
    // Applies a handler's answer to the pass under way.
    void Note(GuiResult result);
    // The keys that went down since the last pass, and the held moving key's repeats.
    bool TakeKeys();
    void BarKey(std::uint8_t code);
    void DialogKey(std::uint8_t code);
    void MoveTitle(int step);
    void MoveEntry(int step);
    void MoveFocus(int step);
    void OpenFocusedPullDown();
    // Sends a click to a widget at its middle, as the mouse would.
    void Press(Widget& widget);
    // The focus ring round whatever the keyboard is on, once the keyboard has been used.
    void DrawFocus();

    GuiScreen& screen_;
    PcKeyboard& pcKeyboard_;
    HostClock& clock_;
    MenuServices& services_;
    std::string message_;
    WidgetTable messageLine_;
    bool redraw_ = false;
    // Pull-downs closed during a pass: the widget whose command closed one may still be
    // running, so its table is freed only once the pass is over.
    std::vector<WidgetTable> retired_;

    int focusTitle_ = -1;   // index into menuBar
    int focusEntry_ = -1;   // index into *pullDown
    int focusWidget_ = -1;  // index into the dialog in layer 0
    bool keyboardUsed_ = false;  // the focus ring shows only once the keyboard has moved it
    std::uint8_t repeatKey_ = 0;
    std::uint32_t repeatAt_ = 0;
};

// The menu's commands.
void QuickSaveState(MenuMode& menu);
void QuickLoadState(MenuMode& menu);
void QuickScreenGrab(MenuMode& menu);
void BackToElectron(MenuMode& menu);
void ExitToOperatingSystem(MenuMode& menu);
void SuperHardReset(MenuMode& menu);
void EjectTape(MenuMode& menu);
void EjectDisc(MenuMode& menu);
void EjectDisc1(MenuMode& menu);
void ToggleWriteProtect0(MenuMode& menu);
void ToggleWriteProtect1(MenuMode& menu);
bool IsWriteProtected0(MenuMode& menu);  // the ticks of "Write protect drive 0/1"
bool IsWriteProtected1(MenuMode& menu);
void RemoveCartridge1(MenuMode& menu);
void RemoveCartridge2(MenuMode& menu);
void TogglePause(MenuMode& menu);
bool IsPaused(MenuMode& menu);  // the tick of "Pause"

// The widget types of the bar and its pull-downs.
GuiResult MenuTitle(MenuMode& menu, GuiMessage message, int x, int y, Widget& widget);
GuiResult MenuItem(MenuMode& menu, GuiMessage message, int x, int y, Widget& widget);

}  // namespace kestrove
