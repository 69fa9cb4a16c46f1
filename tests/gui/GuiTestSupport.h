#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "gui/MenuMode.h"
#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {

// A font whose every glyph is `width` x `height` pixels with shades (row + column) % 8, so text
// widths are easy sums and drawn pixels are easy to predict.
void UseTestFont(GuiScreen& screen, int width = 8, int height = 20);
// The GUI font and backdrop of the data.uef the build makes.
bool UseBuiltResources(GuiScreen& screen);

std::uint8_t GuiPixel(const GuiScreen& screen, int x, int y);
// The number of pixels of the GuiImage that hold `colour` in the rectangle x0 <= x < x1,
// y0 <= y < y1.
int CountColour(const GuiScreen& screen, int x0, int y0, int x1, int y1, std::uint8_t colour);

// The widget of a table whose caption is `caption`; null when there is none.
Widget* FindCaption(Widget* table, std::string_view caption);

// Plays the user at the menu of a headless emulator, one step per poll of the keyboard (the
// machine polls once per frame, the menu loop once per pass). A step runs inside the poll, so
// it sees the emulator as the menu sees it.
class GuiDriver {
public:
    explicit GuiDriver(TestEmulator& t);
    ~GuiDriver();

    // Runs `action` at its turn, then waits `pollsAfter` polls before the next step.
    GuiDriver& Do(std::function<void()> action, int pollsAfter = 1);
    GuiDriver& Wait(int polls) { return Do([] {}, polls); }
    // Holds F1 until the menu is up.
    GuiDriver& OpenMenu();
    // A left-button press and release at a GuiImage point, worked out when the step runs.
    GuiDriver& ClickAt(std::function<Point()> where);
    GuiDriver& ClickAt(int x, int y) {
        return ClickAt([x, y] { return Point{x, y}; });
    }
    // A click in the middle of the widget whose caption is `caption` in a layer (0 the dialog,
    // 1 the menu bar, 2 the open pull-down).
    GuiDriver& ClickCaption(int layer, std::string caption);
    // Menu title, then the entry of its pull-down.
    GuiDriver& Choose(std::string title, std::string entry);
    // Options > Settings..., then the tab of `page`.
    GuiDriver& OpenSettingsPage(OptionPage page);
    // A click on the file list's row holding `name`, scrolled into view first.
    GuiDriver& ClickListed(std::string name);
    // Each PC key pressed for one poll and released for one.
    GuiDriver& TypeKeys(std::initializer_list<std::uint8_t> codes);
    // `code` pressed while `modifier` is held (Shift+Tab, Alt+Return).
    GuiDriver& TypeWith(std::uint8_t modifier, std::uint8_t code);
    // Text typed into the GUI's text entries: each character's key, with Shift where it needs it.
    GuiDriver& TypeText(const std::string& text);

    bool Finished() const { return steps_.empty(); }
    // Steps that could not find what they were to click.
    const std::string& problems() const { return problems_; }

private:
    struct Step {
        std::function<void()> action;
        int pollsAfter;
    };
    void OnPoll();
    void PointerTo(Point gui);

    TestEmulator& t_;
    std::deque<Step> steps_;
    int waiting_ = 0;
    std::uint32_t idleMenuPolls_ = 0;
    std::string problems_;
};

// Runs frames until the driver has played every step and the menu is closed, or `budget`
// frames have passed.
void RunScript(TestEmulator& t, GuiDriver& driver, int budget = 2000);

// Tests at the menu of an emulator with only its display set up, in the test font.
class MenuFixture : public ::testing::Test {
protected:
    void SetUp() override;
    // Runs one visit of the menu with the driver's script; fails the test if the script went
    // wrong.
    void Visit();
    MenuMode& menu() { return t.emu.menu; }

    TestEmulator t;
    GuiDriver driver{t};
};

}  // namespace kestrove::test
