// The general widget types: what each draws, and how each answers clicks and keys.
#include "input/PcKeyboard.h"
#include "tests/gui/GuiTestSupport.h"
#include "gui/GuiScreen.h"

namespace kestrove::test {
namespace {

// The colour the whole screen is cleared to, so any pixel still this value was not drawn.
constexpr std::uint8_t kPaper = 5;

class Widgets : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(t.StartDisplay());
        UseTestFont(t.emu.guiScreen);
        Clear();
    }
    // FillRect's bottom edge is inclusive, so kGuiHeight - 1 still fills every row, as the empty
    // table's count of 640 * 512 shows.
    void Clear() { t.emu.guiScreen.FillRect(0, 0, GuiScreen::kGuiWidth, GuiScreen::kGuiHeight - 1, kPaper); }
    std::uint8_t Pixel(int x, int y) const { return GuiPixel(t.emu.guiScreen, x, y); }
    // Calls the widget's handler directly, as the menu would, passing the menu in.
    GuiResult Send(Widget& w, GuiMessage message, int x = 0, int y = 0) { return w.handler(menu(), message, x, y, w); }
    MenuMode& menu() { return t.emu.menu; }

    // Holds exactly these keys, as the last poll saw them.
    void Hold(std::initializer_list<std::uint8_t> codes) {
        // Releasing all 256 codes first makes the held set exactly `codes`, not added to what an
        // earlier step held.
        for (int code = 0; code < 256; ++code) t.host.keys.Release(static_cast<std::uint8_t>(code));
        for (const std::uint8_t code : codes) t.host.keys.Press(code);
        ASSERT_TRUE(t.emu.pcKeyboard.Open());
        // The poll records the held keys as the keyboard's latest state, which the widgets read.
        t.emu.pcKeyboard.Poll();
    }

    TestEmulator t;
};

TEST_F(Widgets, AnEmptyTableDrawsNothingAndCannotBeClicked) {
    // A first record with no handler ends the table at once, so it holds no widget.
    WidgetTable empty{{0, 0, 640, 511, 9, nullptr, {}, {}}};
    // Clears every layer so only this table is drawn and hit-tested.
    menu().guiLayers.fill(nullptr);
    menu().guiLayers[0] = empty.data();
    menu().SendToAll(GuiMessage::Draw, 0, 0);
    EXPECT_EQ(CountColour(t.emu.guiScreen, 0, 0, 640, 512, kPaper), 640 * 512) << "a table ended by its first record drew";
    EXPECT_EQ(menu().HitTest(100, 100, nullptr), nullptr);
}

TEST_F(Widgets, LabelsDrawAtTheirTopLeftOrCentredAndStopAtTheirRightEdge) {
    Widget label{10, 40, 30, 65, 160, Label, std::string_view("abcdef"), {}};
    Send(label, GuiMessage::Draw);
    EXPECT_EQ(Pixel(10, 40), 160) << "the caption starts at the widget's top left";
    EXPECT_EQ(Pixel(29, 40), 160 + 3) << "third glyph, column 3";
    EXPECT_EQ(Pixel(30, 40), kPaper) << "the caption stops at the widget's right edge";

    // "abc" is 24 pixels: centred between 0 and 639 it starts at 319 - 12.
    Clear();
    Widget title{0, 37, 639, 62, 184, CentredLabel, std::string_view("abc"), {}};
    Send(title, GuiMessage::Draw);
    EXPECT_EQ(Pixel(306, 37), kPaper);
    EXPECT_EQ(Pixel(307, 37), 184);
    // Column 330 is 307 + 23, the last of the 24 pixels, drawn in 184 + 7.
    EXPECT_EQ(Pixel(330, 37), 184 + 7);
    EXPECT_EQ(Pixel(331, 37), kPaper);

    // A caption that changes while the table is shown is drawn as it is now.
    std::string live = "ab";
    // The caption points at `live`, so the change made after the widget is built is what gets
    // drawn.
    Widget message{0, 100, 639, 125, 160, CentredLabel, static_cast<const std::string*>(&live), {}};
    live = "abcd";
    Clear();
    Send(message, GuiMessage::Draw);
    // "abcd" is 32 pixels wide, so centred it starts at 319 - 16.
    EXPECT_EQ(Pixel(319 - 16, 100), 160);
}

TEST_F(Widgets, FrameFillsItsBoxRightExclusiveBottomInclusive) {
    Widget frame{20, 30, 40, 50, 99, Frame, {}, {}};
    EXPECT_EQ(Send(frame, GuiMessage::Draw), GuiResult::NoChange);
    // Columns 20 to 39 and rows 30 to 50: 20 by 21 pixels.
    EXPECT_EQ(CountColour(t.emu.guiScreen, 0, 0, 640, 512, 99), 20 * 21);
    EXPECT_EQ(Pixel(39, 50), 99);
    EXPECT_EQ(Send(frame, GuiMessage::Click, 25, 35), GuiResult::NoChange);
}

// A command that only sets leaveRequested, so the test can see the button ran it.
void SetFlag(MenuMode& menu) { menu.leaveRequested = true; }

