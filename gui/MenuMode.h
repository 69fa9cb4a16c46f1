#pragma once

#include <array>
#include <optional>

#include "gui/CheatFinder.h"
#include "gui/FileBrowser.h"
#include "gui/Widget.h"
#include "video/GraphicsSetup.h"

namespace kestrove {

class Emulator;
class HostInput;
class HostScreen;

// A title of the menu bar and its pull-down entries. The title "<>" has no entries and pushes
// the next title to the right-hand end of the bar; a null title ends the menu.
struct MenuBarTitle {
    const char* title;
    const MenuEntry* entries;
};

// The menu the bar is built from, ended by a null title.
const MenuBarTitle* MenuBar();

// The emulator's own menu, run to completion from the keyboard scan while F1 is held: the
// machine stands still until it returns. It draws everything itself into the 640x512 GuiImage
// and polls the mouse, the keys and the host messages.
class MenuMode {
public:
    static constexpr int kLayerCount = 5;
    static constexpr int kMenuBarLayer = 1;
    static constexpr int kPullDownLayer = 2;
    static constexpr int kItemHeight = 25;
    // A pass of the loop that finds nothing to do sleeps this long, so an open menu does not
    // keep a host core busy.
    static constexpr unsigned kIdleSleepMilliseconds = 1;

    explicit MenuMode(Emulator& emulator);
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
    // Sends a message to every widget of every layer, in order; Redraw and LeaveMenu answers
    // are noted.
    void SendToAll(GuiMessage message, int x, int y);
    // The last widget of all layers under (x, y), and whether it lies in the pull-down.
    Widget* HitTest(int x, int y, bool* inPullDown);

    Emulator& emulator() { return emulator_; }
    HostScreen& screen();
    HostInput& input();

    std::array<Widget*, kLayerCount> guiLayers{};
    bool leaveRequested = false;

    FileBrowser browser;
    CheatFinder cheats;
    GraphicsSetup graphicsSetup;
    WidgetTable aboutPanel;

    // Tables built for this visit.
    WidgetTable menuBar;
    std::optional<WidgetTable> pullDown;

private:
    // Applies a handler's answer to the pass under way.
    void Note(GuiResult result);

    Emulator& emulator_;
    bool redraw_ = false;
    // Pull-downs closed during a pass: the widget whose command closed one may still be
    // running, so its table is freed only once the pass is over.
    std::vector<WidgetTable> retired_;
};

// The menu's commands.
void QuickSaveState(MenuMode& gui);
void QuickLoadState(MenuMode& gui);
void QuickScreenGrab(MenuMode& gui);
void BackToElectron(MenuMode& gui);
void ExitToOperatingSystem(MenuMode& gui);
void SuperHardReset(MenuMode& gui);
void EjectTape(MenuMode& gui);
void EjectDisc(MenuMode& gui);

// The widget types of the bar and its pull-downs.
GuiResult MenuTitle(MenuMode& gui, GuiMessage message, int x, int y, Widget& widget);
GuiResult MenuItem(MenuMode& gui, GuiMessage message, int x, int y, Widget& widget);

}  // namespace kestrove
