// The general widget types. Widgets keep no state of their own: each Draw shows the state its
// fields point at, so a dialog always shows what its owner holds.
#include "gui/Widget.h"

#include "gui/FileBrowser.h"
#include "gui/GuiScreen.h"
#include "gui/MenuMode.h"
#include "gui/SettingsDialog.h"
#include "input/PcKeyboard.h"

namespace kestrove {

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr int kBorder = 2;          // buttons and radio buttons: the border round the face
constexpr int kCaptionGap = 6;      // a radio button's caption starts this far right of it
constexpr int kCaptionClipGap = 5;  // ... and is clipped from one pixel before
constexpr int kOne = 65536;         // 1.0 in the triangle's 16.16 fixed point
constexpr int kHalfShift = 17;      // the half width in pixels: half >> 17

// The arrow of a scroll button: rows from the apex, each about (width - 2) / (height - 2)
// pixels wider than the one before, in 16.16 fixed point.
void DrawTriangle(GuiScreen& screen, const Widget& w, bool pointsUp) {
    const int rows = w.bottom - w.top - 2;
    if (rows <= 0) return;  // no room for an arrow (and no division by zero)
    const int step = static_cast<int>(static_cast<long long>(w.right - w.left - 2) * kOne / rows);
    const int centre = (w.left + w.right) >> 1;
    long long half = kOne;
    for (int i = 0; i < rows; ++i) {
        const int y = pointsUp ? w.top + 1 + i : w.bottom - 1 - i;
        const int reach = static_cast<int>(half >> kHalfShift);
        screen.FillSpan(centre - reach, y, centre + reach, kHostElectronFirst);
        half += step;
    }
}

GuiResult Scroll(MenuMode& menu, GuiMessage message, Widget& w, bool up) {
    if (message == GuiMessage::Draw) {
        menu.screen().FillRect(w.left, w.top, w.right, w.bottom, w.param);
        DrawTriangle(menu.screen(), w, up);
        return GuiResult::NoChange;
    }
    if (message == GuiMessage::Click) {
        // No bound here: the int's user limits it.
        if (int* const* value = std::get_if<int*>(&w.text); value && *value) **value += up ? -1 : 1;
        return GuiResult::Redraw;
    }
    return GuiResult::NoChange;
}

}  // namespace

void SetClipTo(GuiScreen& screen, const Widget& w) { screen.SetClip(w.left, w.top, w.right, w.bottom); }

void DrawCentred(GuiScreen& screen, const Widget& w, std::string_view text, int y, int ramp) {
    const int width = screen.MeasureText(text);
    screen.DrawText(text, ((w.left + w.right) >> 1) - (width >> 1), y, ramp);
}

std::string_view Caption(const Widget& widget) {
    struct Visitor {
        std::string_view operator()(std::monostate) const { return {}; }
        std::string_view operator()(std::string_view text) const { return text; }
        std::string_view operator()(const std::string* text) const { return text ? std::string_view(*text) : std::string_view(); }
        std::string_view operator()(const std::string& text) const { return text; }
        std::string_view operator()(std::string* text) const { return text ? std::string_view(*text) : std::string_view(); }
        std::string_view operator()(int*) const { return {}; }
    };
    return std::visit(Visitor{}, widget.text);
}

GuiResult Frame(MenuMode& menu, GuiMessage message, int, int, Widget& w) {
    if (message == GuiMessage::Draw) menu.screen().FillRect(w.left, w.top, w.right, w.bottom, w.param);
    return GuiResult::NoChange;
}

GuiResult Label(MenuMode& menu, GuiMessage message, int, int, Widget& w) {
    if (message == GuiMessage::Draw) {
        SetClipTo(menu.screen(), w);
        menu.screen().DrawText(Caption(w), w.left, w.top, w.param);
    }
    return GuiResult::NoChange;
}

GuiResult CentredLabel(MenuMode& menu, GuiMessage message, int, int, Widget& w) {
    if (message == GuiMessage::Draw) {
        SetClipTo(menu.screen(), w);
        DrawCentred(menu.screen(), w, Caption(w), w.top, w.param);
    }
    return GuiResult::NoChange;
}

GuiResult Button(MenuMode& menu, GuiMessage message, int, int, Widget& w) {
    if (message == GuiMessage::Draw) {
        GuiScreen& screen = menu.screen();
        screen.FillRect(w.left, w.top, w.right, w.bottom, kHostGuiGrey);
        screen.FillRect(w.left + kBorder, w.top + kBorder, w.right - kBorder, w.bottom - kBorder, 0);
        SetClipTo(screen, w);
        DrawCentred(screen, w, Caption(w), w.top + kBorder, w.param);
        return GuiResult::NoChange;
    }
    if (message == GuiMessage::Click) {
        if (const Command* command = std::get_if<Command>(&w.data); command && *command) (*command)(menu);
        return GuiResult::Redraw;
    }
    return GuiResult::NoChange;
}