TEST_F(Widgets, ButtonsHaveAGreyBorderAndRunTheirCommandWhenClicked) {
    Widget button{100, 200, 200, 231, 160, Button, std::string_view("Ok"), Command{SetFlag}};
    Send(button, GuiMessage::Draw);
    EXPECT_EQ(Pixel(100, 200), kHostGuiGrey);
    EXPECT_EQ(Pixel(101, 229), kHostGuiGrey) << "two-pixel border";
    EXPECT_EQ(Pixel(102, 202), 0) << "black face";
    EXPECT_EQ(Pixel(197, 228), 0);
    EXPECT_EQ(Pixel(198, 228), kHostGuiGrey);
    EXPECT_EQ(Pixel(199, 231), kHostGuiGrey) << "the bottom row is part of the box";
    // "Ok" (16 pixels) centred between 100 and 200 at top + 2.
    EXPECT_EQ(Pixel(142, 202), 160);
    EXPECT_EQ(Pixel(157, 202), 160 + 7);

    menu().leaveRequested = false;
    // A click runs the command and asks for a redraw; a key does neither.
    EXPECT_EQ(Send(button, GuiMessage::Click, 150, 210), GuiResult::Redraw);
    EXPECT_TRUE(menu().leaveRequested) << "the command did not run";
    EXPECT_EQ(Send(button, GuiMessage::Key, 150, 210), GuiResult::NoChange);
}

TEST_F(Widgets, RadioButtonsShowAndSetTheirGroupsValue) {
    int choice = 0;
    // The fifth field holds each button's value, 0 for Low and 1 for High, compared with the
    // shared `choice`; the caption still draws in ramp 160.
    Widget low{2, 125, 27, 150, 0, Radio, std::string_view("Low"), &choice};
    Widget high{2, 162, 27, 187, 1, Radio, std::string_view("High"), &choice};
    Send(low, GuiMessage::Draw);
    Send(high, GuiMessage::Draw);
    EXPECT_EQ(Pixel(2, 125), kHostGuiLightGrey);
    EXPECT_EQ(Pixel(10, 135), kHostElectronFirst) << "the selected button's centre is white";
    EXPECT_EQ(Pixel(10, 170), 0) << "the other one's is black";
    EXPECT_EQ(Pixel(33, 125), 160) << "caption at right + 6, in ramp 160";
    EXPECT_EQ(Pixel(32, 125), kPaper);
    EXPECT_EQ(Pixel(56, 125), kPaper) << "\"Low\" is clipped at right + 5 + its width";
    EXPECT_EQ(Pixel(55, 125), 160 + 6);

    EXPECT_EQ(Send(high, GuiMessage::Click, 10, 170), GuiResult::Redraw);
    EXPECT_EQ(choice, 1);
    // Clicking the button already selected leaves the value as it is and asks for no redraw.
    EXPECT_EQ(Send(high, GuiMessage::Click, 10, 170), GuiResult::NoChange) << "clicking the selected button again";
    EXPECT_EQ(choice, 1);
    Clear();
    Send(low, GuiMessage::Draw);
    Send(high, GuiMessage::Draw);
    EXPECT_EQ(Pixel(10, 135), 0);
    EXPECT_EQ(Pixel(10, 170), kHostElectronFirst);
}

TEST_F(Widgets, TextEntryTakesTheHighestKeyHeldUpToItsLimit) {
    std::string text;
    // With this record the text stops at three characters, as the fourth step shows.
    Widget entry{320, 75, 639, 100, 4, TextEntry, &text, {}};
    const struct {
        const char* name;
        std::initializer_list<std::uint8_t> held;
        GuiResult result;
        const char* after;
    } steps[] = {
        {"backspace on an empty text", {kPcBackspace}, GuiResult::NoChange, ""},
        {"1", {0x02}, GuiResult::Redraw, "1"},
        {"shift alone stores the text unchanged", {kPcLeftShift}, GuiResult::Redraw, "1"},
        {"S down while A is held", {0x1E, 0x1F}, GuiResult::Redraw, "1s"},
        {"shift and 3", {kPcRightShift, 0x04}, GuiResult::Redraw, "1s\x9c"},
        {"a fourth character does not fit", {0x10}, GuiResult::NoChange, "1s\x9c"},
        {"backspace", {kPcBackspace}, GuiResult::Redraw, "1s"},
        {"tab is a character", {kPcTab}, GuiResult::Redraw, "1s\t"},
    };
    // Each step replaces the held keys and sends one Key message; with several keys held the
    // highest code is taken, so the later of the two letters wins.
    for (const auto& step : steps) {
        Hold(step.held);
        EXPECT_EQ(Send(entry, GuiMessage::Key, 1, 1), step.result) << step.name;
        EXPECT_EQ(text, step.after) << step.name;
    }
    // Text entries ignore clicks; drawn, the text is centred at top + 2 in ramp 160.
    EXPECT_EQ(Send(entry, GuiMessage::Click, 330, 80), GuiResult::NoChange);
    text = "ab";
    Send(entry, GuiMessage::Draw);
    // "ab" is 16 pixels centred on 479, the middle of 320 to 639, so it starts at 471.
    EXPECT_EQ(Pixel(479 - 8, 77), 160);
    EXPECT_EQ(Pixel(479 - 9, 77), kPaper);
}

