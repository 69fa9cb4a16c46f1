// Menu mode: the menu bar and its pull-downs over the about panel or a dialog, the loop that
// polls the mouse, the keys and the host messages, and the host screen's GUI mode.
#include "gui/MenuMode.h"

#include <algorithm>
#include <cstring>

#include "host/HostClock.h"
#include "input/HostInput.h"
#include "media/Snapshot.h"
#include "video/ScreenGrab.h"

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
    {kMenuSeparator, nullptr},
    {"Timing: described", ChooseDescribedTiming},
    {"Timing: hardware", ChooseHardwareTiming},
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

// The message line: a strip across the foot of the GuiImage.
constexpr int kMessageTop = 486;
constexpr int kMessageBottom = 511;

}  // namespace

const MenuBarTitle* MenuBar() { return kMenuBar; }

MenuMode::MenuMode(GuiScreen& screen, HostInput& input, HostClock& clock, MenuServices& services)
    : aboutPanel(MakeAboutPanel()), screen_(screen), input_(input), clock_(clock), services_(services) {}

void MenuMode::ShowMessage(std::string text) {
    message_ = std::move(text);
    guiLayers[kMessageLayer] = nullptr;
    messageLine_.clear();
    if (message_.empty()) return;
    messageLine_ = {
        {0, kMessageTop, GuiScreen::kGuiWidth, kMessageBottom, kHostGuiPaleGrey, Frame, {}, {}},
        {0, kMessageTop, GuiScreen::kGuiWidth, kMessageBottom, kRampRed, CentredLabel, &message_, {}},
        {},
    };
    guiLayers[kMessageLayer] = messageLine_.data();
}

void MenuMode::EnterMenuMode() {
    guiLayers.fill(nullptr);
    guiLayers[0] = aboutPanel.data();
    menuBar = BuildMenuBar();
    guiLayers[kMenuBarLayer] = menuBar.data();

    MenuLoop();

    ClosePullDown();
    guiLayers[kMenuBarLayer] = nullptr;
    ReleaseTable(*this, menuBar);
    ShowMessage({});
    retired_.clear();
}

WidgetTable MenuMode::BuildMenuBar() {
    int titles = 0;
    for (const MenuBarTitle* t = MenuBar(); t->title; ++t) titles += IsSeparator(t->title) ? 0 : 1;
    WidgetTable table;
    table.reserve(static_cast<std::size_t>(titles) + 2);
    table.push_back({0, 0, kBarColumns, kBarBottom, kHostGuiLightGrey, Frame, {}, {}});

    GuiScreen& s = screen();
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
    if (x1 >= GuiScreen::kGuiWidth) {
        // Moved left so that it ends at the last column.
        x1 = GuiScreen::kGuiWidth - 1;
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
        if (!layer) continue;
        for (Widget* w = layer; w->handler; ++w) Note(w->handler(*this, message, x, y, *w));
    }
}

Widget* MenuMode::HitTest(int x, int y, bool* inPullDown) {
    Widget* hit = nullptr;
    bool pulled = false;
    for (int layer = 0; layer < kLayerCount; ++layer) {
        if (!guiLayers[layer]) continue;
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
    GuiScreen& s = screen();
    // Pixels no widget covers keep what the display showed.
    s.CaptureDisplay();
    SendToAll(GuiMessage::Draw, 0, 0);
    s.PresentGui();
}

void MenuMode::MenuLoop() {
    GuiScreen& s = screen();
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

        const HostEvent event = s.host().PumpOneMessage();
        // The window was uncovered: the picture it gets back is the menu's.
        if (event == HostEvent::kPaint) s.PresentGui();
        if (event == HostEvent::kQuit) {
            services_.RequestExit();
            leaveRequested = true;
        }
        if (leaveRequested) {
            s.LeaveGuiMode();
            return;
        }
        previousButton = button;
        // A pass with nothing to do sleeps a little, so the menu does not keep a core busy.
        if (!busy && event == HostEvent::kNone) clock_.Sleep(kIdleSleepMilliseconds);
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
    gui.ClosePullDown();
    const Status saved = gui.services().SaveState(kQuickSnapshotName);
    gui.ShowMessage(saved ? std::string("Saved ") + kQuickSnapshotName
                          : std::string("Quick save failed: ") + kQuickSnapshotName + ": " + saved.reason());
}

void QuickLoadState(MenuMode& gui) {
    gui.ClosePullDown();
    const Status loaded = gui.services().LoadState(kQuickSnapshotName);
    gui.ShowMessage(loaded ? std::string("Loaded ") + kQuickSnapshotName
                           : std::string("Quick load failed: ") + kQuickSnapshotName + ": " + loaded.reason());
}

void QuickScreenGrab(MenuMode& gui) {
    gui.ClosePullDown();
    const std::string name = NextFreeGrabName();
    const Status grabbed = gui.services().GrabScreen(name);
    gui.ShowMessage(grabbed ? "Saved " + name : "Screen grab failed: " + name + ": " + grabbed.reason());
}

void BackToElectron(MenuMode& gui) { gui.leaveRequested = true; }

void ExitToOperatingSystem(MenuMode& gui) {
    gui.leaveRequested = true;
    gui.services().RequestExit();
}

void SuperHardReset(MenuMode& gui) {
    gui.services().SuperHardReset();
    gui.ClosePullDown();
}

namespace {

// The timing takes effect at a super-hard reset: the message says whether one is still to come.
void ChooseTiming(MenuMode& gui, TimingModel timing) {
    gui.ClosePullDown();
    gui.services().ChooseTiming(timing);
    const std::string name = timing == TimingModel::kHardware ? "hardware" : "described";
    gui.ShowMessage(gui.services().TimingInForce() == timing ? "Timing: " + name + " (in force)"
                                                             : "Timing: " + name + " from the next super-hard reset");
}

}  // namespace

void ChooseDescribedTiming(MenuMode& gui) { ChooseTiming(gui, TimingModel::kDescribed); }

void ChooseHardwareTiming(MenuMode& gui) { ChooseTiming(gui, TimingModel::kHardware); }

void EjectTape(MenuMode& gui) {
    gui.services().EjectTape();
    gui.ClosePullDown();
}

void EjectDisc(MenuMode& gui) {
    gui.services().EjectDisc();
    gui.ClosePullDown();
}

}  // namespace kestrove