namespace {

// A radio button or tick box: a light grey box, white inside when on, the caption beside it.
void DrawChoiceBox(GuiScreen& screen, const Widget& w, bool on) {
    screen.FillRect(w.left, w.top, w.right, w.bottom, kHostGuiLightGrey);
    screen.FillRect(w.left + kBorder, w.top + kBorder, w.right - kBorder, w.bottom - kBorder, on ? kHostElectronFirst : 0);
    DrawCaptionBeside(screen, w);
}

}  // namespace

void DrawCaptionBeside(GuiScreen& screen, const Widget& w) {
    const std::string_view caption = Caption(w);
    screen.SetClip(w.right + kCaptionClipGap, w.top, w.right + kCaptionClipGap + screen.MeasureText(caption), w.bottom);
    screen.DrawText(caption, w.right + kCaptionGap, w.top, kRampText);
}

GuiResult Radio(MenuMode& menu, GuiMessage message, int, int, Widget& w) {
    // The group's int, alone or with what runs when a click changes it.
    int* value = nullptr;
    Command changed = nullptr;
    if (int* const* group = std::get_if<int*>(&w.data)) value = *group;
    if (const Toggle* toggle = std::get_if<Toggle>(&w.data)) {
        value = toggle->value;
        changed = toggle->changed;
    }
    if (message == GuiMessage::Draw) {
        DrawChoiceBox(menu.screen(), w, value && *value == w.param);
        return GuiResult::NoChange;
    }
    if (message == GuiMessage::Click && value && *value != w.param) {
        *value = w.param;
        if (changed) changed(menu);
        return GuiResult::Redraw;
    }
    return GuiResult::NoChange;
}

GuiResult TextEntry(MenuMode& menu, GuiMessage message, int, int, Widget& w) {
    std::string* const* buffer = std::get_if<std::string*>(&w.text);
    std::string* text = buffer ? *buffer : nullptr;
    if (message == GuiMessage::Draw) {
        SetClipTo(menu.screen(), w);
        DrawCentred(menu.screen(), w, Caption(w), w.top + kBorder, kRampText);
        return GuiResult::NoChange;
    }
    if (message != GuiMessage::Key || !text) return GuiResult::NoChange;

    // No focus and no cursor: the character of the keys now held goes to every text entry.
    const std::uint8_t ch = menu.pcKeyboard().KeyToChar();
    if (ch == kBackspace) {
        if (text->empty()) return GuiResult::NoChange;
        text->pop_back();
        return GuiResult::Redraw;
    }
    // The text holds at most param - 1 characters, as a buffer of param bytes with its
    // terminator would.
    const std::size_t length = text->size() + (ch ? 1 : 0);
    if (static_cast<long long>(length) >= w.param) return GuiResult::NoChange;
    if (ch) text->push_back(static_cast<char>(ch));
    return GuiResult::Redraw;
}

GuiResult ScrollUp(MenuMode& menu, GuiMessage message, int, int, Widget& w) { return Scroll(menu, message, w, true); }

GuiResult ScrollDown(MenuMode& menu, GuiMessage message, int, int, Widget& w) { return Scroll(menu, message, w, false); }

GuiResult Backdrop(MenuMode& menu, GuiMessage message, int, int, Widget&) {
    if (message == GuiMessage::Draw) menu.screen().DrawBackdrop();
    return GuiResult::NoChange;
}

GuiResult TickBox(MenuMode& menu, GuiMessage message, int, int, Widget& w) {
    const Toggle* toggle = std::get_if<Toggle>(&w.data);
    int* value = toggle ? toggle->value : nullptr;
    if (message == GuiMessage::Draw) {
        DrawChoiceBox(menu.screen(), w, value && *value);
        return GuiResult::NoChange;
    }
    if (message == GuiMessage::Click && value) {
        *value = *value ? 0 : 1;
        if (toggle->changed) toggle->changed(menu);
        return GuiResult::Redraw;
    }
    return GuiResult::NoChange;
}

bool TakesFocus(const Widget& w) {
    return w.handler == Button || w.handler == Radio || w.handler == TickBox || w.handler == TextEntry ||
           w.handler == OptionStepper || TakesOwnKeys(w);
}

bool TakesOwnKeys(const Widget& w) { return w.handler == FileList || w.handler == PageStrip; }

void SendDestroy(MenuMode& menu, WidgetTable& table) {
    for (Widget& w : table) {
        if (!w.handler) break;
        w.handler(menu, GuiMessage::Destroy, 0, 0, w);
    }
}

void ReleaseTable(MenuMode& menu, WidgetTable& table) {
    SendDestroy(menu, table);
    // The captions and holders go with their records.
    WidgetTable().swap(table);
}

}  // namespace kestrove