TEST_F(Widgets, ScrollButtonsMoveTheirIntWithoutBoundAndDrawATriangle) {
    int first = 0;
    Widget up{0, 62, 320, 87, kHostGuiGrey, ScrollUp, &first, {}};
    Widget down{0, 486, 320, 511, kHostGuiGrey, ScrollDown, &first, {}};
    EXPECT_EQ(Send(up, GuiMessage::Click, 5, 70), GuiResult::Redraw);
    EXPECT_EQ(Send(up, GuiMessage::Click, 5, 70), GuiResult::Redraw);
    EXPECT_EQ(first, -2) << "the button itself sets no lower bound";
    Send(down, GuiMessage::Click, 5, 490);
    EXPECT_EQ(first, -1);

    Send(up, GuiMessage::Draw);
    Send(down, GuiMessage::Draw);
    // Gives the first white column of a row and one past the last, or -1 and -1 when none is
    // white.
    auto whiteRow = [&](int y) {
        int from = -1, to = -1;
        for (int x = 0; x < 640; ++x)
            if (Pixel(x, y) == kHostElectronFirst) {
                if (from < 0) from = x;
                to = x + 1;
            }
        return std::pair{from, to};
    };
    // 23 rows: the apex row is empty, each next row wider by (320 - 2) / 23 pixels, centred
    // on 160; the widest spans 304 pixels.
    EXPECT_EQ(whiteRow(62), (std::pair{-1, -1})) << "the top row is the button's own";
    EXPECT_EQ(whiteRow(63), (std::pair{-1, -1})) << "the apex is empty";
    // The first row of the arrow, 14 pixels from 153 to 167, centred on 160.
    EXPECT_EQ(whiteRow(64), (std::pair{153, 167}));
    EXPECT_EQ(whiteRow(85), (std::pair{8, 312}));
    EXPECT_EQ(whiteRow(86), (std::pair{-1, -1}));
    EXPECT_EQ(Pixel(0, 86), kHostGuiGrey);
    // Pointing down: the apex at the bottom.
    EXPECT_EQ(whiteRow(510), (std::pair{-1, -1}));
    EXPECT_EQ(whiteRow(509), (std::pair{153, 167}));
    EXPECT_EQ(whiteRow(488), (std::pair{8, 312}));
    EXPECT_EQ(whiteRow(487), (std::pair{-1, -1}));

    // A button too flat for an arrow is only filled.
    Clear();
    // Rows 0 to 2 make it three rows high, too flat for an arrow, so the fill covers 50 by 3
    // pixels.
    Widget flat{0, 0, 50, 2, 9, ScrollUp, &first, {}};
    Send(flat, GuiMessage::Draw);
    EXPECT_EQ(CountColour(t.emu.guiScreen, 0, 0, 640, 512, 9), 50 * 3);
}

// Counts the Destroy messages a record receives, through the int its data points at.
GuiResult CountDestroys(MenuMode&, GuiMessage message, int, int, Widget& w) {
    // Reaches the counter through the int pointer in the record's data, so every record given this
    // handler must hold one.
    if (message == GuiMessage::Destroy) ++**std::get_if<int*>(&w.data);
    return GuiResult::NoChange;
}

TEST_F(Widgets, ReleaseTableTellsEveryRecordBeforeFreeingTheTable) {
    int destroyed = 0;
    WidgetTable table{
        {0, 0, 10, 10, 0, CountDestroys, std::string("own caption"), &destroyed},
        {0, 0, 10, 10, 0, CountDestroys, std::string(300, 'x'), &destroyed},
        {},
        {0, 0, 10, 10, 0, CountDestroys, {}, &destroyed},  // past the terminator: not a record
    };
    // Both records before the empty one get Destroy, including the one owning a 300-character
    // caption; the record after the terminator is not told.
    ReleaseTable(menu(), table);
    EXPECT_EQ(destroyed, 2);
    EXPECT_TRUE(table.empty());
}

TEST_F(Widgets, TheBackdropWidgetDrawsThePictureAndCanNeverBeClicked) {
    // A two-by-one picture stretched over the screen: its left pixel covers columns up to 319 and
    // its right one from 320, down to the bottom row.
    t.emu.guiScreen.backdrop() = {2, 1, {40, 41}};
    Widget backdrop{0, 0, 0, 0, 0, Backdrop, {}, {}};
    Send(backdrop, GuiMessage::Draw);
    EXPECT_EQ(Pixel(319, 511), 40);
    EXPECT_EQ(Pixel(320, 511), 41);
    // Its box is 0, 0, 0, 0, yet even that corner gives no hit, so clicks pass through it.
    EXPECT_FALSE(backdrop.Contains(0, 0));
}

}  // namespace
}  // namespace kestrove::test
