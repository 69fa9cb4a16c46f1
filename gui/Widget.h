#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrove {

class GuiScreen;
class MenuMode;

// What menu mode asks of a widget. x and y are the mouse position for Click and Key; for KeyDown
// x is the key's PC code, for Wheel the rows to scroll (negative: up); else both are 0.
enum class GuiMessage : int {
    Draw = 1,     // to every widget of every layer on each full redraw
    Destroy = 4,  // to each widget of a built table just before it is released
    Click = 5,    // to the one widget under the mouse when the left button goes down
    Key = 6,      // to every widget of every layer when a key goes down
    KeyDown = 7,  // to the dialog's widget with the keyboard focus when a key goes down or repeats
    Wheel = 8,    // to the one widget under the mouse when the wheel turns
};

// A handler's answer.
enum class GuiResult : int {
    NoChange = 0,
    LeaveMenu = 2,  // menu mode ends after this pass of its loop
    Redraw = 3,     // everything is redrawn after this pass of its loop
};

struct Widget;
struct MenuEntry;

// A widget type: what it does with each message.
using WidgetHandler = GuiResult (*)(MenuMode& menu, GuiMessage message, int x, int y, Widget& widget);
// What a button or a menu entry runs.
using Command = void (*)(MenuMode& menu);

// A widget's text field: nothing; a caption the program keeps (a constant, or a string whose
// contents change while the table is shown); a caption of its own (built tables own a copy of
// each); a text entry's buffer; or the int a scroll button changes.
using WidgetText = std::variant<std::monostate, std::string_view, const std::string*, std::string, std::string*, int*>;
// The int a tick box (0 or 1) or a radio group holds, and what runs when a click changes it.
struct Toggle {
    int* value = nullptr;
    Command changed = nullptr;
};

// A widget's data field: nothing; the int a radio group writes; a command; a menu title's
// entry list (ended by a null caption); or a tick box's or radio group's toggle.
using WidgetData = std::variant<std::monostate, int*, Command, const MenuEntry*, Toggle>;

// One row of a GUI table: a rectangle of GuiImage pixels with a type handler. Its filled box
// covers the columns left to right - 1 and the rows top to bottom; a point is on it when
// left <= x < right and top <= y < bottom.
struct Widget {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int param = 0;  // a colour or ramp base, a radio button's value, or a text entry's size limit
    WidgetHandler handler = nullptr;  // null ends a table
    WidgetText text;
    WidgetData data;

    bool Contains(int x, int y) const { return left <= x && x < right && top <= y && y < bottom; }
};

// A dialog: widgets in drawing order, ended by a record whose handler is null.
using WidgetTable = std::vector<Widget>;

// A menu entry: a caption and its command, or no command (shown greyed). The caption "<>" is a
// separator; a null caption ends a list. An entry that switches something on and off has a
// test of its state, and shows a tick while it is on.
struct MenuEntry {
    const char* caption;
    Command command;
    bool (*ticked)(MenuMode& menu) = nullptr;
};

inline constexpr char kMenuSeparator[] = "<>";

// The caption, buffer text or nothing a widget's text field holds.
std::string_view Caption(const Widget& widget);

// Limits drawing to the widget's rectangle.
void SetClipTo(GuiScreen& screen, const Widget& widget);
// Draws text centred between the widget's sides (both halvings round down, as arithmetic shifts
// do), its top at y.
void DrawCentred(GuiScreen& screen, const Widget& widget, std::string_view text, int y, int ramp);
// Draws the widget's caption just right of it, as radio buttons and tick boxes show theirs.
void DrawCaptionBeside(GuiScreen& screen, const Widget& widget);

// The general widget types.
GuiResult Frame(MenuMode& menu, GuiMessage message, int x, int y, Widget& widget);
GuiResult Label(MenuMode& menu, GuiMessage message, int x, int y, Widget& widget);
GuiResult CentredLabel(MenuMode& menu, GuiMessage message, int x, int y, Widget& widget);
GuiResult Button(MenuMode& menu, GuiMessage message, int x, int y, Widget& widget);
GuiResult Radio(MenuMode& menu, GuiMessage message, int x, int y, Widget& widget);
GuiResult TextEntry(MenuMode& menu, GuiMessage message, int x, int y, Widget& widget);
GuiResult ScrollUp(MenuMode& menu, GuiMessage message, int x, int y, Widget& widget);
GuiResult ScrollDown(MenuMode& menu, GuiMessage message, int x, int y, Widget& widget);
GuiResult Backdrop(MenuMode& menu, GuiMessage message, int x, int y, Widget& widget);
GuiResult TickBox(MenuMode& menu, GuiMessage message, int x, int y, Widget& widget);

// Whether a widget type can hold the keyboard focus in a dialog.
bool TakesFocus(const Widget& widget);
// Whether a widget type takes Return and the arrows itself when it has the focus (a list, a
// strip of page tabs), and so has the focus when its dialog opens.
bool TakesOwnKeys(const Widget& widget);

// Sends Destroy to each widget of a built table, up to its terminator.
void SendDestroy(MenuMode& menu, WidgetTable& table);
// Sends Destroy to each widget of a built table, then frees it with its captions.
void ReleaseTable(MenuMode& menu, WidgetTable& table);

// The rows a table holds before its terminator.
inline int TableLength(const Widget* table) {
    int n = 0;
    while (table && table[n].handler) ++n;
    return n;
}

}  // namespace kestrove
