// The settings dialog: a page of options for each part of the emulator, laid out from the
// options the emulator lists.
#include "gui/SettingsDialog.h"

#include <string>

#include "gui/GraphicsSetup.h"
#include "gui/GuiScreen.h"
#include "gui/MenuMode.h"
#include "gui/SaveDialog.h"
#include "input/PcKeyboard.h"

namespace kestrove {

namespace {

// The strip: a tab for each page, side by side across the whole width.
constexpr int kTabWidth = 124;
constexpr int kTabPitch = 129;
constexpr int kBorder = 2;
// A tick box, radio button or stepper box is a square this size; its caption follows it.
constexpr int kBox = 25;
// The two columns, and the gap between one option and the next in a column.
constexpr int kColumnLeft[] = {40, 340};
constexpr int kOptionGap = 12;
// A stepper: its "-" box, the number between, its "+" box.
constexpr int kNumberWidth = 70;
constexpr int kStepperWidth = kBox + kNumberWidth + kBox;
// The Display page's way to the Graphics Setup dialog.
constexpr int kButtonWidth = 250;
constexpr int kButtonHeight = 31;

// The rows an option takes on its page.
int RowsOf(const Option& option) {
    return option.kind == OptionKind::kChoice ? static_cast<int>(option.choices.size()) : 1;
}

std::string NumberText(const Option& option, int value) { return std::to_string(value) + std::string(option.unit); }

// A stepper's box: a radio button's frame with a minus or a plus drawn in white bars.
constexpr int kSignReach = 6;  // each bar reaches this far either side of the box's centre
void DrawStepBox(GuiScreen& screen, int left, int top, bool plus) {
    screen.FillRect(left, top, left + kBox, top + kBox, kHostGuiLightGrey);
    screen.FillRect(left + kBorder, top + kBorder, left + kBox - kBorder, top + kBox - kBorder, 0);
    const int x = left + kBox / 2;
    const int y = top + kBox / 2;
    // FillRect's bottom row is inclusive: each bar is two pixels thick.
    screen.FillRect(x - kSignReach, y - 1, x + kSignReach + 1, y, kHostElectronFirst);
    if (plus) screen.FillRect(x - 1, y - kSignReach, x + 1, y + kSignReach, kHostElectronFirst);
}

}  // namespace

Rect SettingsDialog::TabRect(int page) {
    const int left = page * kTabPitch;
    return {left, kStripTop, left + kTabWidth, kStripBottom};
}

void SettingsDialog::LayOut(std::vector<Option> list) {
    options = std::move(list);
    values.assign(options.size(), 0);
    for (int p = 0; p < kSettingsPageCount; ++p) pages[static_cast<std::size_t>(p)] = LayOutPage(p);
}

WidgetTable SettingsDialog::LayOutPage(int shown) {
    WidgetTable table = {
        {0, 28, 640, 511, 0, Frame, {}, {}},
        {0, 37, 639, 62, kRampRed, CentredLabel, std::string_view("Settings"), {}},
        {0, kStripTop, GuiScreen::kGuiWidth, kStripBottom, 0, PageStrip, {}, {}},
    };
    int column = 0;
    int y = kContentTop;
    // Starts the next option in the second column when it would pass the foot of the first.
    auto room = [&](int height) {
        if (y + height > kContentBottom && column == 0) {
            column = 1;
            y = kContentTop;
        }
        return kColumnLeft[column];
    };
    for (std::size_t i = 0; i < options.size(); ++i) {
        const Option& option = options[i];
        if (static_cast<int>(option.page) != shown) continue;
        const int x = room(RowsOf(option) * kRowPitch - (kRowPitch - kBox));
        const Toggle changed{&values[i], SettingChanged};
        switch (option.kind) {
            case OptionKind::kSwitch:
                table.push_back({x, y, x + kBox, y + kBox, 0, TickBox, option.caption, changed});
                y += kRowPitch;
                break;
            case OptionKind::kChoice:
                for (std::size_t c = 0; c < option.choices.size(); ++c, y += kRowPitch)
                    table.push_back({x, y, x + kBox, y + kBox, static_cast<int>(c), Radio, option.choices[c].caption, changed});
                break;
            case OptionKind::kNumber:
                table.push_back({x, y, x + kStepperWidth, y + kBox, static_cast<int>(i), OptionStepper, option.caption, {}});
                y += kRowPitch;
                break;
        }
        y += kOptionGap;
    }
    // The screen mode's options are the Graphics Setup dialog's; the Display page leads to it.
    if (shown == static_cast<int>(OptionPage::kDisplay)) {
        const int x = room(kButtonHeight);
        table.push_back({x, y, x + kButtonWidth, y + kButtonHeight, kRampText, Button, std::string_view("Set screen mode..."),
                         Command{OpenGraphicsSetup}});
    }
    table.push_back({322, 440, 639, 471, kRampText, Button, std::string_view("Close"), Command{CancelDialog}});
    table.push_back({});
    return table;
}

void SettingsDialog::Open(MenuMode& menu) {
    if (pages[0].empty()) LayOut(menu.services().Options());
    for (std::size_t i = 0; i < options.size(); ++i) values[i] = menu.services().OptionValue(i);
    ShowPage(menu, page);
}

void SettingsDialog::ShowPage(MenuMode& menu, int shown) {
    page = (shown % kSettingsPageCount + kSettingsPageCount) % kSettingsPageCount;
    menu.ShowDialog(pages[static_cast<std::size_t>(page)]);
}

void SettingsDialog::Apply(MenuMode& menu) {
    MenuServices& services = menu.services();
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (values[i] == services.OptionValue(i)) continue;
        const std::string said = services.ChooseOption(i, values[i]);
        if (!said.empty()) menu.ShowMessage(said);
        values[i] = services.OptionValue(i);
    }
}

