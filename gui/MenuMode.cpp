// Menu mode: the menu bar and its pull-downs over the about panel or a dialog, the loop that
// polls the mouse, the keys and the host messages, the keyboard's way through them, and the host
// screen's GUI mode.
#include "gui/MenuMode.h"

#include <algorithm>
#include <cstring>

#include "gui/SaveDialog.h"
#include "host/HostClock.h"
#include "input/PcKeyboard.h"
#include "media/Snapshot.h"
#include "video/ScreenGrab.h"

namespace kestrove {

namespace {

// Each menu is a list ended by a null caption. A kMenuSeparator row draws nothing but takes a
// row's height, an entry with a null command shows greyed and cannot be chosen, and a third value
// is the test that draws its tick.
constexpr MenuEntry kFileMenu[] = {
    {"Open UEF (tape or disk)...", OpenLoadDialog},
    {kMenuSeparator, nullptr},
    {"Save state...", OpenSaveStateDialog},
    {"Quick Save state", QuickSaveState},
    {"Quick Load state", QuickLoadState},
    {kMenuSeparator, nullptr},
    {"Save screen grab...", OpenSaveGrabDialog},
    {"Quick screen grab", QuickScreenGrab},
    {kMenuSeparator, nullptr},
    {"Back to Electron", BackToElectron},
    {kMenuSeparator, nullptr},
    {"Exit to operating system", ExitToOperatingSystem},
    {nullptr, nullptr},
};

// The options themselves are on the settings dialog's pages.
constexpr MenuEntry kOptionsMenu[] = {
    {"Settings...", OpenSettings},
    {"Set screen mode...", OpenGraphicsSetup},
    {"Set Electron configuration...", OpenMachineSettings},
    {kMenuSeparator, nullptr},
    {"Insert cartridge into slot 1...", OpenInsertCartridge1},
    {"Insert cartridge into slot 2...", OpenInsertCartridge2},
    {"Remove cartridge from slot 1", RemoveCartridge1},
    {"Remove cartridge from slot 2", RemoveCartridge2},
    {"Print to file...", OpenPrintToFileDialog},
    {"Load ROM image into bank...", OpenLoadRomDialog},
    {"Remove ROM from bank...", OpenRemoveRomDialog},
    {kMenuSeparator, nullptr},
    {"Record sound...", OpenRecordSoundDialog},
    {"Stop sound recording", StopSoundRecording, IsRecordingSound},
    {kMenuSeparator, nullptr},
    {"Select multiplex options...", nullptr},
    {nullptr, nullptr},
};

constexpr MenuEntry kControlMenu[] = {
    {"Super-hard reset", SuperHardReset},
    {"Pause", TogglePause, IsPaused},
    {nullptr, nullptr},
};

constexpr MenuEntry kTapeMenu[] = {
    {"Browse tape blocks...", OpenTapeBrowser},
    {"Rewind tape", RewindTape},
    {"Eject tape", EjectTape},
    {kMenuSeparator, nullptr},
    {"Record to new tape...", OpenRecordTapeDialog},
    {nullptr, nullptr},
};

constexpr MenuEntry kDiscMenu[] = {
    {"Insert disc into drive 0...", OpenInsertDisc0},
    {"Insert disc into drive 1...", OpenInsertDisc1},
    {"Eject disc", EjectDisc},
    {"Eject disc from drive 1", EjectDisc1},
    {kMenuSeparator, nullptr},
    {"Write protect drive 0", ToggleWriteProtect0, IsWriteProtected0},
    {"Write protect drive 1", ToggleWriteProtect1, IsWriteProtected1},
    {kMenuSeparator, nullptr},
    {"New blank disc...", OpenBlankDiscDialog},
    {"Browse disc blocks...", OpenDiscBrowser},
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

// The separator title makes no widget: BuildMenuBar places the title after it so that it ends at
// kBarRightEnd.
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
// An entry that switches something has room for its tick at the right: a square this far in
// from the pull-down's right edge.
constexpr int kTickRoom = 20;
// With a pull-down's right edge x1, the tick spans x1 - 14 to x1 - 7 across and rows 9 to 15 of
// its entry.
constexpr int kTickRight = 7;
constexpr int kTickSide = 7;
constexpr int kTickTop = 9;
// The focus ring: round a dialog's widget, this far outside it.
constexpr int kRingGap = 2;

// Compared by text, not by pointer, so any caption spelled as kMenuSeparator counts as one.
bool IsSeparator(const char* caption) { return std::strcmp(caption, kMenuSeparator) == 0; }

// The about panel's own lines, below its two fixed headings.
constexpr char kCreditProgram1[] = "Kestrove, an Acorn Electron emulator for Linux";
constexpr char kCreditProgram2[] = "written in C++20 on SDL2";
constexpr char kCreditPicture1[] = "The kestrel sunset is painted by our own tool";
constexpr char kCreditPicture2[] = "and Kestrove is a name of our own making";

// Layer 0 whenever no dialog is up; MenuMode tells it from a dialog by its data pointer, so it
// must stay the same table.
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

// Walked twice by BuildMenuBar: once to count the titles, once to lay them out.
const MenuBarTitle* MenuBar() { return kMenuBar; }

MenuMode::MenuMode(GuiScreen& screen, PcKeyboard& pcKeyboard, HostClock& clock, MenuServices& services)
    : aboutPanel(MakeAboutPanel()), screen_(screen), pcKeyboard_(pcKeyboard), clock_(clock), services_(services) {}

// An empty text takes the message line away; any other text also goes to the services' message
// line.
void MenuMode::ShowMessage(std::string text) {
    if (!text.empty()) services_.ShowMessageLine(text);
    message_ = std::move(text);
    // The layer is cleared before messageLine_ is rebuilt, so it never points into a table being
    // replaced, and it is set again to the new table's data at the end.
    guiLayers[kMessageLayer] = nullptr;
    messageLine_.clear();
    if (message_.empty()) return;
    // Both widgets point at message_, which already holds the text.
    messageLine_ = {
        {0, kMessageTop, GuiScreen::kGuiWidth, kMessageBottom, kHostGuiPaleGrey, Frame, {}, {}},
        {0, kMessageTop, GuiScreen::kGuiWidth, kMessageBottom, kRampRed, CentredLabel, &message_, {}},
        {},
    };
    guiLayers[kMessageLayer] = messageLine_.data();
}

// Sets up the layers, runs MenuLoop until leaving is asked for, then takes down the pull-down, the
// bar and the message; retired_ is emptied last.
void MenuMode::EnterMenuMode() {
    guiLayers.fill(nullptr);
    // What happened outside the menu that the user must know (a recording not written).
    ShowMessage(services_.TakeNotice());
    guiLayers[0] = aboutPanel.data();
    menuBar = BuildMenuBar();
    guiLayers[kMenuBarLayer] = menuBar.data();

    MenuLoop();

    ClosePullDown();
    // The bar's layer is cleared before ReleaseTable, so no layer is left pointing into it.
    guiLayers[kMenuBarLayer] = nullptr;
    ReleaseTable(*this, menuBar);
    ShowMessage({});
    retired_.clear();
}

WidgetTable MenuMode::BuildMenuBar() {
    int titles = 0;
    for (const MenuBarTitle* t = MenuBar(); t->title; ++t) titles += IsSeparator(t->title) ? 0 : 1;
    WidgetTable table;
    // One frame, one widget per title and the terminator: titles + 2 widgets.
    table.reserve(static_cast<std::size_t>(titles) + 2);
    table.push_back({0, 0, kBarColumns, kBarBottom, kHostGuiLightGrey, Frame, {}, {}});

    GuiScreen& s = screen();
    int x = 1;
    // Example: titles 30 and 60 wide give File at 1-31 and Options at 55-115, each title starting
    // 24 beyond the last one's right end.
    for (const MenuBarTitle* t = MenuBar(); t->title; ++t) {
        if (IsSeparator(t->title)) {
            // A separator moves x so that the next title ends at kBarRightEnd: a title 50 wide
            // starts at 588. With no title after it, it has no effect.
            if (t[1].title) x = kBarRightEnd - s.MeasureText(t[1].title);
            continue;
        }
        const int w = s.MeasureText(t->title);
        // The widget's data is the title's entry list, which OpenPullDown reads back.
        table.push_back({x, kTitleTop, x + w, kTitleBottom, kRampMenuTitle, MenuTitle, std::string(t->title), t->entries});
        x += w + kTitleGap;
    }
    table.push_back({});
    return table;
}

// A widget without an entry list opens nothing and leaves any open pull-down as it is, since it
// returns before ClosePullDown.
void MenuMode::OpenPullDown(const Widget& title) {
    const MenuEntry* const* list = std::get_if<const MenuEntry*>(&title.data);
    const MenuEntry* entries = list ? *list : nullptr;
    if (!entries) return;

    int n = 0;
    int captions = 0;
    int w = 0;
    // n counts every row, separators included, for the frame's height; captions counts widgets (an
    // entry with a tick test may add a tick widget) for the reservation; w is the widest caption,
    // with room for a tick where there can be one.
    for (const MenuEntry* e = entries; e->caption; ++e, ++n) {
        if (IsSeparator(e->caption)) continue;
        captions += e->ticked ? 2 : 1;
        w = std::max(w, screen().MeasureText(e->caption) + (e->ticked ? kTickRoom : 0));
    }
    w += kPullDownMargin;

    // ClosePullDown also sets focusEntry_ to -1, which OpenFocusedPullDown relies on to focus the
    // first entry.
    ClosePullDown();
    // The keyboard follows the mouse to the title opened.
    if (!menuBar.empty() && &title >= menuBar.data() && &title < menuBar.data() + menuBar.size())
        focusTitle_ = static_cast<int>(&title - menuBar.data());

    int x0 = title.left;
    int x1 = x0 + w;
    // Example: a title at x 600 with w 120 gives x1 720, so the pull-down moves to 519-639.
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
    // y advances on separators too, which leaves their row blank.
    for (const MenuEntry* e = entries; e->caption; ++e, y += kItemHeight) {
        if (IsSeparator(e->caption)) continue;
        // The tick lies under its entry, so a click on it still chooses the entry.
        if (e->ticked && e->ticked(*this))
            table.push_back({x1 - kTickRight - kTickSide, y + kTickTop, x1 - kTickRight, y + kTickTop + kTickSide - 1,
                             kHostGuiNavy, Frame, {}, {}});
        // An entry with no command becomes a greyed Label, which MoveEntry skips, since it moves
        // only among MenuItem widgets.
        if (e->command)
            table.push_back({x0 + kPullDownIndent, y, x1, y + kItemHeight, kRampMenuItem, MenuItem,
                             std::string(e->caption), e->command});
        else
            table.push_back({x0 + kPullDownIndent, y, x1, y + kItemHeight, kRampGreyedItem, Label,
                             std::string(e->caption), {}});
    }
    table.push_back({});
    pullDown = std::move(table);
    // The layer pointer is taken after the move, from pullDown itself.
    guiLayers[kPullDownLayer] = pullDown->data();
}

void MenuMode::ClosePullDown() {
    // Cleared even when nothing is open.
    focusEntry_ = -1;
    if (!pullDown) return;
    guiLayers[kPullDownLayer] = nullptr;
    // Destroy goes out now; the records stay until the pass is over (see retired_).
    SendDestroy(*this, *pullDown);
    // Commands run from MenuItem's Click on a widget of this very table, and SendToAll may be
    // walking it, so the table is moved to retired_ rather than freed; MenuLoop empties retired_
    // once the pass's handlers and redraw are done.
    retired_.push_back(std::move(*pullDown));
    pullDown.reset();
}

void MenuMode::ShowDialog(WidgetTable& table) {
    guiLayers[0] = table.data();
    // The keys go first to the dialog's list, page strip or text entry, if it has one.
    focusWidget_ = -1;
    // The about panel never gets a focused widget: the condition stops the loop at once for it.
    for (int i = 0; table.data() != aboutPanel.data() && i < TableLength(table.data()); ++i)
        if (TakesOwnKeys(table[static_cast<std::size_t>(i)]) || table[static_cast<std::size_t>(i)].handler == TextEntry) {
            focusWidget_ = i;
            break;
        }
}

void MenuMode::ShowAboutPanel() { ShowDialog(aboutPanel); }

void MenuMode::Note(GuiResult result) {
    // Other results change nothing.
    if (result == GuiResult::LeaveMenu) leaveRequested = true;
    if (result == GuiResult::Redraw) redraw_ = true;
}

void MenuMode::SendToAll(GuiMessage message, int x, int y) {
    // A handler may change the layers; the ones in force when the message went out get it.
    const auto layers = guiLayers;
    for (Widget* layer : layers) {
        if (!layer) continue;
        // Layers go from 0 upward, each table up to its terminator, the widget with no handler.
        for (Widget* w = layer; w->handler; ++w) Note(w->handler(*this, message, x, y, *w));
    }
}

// The last widget holding the point wins: a higher layer over a lower one, and within a table a
// later widget over an earlier one. inPullDown tells whether that winner is in the pull-down's
// layer.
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
    // The focus ring is drawn after every widget, so nothing covers it, and before the image goes
    // to the screen.
    DrawFocus();
    s.PresentGui();
}

Widget* MenuMode::FocusedWidget() {
    Widget* dialog = guiLayers[0];
    // No widget when layer 0 is empty or the about panel, or when focusWidget_ lies outside the
    // table.
    if (!dialog || dialog == aboutPanel.data() || focusWidget_ < 0 || focusWidget_ >= TableLength(dialog)) return nullptr;
    return &dialog[focusWidget_];
}

void MenuMode::DrawFocus() {
    // A ring is drawn only while the keyboard is in use, and at most one: the pull-down's entry,
    // else the dialog's focused widget, else a bar title over the about panel.
    if (!keyboardUsed_) return;
    GuiScreen& s = screen();
    if (pullDown) {
        if (focusEntry_ < 0 || focusEntry_ >= TableLength(pullDown->data())) return;
        const Widget& e = (*pullDown)[static_cast<std::size_t>(focusEntry_)];
        // The ring reaches back over the 5-pixel indent: its left edge is the pull-down's x0 + 1.
        s.DrawOutline({e.left - kPullDownIndent + 1, e.top, e.right - 1, e.bottom}, kHostGuiNavy);
        return;
    }
    if (Widget* w = FocusedWidget()) {
        s.DrawOutline({w->left - kRingGap, w->top - kRingGap, w->right + kRingGap, w->bottom + kRingGap + 1}, kHostGuiWhite);
        return;
    }
    if (guiLayers[0] == aboutPanel.data() && focusTitle_ >= 0 && focusTitle_ < TableLength(menuBar.data())) {
        const Widget& t = menuBar[static_cast<std::size_t>(focusTitle_)];
        s.DrawOutline({t.left - kRingGap, t.top, t.right + kRingGap, t.bottom + 1}, kHostGuiNavy);
    }
}

void MenuMode::Press(Widget& w) {
    // A click made up at the widget's centre: a widget at 0-240 by 150-181 gets (120, 165).
    Note(w.handler(*this, GuiMessage::Click, (w.left + w.right) / 2, (w.top + w.bottom) / 2, w));
}

void MenuMode::PressKey(std::uint8_t code) {
    // Alt+Return and F1 act wherever the focus is; other keys go to the bar while a pull-down is
    // open or no dialog is up, otherwise to the dialog.
    if (code == kPcReturn && pcKeyboard().AltDown()) {
        services_.ToggleFullScreen();
        redraw_ = true;
        return;
    }
    if (code == kPcF1) {
        leaveRequested = true;
        return;
    }
    const bool dialog = guiLayers[0] && guiLayers[0] != aboutPanel.data();
    if (pullDown || !dialog) BarKey(code);
    else DialogKey(code);
}

void MenuMode::BarKey(std::uint8_t code) {
    switch (code) {
        // Escape closes an open pull-down; with none open, it leaves the menu.
        case kPcEscape:
            if (!pullDown) {
                leaveRequested = true;
                return;
            }
            ClosePullDown();
            redraw_ = true;
            return;
        case kPcLeft: MoveTitle(-1); return;
        case kPcRight: MoveTitle(1); return;
        // Down opens the focused title's pull-down or moves down it; Up does nothing on the bare
        // bar.
        case kPcDown:
            if (pullDown) MoveEntry(1);
            else OpenFocusedPullDown();
            return;
        case kPcUp:
            if (pullDown) MoveEntry(-1);
            return;
        // Return opens the pull-down, or chooses its focused entry as a click would.
        case kPcReturn:
            if (!pullDown) OpenFocusedPullDown();
            else if (focusEntry_ >= 0 && focusEntry_ < TableLength(pullDown->data())) Press((*pullDown)[static_cast<std::size_t>(focusEntry_)]);
            return;
        default: return;
    }
}

void MenuMode::DialogKey(std::uint8_t code) {
    Widget* focused = FocusedWidget();
    switch (code) {
        // Escape drops the dialog without applying anything and puts the about panel back.
        case kPcEscape:
            ShowAboutPanel();
            redraw_ = true;
            return;
        case kPcTab: MoveFocus(pcKeyboard().ShiftDown() ? -1 : 1); return;
        case kPcReturn:
            // A plain focused widget such as a button or radio is pressed. From a text entry or
            // with no focus, the dialog's first Button is pressed, or nothing when it has none. A
            // list or page strip gets Return below, as a KeyDown.
            if (focused && focused->handler != TextEntry && !TakesOwnKeys(*focused)) {
                Press(*focused);
                return;
            }
            if (!focused || focused->handler == TextEntry) {
                // The dialog's first button is the one Return presses from a text entry.
                for (Widget* w = guiLayers[0]; w->handler; ++w)
                    if (w->handler == Button) {
                        Press(*w);
                        return;
                    }
                return;
            }
            break;
        default: break;
    }
    // Every other key goes to the focused widget as KeyDown, with the key code in x.
    if (focused) Note(focused->handler(*this, GuiMessage::KeyDown, code, 0, *focused));
}

void MenuMode::MoveTitle(int step) {
    std::vector<int> titles;
    for (int i = 0; i < TableLength(menuBar.data()); ++i)
        if (menuBar[static_cast<std::size_t>(i)].handler == MenuTitle) titles.push_back(i);
    if (titles.empty()) return;
    const auto at = std::find(titles.begin(), titles.end(), focusTitle_);
    const int n = static_cast<int>(titles.size());
    // Wraps both ways; adding n keeps a step of -1 from going below zero. With six titles at table
    // indices 1-6 and the focus on 6, step 1 gives (5 + 1 + 6) % 6 = 0, the first title. A focus
    // on no title goes to the first whatever the step.
    focusTitle_ = at == titles.end() ? titles.front() : titles[static_cast<std::size_t>((at - titles.begin() + step + n) % n)];
    keyboardUsed_ = true;
    redraw_ = true;
    // With a pull-down open, moving along the bar opens the new title's pull-down instead.
    if (pullDown) OpenFocusedPullDown();
}

void MenuMode::OpenFocusedPullDown() {
    // With no valid title focused, MoveTitle(1) picks the first one; OpenPullDown leaves
    // focusEntry_ at -1, so MoveEntry(1) then focuses its first entry.
    if (focusTitle_ < 0 || focusTitle_ >= TableLength(menuBar.data())) {
        focusTitle_ = -1;
        MoveTitle(1);
        if (focusTitle_ < 0) return;
    }
    OpenPullDown(menuBar[static_cast<std::size_t>(focusTitle_)]);
    keyboardUsed_ = true;
    redraw_ = true;
    MoveEntry(1);
}

void MenuMode::MoveEntry(int step) {
    if (!pullDown) return;
    std::vector<int> items;
    for (int i = 0; i < TableLength(pullDown->data()); ++i)
        if ((*pullDown)[static_cast<std::size_t>(i)].handler == MenuItem) items.push_back(i);
    if (items.empty()) return;
    const auto at = std::find(items.begin(), items.end(), focusEntry_);
    const int n = static_cast<int>(items.size());
    // Only MenuItem widgets count, so the frame, ticks and greyed entries are skipped; from no
    // focus, Down goes to the first entry and Up to the last.
    focusEntry_ = at == items.end() ? (step > 0 ? items.front() : items.back())
                                    : items[static_cast<std::size_t>((at - items.begin() + step + n) % n)];
    keyboardUsed_ = true;
    redraw_ = true;
}

void MenuMode::MoveFocus(int step) {
    Widget* dialog = guiLayers[0];
    std::vector<int> focusable;
    for (int i = 0; i < TableLength(dialog); ++i)
        if (TakesFocus(dialog[i])) focusable.push_back(i);
    if (focusable.empty()) return;
    const auto at = std::find(focusable.begin(), focusable.end(), focusWidget_);
    const int n = static_cast<int>(focusable.size());
    // The same wrap over the widgets of layer 0 that TakesFocus accepts: from no focus, Tab goes
    // to the first and Shift+Tab to the last.
    focusWidget_ = at == focusable.end() ? (step > 0 ? focusable.front() : focusable.back())
                                         : focusable[static_cast<std::size_t>((at - focusable.begin() + step + n) % n)];
    keyboardUsed_ = true;
    redraw_ = true;
}

// Acts on each key that went down, in code order, and stops once leaving is asked for, so no later
// key acts. Arrow and page keys start a repeat: the first comes kRepeatDelayMilliseconds after the
// press, then one every kRepeatMilliseconds while the key stays down. Returns whether any key was
// acted on.
bool MenuMode::TakeKeys() {
    bool any = false;
    const std::uint32_t now = clock_.Milliseconds();
    for (int code = 1; code < 256 && !leaveRequested; ++code) {
        const auto key = static_cast<std::uint8_t>(code);
        if (!pcKeyboard().WentDown(key)) continue;
        any = true;
        PressKey(key);
        const bool moves = key == kPcUp || key == kPcDown || key == kPcLeft || key == kPcRight || key == kPcPageUp ||
                           key == kPcPageDown;
        if (moves) {
            repeatKey_ = key;
            repeatAt_ = now + kRepeatDelayMilliseconds;
        }
    }
    // Releasing the key ends its repeat.
    if (repeatKey_ && !pcKeyboard().IsDown(repeatKey_)) repeatKey_ = 0;
    // The clock wraps; the difference does not.
    if (!any && repeatKey_ && !leaveRequested && static_cast<std::int32_t>(now - repeatAt_) >= 0) {
        PressKey(repeatKey_);
        repeatAt_ = now + kRepeatMilliseconds;
        any = true;
    }
    return any;
}

// Each pass takes one click edge, the keys and one host message, and redraws at most once before
// the wheel is handled; it returns only once leaveRequested is set.
void MenuMode::MenuLoop() {
    GuiScreen& s = screen();
    s.EnterGuiMode();
    // The F1 that opened the menu, and any key held with it, count only once released.
    pcKeyboard().IgnoreHeldKeys();
    keyboardUsed_ = false;
    focusTitle_ = -1;
    focusEntry_ = -1;
    repeatKey_ = 0;
    RedrawAll();
    // The button state on entry counts as already down, so a button held while the menu opens
    // makes no click.
    bool previousButton = s.PollMouse();
    leaveRequested = false;

    for (;;) {
        redraw_ = false;
        bool busy = false;
        const bool button = s.PollMouse();

        // Only the press counts, not a button held down.
        if (button && !previousButton) {
            busy = true;
            // The mouse has taken over: the focus ring goes until a key moves it again.
            if (keyboardUsed_) redraw_ = true;
            keyboardUsed_ = false;
            bool inPullDown = false;
            Widget* hit = HitTest(s.mouseX, s.mouseY, &inPullDown);
            // A click off the pull-down closes it, and the widget under the pointer still gets the
            // click: a click on another title closes one pull-down and opens the next.
            if (pullDown && (!hit || !inPullDown)) {
                ClosePullDown();
                redraw_ = true;
            }
            if (hit) Note(hit->handler(*this, GuiMessage::Click, s.mouseX, s.mouseY, *hit));
        }

        pcKeyboard().Poll();
        // Escape, Tab, Return and F1 move about the menu; they type nothing into a text entry.
        const bool moved = pcKeyboard().WentDown(kPcEscape) || pcKeyboard().WentDown(kPcTab) ||
                           pcKeyboard().WentDown(kPcReturn) || pcKeyboard().WentDown(kPcF1);
        if (pcKeyboard().NewKeyPressed() && !moved) {
            busy = true;
            // Key goes to every widget, with the pointer's place, for what a text entry types;
            // TakeKeys then handles the moving keys.
            SendToAll(GuiMessage::Key, s.mouseX, s.mouseY);
        }
        if (TakeKeys()) busy = true;

        if (redraw_) RedrawAll();
        // This pass's handlers and redraw are done, so the pull-downs retired during it can go.
        retired_.clear();

        // One host message is taken per pass.
        const HostEvent event = s.host().PumpOneMessage();
        // The window was uncovered: the picture it gets back is the menu's.
        if (event == HostEvent::kPaint) s.PresentGui();
        if (event == HostEvent::kWheelUp || event == HostEvent::kWheelDown) {
            s.PollMouse();
            redraw_ = false;
            if (Widget* hit = HitTest(s.mouseX, s.mouseY, nullptr))
                Note(hit->handler(*this, GuiMessage::Wheel, event == HostEvent::kWheelUp ? -1 : 1, 0, *hit));
            if (redraw_) RedrawAll();
        }
        if (event == HostEvent::kQuit) {
            services_.RequestExit();
            leaveRequested = true;
        }
        if (leaveRequested) {
            s.LeaveGuiMode();
            // Whatever key chose to leave stays with the menu: the Electron never sees it.
            pcKeyboard().IgnoreHeldKeys();
            return;
        }
        // Stored only on a pass that stays, for the next pass's press edge.
        previousButton = button;
        // A pass with nothing to do sleeps a little, so the menu does not keep a core busy.
        if (!busy && event == HostEvent::kNone) clock_.Sleep(kIdleSleepMilliseconds);
    }
}

// Every message but Click is passed on to Label.
GuiResult MenuTitle(MenuMode& menu, GuiMessage message, int x, int y, Widget& w) {
    if (message == GuiMessage::Click) {
        menu.OpenPullDown(w);
        return GuiResult::Redraw;
    }
    return Label(menu, message, x, y, w);
}

GuiResult MenuItem(MenuMode& menu, GuiMessage message, int x, int y, Widget& w) {
    if (message == GuiMessage::Click) {
        // An item without a command, or with an empty one, does nothing on a click but still asks
        // for a redraw.
        if (const Command* command = std::get_if<Command>(&w.data); command && *command) (*command)(menu);
        return GuiResult::Redraw;
    }
    return Label(menu, message, x, y, w);
}

// The pull-down is closed before saving; the result, with the reason for any failure, goes on the
// message line.
void QuickSaveState(MenuMode& menu) {
    menu.ClosePullDown();
    const Status saved = menu.services().SaveState(kQuickSnapshotName);
    menu.ShowMessage(saved ? std::string("Saved ") + kQuickSnapshotName
                          : std::string("Quick save failed: ") + kQuickSnapshotName + ": " + saved.reason());
}

void QuickLoadState(MenuMode& menu) {
    menu.ClosePullDown();
    const Status loaded = menu.services().LoadState(kQuickSnapshotName);
    menu.ShowMessage(loaded ? std::string("Loaded ") + kQuickSnapshotName
                           : std::string("Quick load failed: ") + kQuickSnapshotName + ": " + loaded.reason());
}

// The file name comes from NextFreeGrabName and shows in the message either way.
void QuickScreenGrab(MenuMode& menu) {
    menu.ClosePullDown();
    const std::string name = NextFreeGrabName();
    const Status grabbed = menu.services().GrabScreen(name);
    menu.ShowMessage(grabbed ? "Saved " + name : "Screen grab failed: " + name + ": " + grabbed.reason());
}

// Only the flag: MenuLoop leaves at the end of the pass.
void BackToElectron(MenuMode& menu) { menu.leaveRequested = true; }

// Leaves the menu and asks the services to end the program.
void ExitToOperatingSystem(MenuMode& menu) {
    menu.leaveRequested = true;
    menu.services().RequestExit();
}

void SuperHardReset(MenuMode& menu) {
    menu.services().SuperHardReset();
    menu.ClosePullDown();
}

void EjectTape(MenuMode& menu) {
    menu.services().EjectTape();
    menu.ClosePullDown();
}

void EjectDisc(MenuMode& menu) {
    menu.services().EjectDisc();
    menu.ClosePullDown();
}

void EjectDisc1(MenuMode& menu) {
    menu.services().EjectDisc(1);
    menu.ClosePullDown();
}

namespace {

// Reads the drive's protection and sets its opposite; the ticks of the Write protect entries read
// the same value.
void ToggleWriteProtect(MenuMode& menu, int drive) {
    MenuServices& services = menu.services();
    services.SetDiscWriteProtect(drive, !services.DiscWriteProtect(drive));
    menu.ClosePullDown();
}

// Slots are numbered 1 and 2, as in the menu's captions.
void RemoveCartridge(MenuMode& menu, int slot) {
    menu.services().RemoveCartridge(slot);
    menu.ClosePullDown();
    menu.ShowMessage("Removed the cartridge from slot " + std::to_string(slot));
}

}  // namespace

void ToggleWriteProtect0(MenuMode& menu) { ToggleWriteProtect(menu, 0); }
void ToggleWriteProtect1(MenuMode& menu) { ToggleWriteProtect(menu, 1); }
bool IsWriteProtected0(MenuMode& menu) { return menu.services().DiscWriteProtect(0); }
bool IsWriteProtected1(MenuMode& menu) { return menu.services().DiscWriteProtect(1); }
void RemoveCartridge1(MenuMode& menu) { RemoveCartridge(menu, 1); }
void RemoveCartridge2(MenuMode& menu) { RemoveCartridge(menu, 2); }

// Flips the paused state; IsPaused draws the Pause entry's tick from it.
void TogglePause(MenuMode& menu) {
    menu.services().SetPaused(!menu.services().Paused());
    menu.ClosePullDown();
}

bool IsPaused(MenuMode& menu) { return menu.services().Paused(); }

}  // namespace kestrove
