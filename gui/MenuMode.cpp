// Menu mode: the menu bar and its pull-downs over the about panel or a dialog, the loop that
// polls the mouse, the keys and the host messages, and the host screen's GUI mode.
#include "gui/MenuMode.h"

#include <algorithm>
#include <cstring>

#include "core/Emulator.h"
#include "host/HostClock.h"
#include "media/Snapshot.h"

namespace kestrove {

namespace {

constexpr MenuEntry kFileMenu[] = {
    {"Open UEF (tape or disk)...", OpenLoadDialog},
    {kMenuSeparator, nullptr},
    {"Save state...", nullptr},
    {"Quick Save state", QuickSaveState},
    {"Quick Load state", QuickLoadState},
    {kMenuSeparator, nullptr},
    {"Save screen grab...", nullptr},
    {"Quick screen grab", QuickScreenGrab},
    {kMenuSeparator, nullptr},
    {"Back to Electron", BackToElectron},
    {kMenuSeparator, nullptr},
    {"Exit to operating system", ExitToOperatingSystem},
    {nullptr, nullptr},
};

constexpr MenuEntry kOptionsMenu[] = {
    {"Set screen mode...", OpenGraphicsSetup},
    {"Set Electron configuration...", nullptr},
    {kMenuSeparator, nullptr},
    {"Select multiplex options...", nullptr},
    {kMenuSeparator, nullptr},
    {"Select key map...", nullptr},
    {nullptr, nullptr},
};

constexpr MenuEntry kControlMenu[] = {
    {"Super-hard reset", SuperHardReset},
    {nullptr, nullptr},
};

constexpr MenuEntry kTapeMenu[] = {
    {"Browse tape blocks...", nullptr},
    {"Eject tape", EjectTape},
    {nullptr, nullptr},
};

constexpr MenuEntry kDiscMenu[] = {
    {"Browse disc blocks...", nullptr},
    {"Eject disc", EjectDisc},
    {nullptr, nullptr},
};

constexpr MenuEntry kNoEntries[] = {
    {nullptr, nullptr},
};

constexpr MenuEntry kCheatsMenu[] = {
    {"Enable/Disable...", nullptr},
    {"Find new...", FindNewCheat},
    {nullptr, nullptr},
};

constexpr MenuBarTitle kMenuBar[] = {
    {"File", kFileMenu},
    {"Options", kOptionsMenu},
    {"Control", kControlMenu},
    {"Tape", kTapeMenu},
    {"Disc", kDiscMenu},
    {kMenuSeparator, kNoEntries},  // pushes "Cheats" to the right-hand end
    {"Cheats", kCheatsMenu},
    {nullptr, nullptr},
};

// The menu bar: a grey strip over the rows 0-27, titles from x = 1 with this gap between them,
// the last one ending at x = 638.
constexpr int kBarColumns = 639;
constexpr int kBarBottom = 27;
constexpr int kTitleTop = 1;
constexpr int kTitleBottom = 26;
constexpr int kTitleGap = 24;
constexpr int kBarRightEnd = 638;
// A pull-down is as wide as its widest caption plus this, its captions indented by 5.
constexpr int kPullDownMargin = 10;
constexpr int kPullDownIndent = 5;

bool IsSeparator(const char* caption) { return std::strcmp(caption, kMenuSeparator) == 0; }

// The about panel's own lines, below its two fixed headings.
constexpr char kCreditProgram1[] = "Kestrove, an Acorn Electron emulator for Linux";
constexpr char kCreditProgram2[] = "written in C++20 on SDL2";
constexpr char kCreditPicture1[] = "The kestrel sunset is painted by our own tool";
constexpr char kCreditPicture2[] = "and Kestrove is a name of our own making";

WidgetTable MakeAboutPanel() {
    return {
        {0, 28, 640, 511, 0, Frame, {}, {}},
        {0, 0, 0, 0, 0, Backdrop, {}, {}},
        {0, 28, 640, 53, kRampBlue, CentredLabel, std::string_view("Kestrove beta 1b"), {}},
        {0, 78, 640, 103, kRampRed, Label, std::string_view("Programming & that : "), {}},
        {0, 103, 640, 128, kRampText, CentredLabel, std::string_view(kCreditProgram1), {}},
        {0, 128, 640, 153, kRampText, CentredLabel, std::string_view(kCreditProgram2), {}},
        {0, 178, 640, 203, kRampRed, Label, std::string_view("Electron image & emulator name supplied by : "), {}},
        {0, 203, 640, 228, kRampText, CentredLabel, std::string_view(kCreditPicture1), {}},
        {0, 228, 640, 253, kRampText, CentredLabel, std::string_view(kCreditPicture2), {}},
        {},
    };
}

}  // namespace

const MenuBarTitle* MenuBar() { return kMenuBar; }

MenuMode::MenuMode(Emulator& emulator) : aboutPanel(MakeAboutPanel()), emulator_(emulator) {}

HostScreen& MenuMode::screen() { return emulator_.screen; }
HostInput& MenuMode::input() { return emulator_.input; }

void MenuMode::EnterMenuMode() {
    guiLayers.fill(nullptr);
    guiLayers[0] = aboutPanel.data();
    menuBar = BuildMenuBar();
    guiLayers[kMenuBarLayer] = menuBar.data();

    MenuLoop();

    ClosePullDown();
    guiLayers[kMenuBarLayer] = nullptr;
    ReleaseTable(*this, menuBar);
    retired_.clear();
}

WidgetTable MenuMode::BuildMenuBar() {
    int titles = 0;
    for (const MenuBarTitle* t = MenuBar(); t->title; ++t) titles += IsSeparator(t->title) ? 0 : 1;
    WidgetTable table;
    table.reserve(static_cast<std::size_t>(titles) + 2);
    table.push_back({0, 0, kBarColumns, kBarBottom, kHostGuiLightGrey, Frame, {}, {}});

    HostScreen& s = screen();
    int x = 1;
    for (const MenuBarTitle* t = MenuBar(); t->title; ++t) {
        if (IsSeparator(t->title)) {
            if (t[1].title) x = kBarRightEnd - s.MeasureText(t[1].title);
            continue;
        }
        const int w = s.MeasureText(t->title);
        table.push_back({x, kTitleTop, x + w, kTitleBottom, kRampMenuTitle, MenuTitle, std::string(t->title), t->entries});
        x += w + kTitleGap;
    }
    table.push_back({});
    return table;
}

void MenuMode::OpenPullDown(const Widget& title) {
    const MenuEntry* const* list = std::get_if<const MenuEntry*>(&title.data);
    const MenuEntry* entries = list ? *list : nullptr;
    if (!entries) return;

    int n = 0;
    int captions = 0;
    int w = 0;
    for (const MenuEntry* e = entries; e->caption; ++e, ++n) {
        if (IsSeparator(e->caption)) continue;
        ++captions;
        w = std::max(w, screen().MeasureText(e->caption));
    }
    w += kPullDownMargin;

    ClosePullDown();

    int x0 = title.left;
    int x1 = x0 + w;
    if (x1 >= HostScreen::kGuiWidth) {
        // Moved left so that it ends at the last column.
        x1 = HostScreen::kGuiWidth - 1;
        x0 = x1 - w;
    }
    const int top = title.bottom + 1;

    WidgetTable table;
    table.reserve(static_cast<std::size_t>(captions) + 2);
    table.push_back({x0, top, x1, top + kItemHeight * n, kHostGuiPaleGrey, Frame, {}, {}});
    int y = top;
    for (const MenuEntry* e = entries; e->caption; ++e, y += kItemHeight) {
        if (IsSeparator(e->caption)) continue;
        if (e->command)
            table.push_back({x0 + kPullDownIndent, y, x1, y + kItemHeight, kRampMenuItem, MenuItem,
                             std::string(e->caption), e->command});
        else
            table.push_back({x0 + kPullDownIndent, y, x1, y + kItemHeight, kRampGreyedItem, Label,
                             std::string(e->caption), {}});
    }
    table.push_back({});
    pullDown = std::move(table);
    guiLayers[kPullDownLayer] = pullDown->data();
}

void MenuMode::ClosePullDown() {
    if (!pullDown) return;
    guiLayers[kPullDownLayer] = nullptr;
    // Destroy goes out now; the records stay until the pass is over (see retired_).
    SendDestroy(*this, *pullDown);
    retired_.push_back(std::move(*pullDown));
    pullDown.reset();
}

void MenuMode::ShowDialog(WidgetTable& table) { guiLayers[0] = table.data(); }

void MenuMode::ShowAboutPanel() { ShowDialog(aboutPanel); }

void MenuMode::Note(GuiResult result) {
    if (result == GuiResult::LeaveMenu) leaveRequested = true;
    if (result == GuiResult::Redraw) redraw_ = true;
}

void MenuMode::SendToAll(GuiMessage message, int x, int y) {
    // A handler may change the layers; the ones in force when the message went out get it.
    const auto layers = guiLayers;
    for (Widget* layer : layers) {
        if (!layer) break;
        for (Widget* w = layer; w->handler; ++w) Note(w->handler(*this, message, x, y, *w));
    }
}

Widget* MenuMode::HitTest(int x, int y, bool* inPullDown) {
    Widget* hit = nullptr;
    bool pulled = false;
    for (int layer = 0; layer < kLayerCount && guiLayers[layer]; ++layer) {
        for (Widget* w = guiLayers[layer]; w->handler; ++w) {
            if (!w->Contains(x, y)) continue;
            hit = w;
            pulled = layer == kPullDownLayer;
        }
    }
    if (inPullDown) *inPullDown = pulled;
    return hit;
}

void MenuMode::RedrawAll() {
    HostScreen& s = screen();
    // Pixels no widget covers keep what the display showed.
    s.CaptureDisplay();
    SendToAll(GuiMessage::Draw, 0, 0);
    s.PresentGui();
}

void MenuMode::MenuLoop() {
    HostScreen& s = screen();
    s.EnterGuiMode();
    RedrawAll();
    bool previousButton = s.PollMouse();
    leaveRequested = false;

    for (;;) {
        redraw_ = false;
        bool busy = false;
        const bool button = s.PollMouse();

        if (button && !previousButton) {
            busy = true;
            bool inPullDown = false;
            Widget* hit = HitTest(s.mouseX, s.mouseY, &inPullDown);
            if (pullDown && (!hit || !inPullDown)) {
                ClosePullDown();
                redraw_ = true;
            }
            if (hit) Note(hit->handler(*this, GuiMessage::Click, s.mouseX, s.mouseY, *hit));
        }

        input().Poll();
        if (input().NewKeyPressed()) {
            busy = true;
            SendToAll(GuiMessage::Key, s.mouseX, s.mouseY);
        }

        if (redraw_) RedrawAll();
        retired_.clear();

        const HostEvent event = s.PumpOneMessage();
        if (event == HostEvent::kQuit) {
            emulator_.machine.stop = 1;
            leaveRequested = true;
        }
        if (leaveRequested) {
            s.LeaveGuiMode();
            return;
        }
        previousButton = button;
        // A pass with nothing to do sleeps a little, so the menu does not keep a core busy.
        if (!busy && event == HostEvent::kNone) emulator_.host.clock.Sleep(kIdleSleepMilliseconds);
    }
}

GuiResult MenuTitle(MenuMode& gui, GuiMessage message, int x, int y, Widget& w) {
    if (message == GuiMessage::Click) {
        gui.OpenPullDown(w);
        return GuiResult::Redraw;
    }
    return Label(gui, message, x, y, w);
}

GuiResult MenuItem(MenuMode& gui, GuiMessage message, int x, int y, Widget& w) {
    if (message == GuiMessage::Click) {
        if (const Command* command = std::get_if<Command>(&w.data); command && *command) (*command)(gui);
        return GuiResult::Redraw;
    }
    return Label(gui, message, x, y, w);
}

void QuickSaveState(MenuMode& gui) {
    SaveSnapshot(gui.emulator().machine, kQuickSnapshotName);
    gui.ClosePullDown();
}

void QuickLoadState(MenuMode& gui) {
    LoadSnapshot(gui.emulator().machine, kQuickSnapshotName);
    gui.ClosePullDown();
}

void QuickScreenGrab(MenuMode& gui) {
    gui.emulator().display.GrabScreen();
    gui.ClosePullDown();
}

void BackToElectron(MenuMode& gui) { gui.leaveRequested = true; }

void ExitToOperatingSystem(MenuMode& gui) {
    gui.leaveRequested = true;
    gui.emulator().machine.stop = 1;
}

void SuperHardReset(MenuMode& gui) {
    gui.emulator().machine.SuperHardReset();
    gui.ClosePullDown();
}

void EjectTape(MenuMode& gui) {
    gui.emulator().tape.Eject();
    gui.ClosePullDown();
}

void EjectDisc(MenuMode& gui) {
    gui.emulator().disc.Eject();
    gui.ClosePullDown();
}

// The host screen while the GUI owns it: a 640x512 picture with a visible pointer.

void HostScreen::EnterGuiMode() {
    sourceWidth = requestedWidth;
    sourceHeight = requestedHeight;
    SetDisplayMode(kGuiWidth, kGuiHeight);
    display_.ShowPointer(true);
    guiActive = 1;
}

void HostScreen::LeaveGuiMode() {
    display_.ShowPointer(false);
    guiActive = 0;
    SetDisplayMode(sourceWidth, sourceHeight);
}

bool HostScreen::PollMouse() {
    const Point pointer = display_.PointerPosition();
    mouseX = pointer.x - originX;
    mouseY = pointer.y - originY;
    return leftButton != 0;
}

namespace {

// The rows and columns the GuiImage shares with the displayed image area of the screen: the
// 640x512 rectangle at the origin, as far as the screen holds it.
struct GuiArea {
    int firstRow, endRow, firstColumn, endColumn;
    bool Empty() const { return endRow <= firstRow || endColumn <= firstColumn; }
};

GuiArea AreaOnScreen(const IndexedImage& screen, int originX, int originY) {
    return {std::max(0, -originY), std::min(HostScreen::kGuiHeight, screen.height - originY), std::max(0, -originX),
            std::min(HostScreen::kGuiWidth, screen.width - originX)};
}

}  // namespace

void HostScreen::CaptureDisplay() {
    const IndexedImage screen = Screen();
    if (!guiImage || !screen.pixels) return;
    const GuiArea area = AreaOnScreen(screen, originX, originY);
    if (area.Empty()) return;
    for (int y = area.firstRow; y < area.endRow; ++y)
        std::memcpy(guiImage.get() + y * kGuiWidth + area.firstColumn, screen.Row(originY + y) + originX + area.firstColumn,
                    static_cast<std::size_t>(area.endColumn - area.firstColumn));
}

void HostScreen::PresentGui() {
    const IndexedImage screen = Screen();
    if (!guiImage || !screen.pixels) return;
    const GuiArea area = AreaOnScreen(screen, originX, originY);
    if (area.Empty()) return;
    for (int y = area.firstRow; y < area.endRow; ++y)
        std::memcpy(screen.Row(originY + y) + originX + area.firstColumn, guiImage.get() + y * kGuiWidth + area.firstColumn,
                    static_cast<std::size_t>(area.endColumn - area.firstColumn));
    display_.Show(screen, palette);
}

void HostScreen::RepaintGui() {
    if (!guiActive) return;
    display_.ShowPointer(true);
    PresentGui();
}

}  // namespace kestrove