GuiResult PageStrip(MenuMode& menu, GuiMessage message, int x, int, Widget& w) {
    SettingsDialog& d = menu.settings;
    if (message == GuiMessage::Draw) {
        GuiScreen& screen = menu.screen();
        for (int p = 0; p < kSettingsPageCount; ++p) {
            const Rect tab = SettingsDialog::TabRect(p);
            const bool shown = p == d.page;
            // The page shown is lit like a menu title; the others are buttons.
            screen.FillRect(tab.left, tab.top, tab.right, tab.bottom, kHostGuiGrey);
            screen.FillRect(tab.left + kBorder, tab.top + kBorder, tab.right - kBorder, tab.bottom - kBorder,
                            shown ? kHostGuiLightGrey : 0);
            const Widget face{tab.left, tab.top, tab.right, tab.bottom, 0, nullptr, {}, {}};
            SetClipTo(screen, face);
            DrawCentred(screen, face, PageCaption(static_cast<OptionPage>(p)), tab.top + kBorder,
                        shown ? kRampMenuTitle : kRampText);
        }
        return GuiResult::NoChange;
    }
    if (message == GuiMessage::Click) {
        for (int p = 0; p < kSettingsPageCount; ++p) {
            const Rect tab = SettingsDialog::TabRect(p);
            if (x < tab.left || x >= tab.right || p == d.page) continue;
            d.ShowPage(menu, p);
            return GuiResult::Redraw;
        }
        return GuiResult::NoChange;
    }
    if (message == GuiMessage::KeyDown && (x == kPcLeft || x == kPcRight)) {
        d.ShowPage(menu, d.page + (x == kPcLeft ? -1 : 1));
        return GuiResult::Redraw;
    }
    return GuiResult::NoChange;
}

GuiResult OptionStepper(MenuMode& menu, GuiMessage message, int x, int, Widget& w) {
    SettingsDialog& d = menu.settings;
    const std::size_t i = static_cast<std::size_t>(w.param);
    if (i >= d.options.size()) return GuiResult::NoChange;
    const Option& option = d.options[i];
    if (message == GuiMessage::Draw) {
        GuiScreen& screen = menu.screen();
        DrawStepBox(screen, w.left, w.top, false);
        DrawStepBox(screen, w.right - kBox, w.top, true);
        const Widget number{w.left + kBox, w.top, w.right - kBox, w.bottom, 0, nullptr, {}, {}};
        SetClipTo(screen, number);
        DrawCentred(screen, number, NumberText(option, d.values[i]), w.top, kRampText);
        DrawCaptionBeside(screen, w);
        return GuiResult::NoChange;
    }
    int step = 0;
    if (message == GuiMessage::Click) step = x < w.left + kBox ? -1 : x >= w.right - kBox ? 1 : 0;
    if (message == GuiMessage::KeyDown) step = x == kPcLeft ? -1 : x == kPcRight ? 1 : 0;
    const int value = ValidOptionValue(option, d.values[i] + step * option.step);
    if (value == d.values[i]) return GuiResult::NoChange;
    d.values[i] = value;
    d.Apply(menu);
    return GuiResult::Redraw;
}

void OpenSettings(MenuMode& menu) {
    menu.ClosePullDown();
    menu.settings.Open(menu);
}

void OpenMachineSettings(MenuMode& menu) {
    menu.settings.page = static_cast<int>(OptionPage::kMachine);
    OpenSettings(menu);
}

void SettingChanged(MenuMode& menu) { menu.settings.Apply(menu); }

}  // namespace kestrove
