// The GUI's drawing primitives: their edge rules, and that nothing they are given can make them
// write outside the 640x512 image.
#include <numeric>

#include "tests/gui/GuiTestSupport.h"
#include "gui/GuiScreen.h"

namespace kestrove::test {
namespace {

constexpr int W = GuiScreen::kGuiWidth;
constexpr int H = GuiScreen::kGuiHeight;
constexpr std::uint8_t kInk = 77;
constexpr std::uint8_t kPaper = 3;

class Drawing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.Open(320, 256, "test"));
        Paper();
        UseTestFont(screen);
        screen.SetClip(0, 0, W, H);
    }

    // The whole image in the paper colour (the bottom edge of FillRect is inclusive).
    void Paper() { screen.FillRect(0, 0, W, H - 1, kPaper); }
    int Count(std::uint8_t colour) const { return CountColour(screen, 0, 0, W, H, colour); }
    // The rows and columns holding `colour`: their bounding box, right and bottom exclusive.
    Rect Extent(std::uint8_t colour) const {
        Rect r{W, H, -1, -1};
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (GuiPixel(screen, x, y) == colour) r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1)};
        return r;
    }

    HeadlessDisplay display;
    HostScreen host{display};
    GuiScreen screen{host};
};

TEST_F(Drawing, FillRectIsRightExclusiveBottomInclusiveAndLimitedToTheImage) {
    const struct {
        const char* name;
        Rect given;
        Rect filled;  // right and bottom exclusive
    } cases[] = {
        {"a dialog's frame covers the rows 28-511 whole", {0, 28, 640, 511}, {0, 28, 640, 512}},
        {"the menu bar leaves column 639 alone", {0, 0, 639, 27}, {0, 0, 639, 28}},
        {"a bottom of 600 stops at row 511", {10, 500, 20, 600}, {10, 500, 20, 512}},
        {"negative corners are raised to 0, a right edge past 640 lowered", {-50, -7, 9000, 3}, {0, 0, 640, 4}},
        {"a one-pixel box", {5, 6, 6, 6}, {5, 6, 6, 7}},
    };
    for (const auto& c : cases) {
        Paper();
        screen.FillRect(c.given.left, c.given.top, c.given.right, c.given.bottom, kInk);
        EXPECT_EQ(Extent(kInk), c.filled) << c.name;
        EXPECT_EQ(Count(kInk), (c.filled.right - c.filled.left) * (c.filled.bottom - c.filled.top)) << c.name << ": the box is solid";
    }
}

TEST_F(Drawing, NothingOutsideTheImageIsEverWritten) {
    // Each call is given places outside the image; what lands must stay in its own row and
    // inside the image, which a spill from one row into the next would show.
    screen.FillSpan(600, 5, 9000, kInk);
    EXPECT_EQ(Extent(kInk), (Rect{600, 5, 640, 6})) << "a span past the right edge spills into the next row";
    screen.FillSpan(-9000, 7, 4, kInk + 1);
    EXPECT_EQ(Extent(kInk + 1), (Rect{0, 7, 4, 8}));
    for (const int row : {-1, 512, 100000, -100000}) screen.FillSpan(0, row, 640, kInk + 2);
    EXPECT_EQ(Count(kInk + 2), 0) << "rows outside the image";
    screen.FillSpan(10, 9, 10, kInk + 3);
    screen.FillSpan(10, 9, 4, kInk + 3);
    EXPECT_EQ(Count(kInk + 3), 0) << "an empty or reversed span";

    screen.FillRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX, kInk + 4);
    EXPECT_EQ(Count(kInk + 4), W * H) << "a box over everything fills exactly the image";
}

TEST_F(Drawing, FillSpanWritesTheRunExactlyForEveryLengthAndStart) {
    // Words for the bulk, bytes for the rest: every start and length from 0 to 9 comes out whole.
    for (int start = 0; start < 4; ++start) {
        for (int length = 0; length < 10; ++length) {
            screen.FillSpan(0, 0, W, kPaper);
            screen.FillSpan(start, 0, start + length, kInk);
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(GuiPixel(screen, x, 0), x >= start && x < start + length ? kInk : kPaper)
                    << "start " << start << ", length " << length << ", column " << x;
        }
    }
}

TEST_F(Drawing, GlyphsAreOpaqueBoxesOfRampPlusShadeCutOnlyAtTheClipsRightEdge) {
    const int advance = screen.DrawGlyph('A', 100, 50, 160);
    EXPECT_EQ(advance, 8);
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 8; ++c) ASSERT_EQ(GuiPixel(screen, 100 + c, 50 + r), 160 + (r + c) % 8) << "row " << r << " column " << c;
    EXPECT_EQ(GuiPixel(screen, 108, 50), kPaper) << "nothing right of the glyph box";

    // A clip edge at 205 cuts the glyph at 200 after 5 columns; the advance is still whole.
    screen.SetClip(0, 0, 205, 0);
    EXPECT_EQ(screen.DrawText("AB", 197, 100, 160), 16);
    EXPECT_EQ(GuiPixel(screen, 204, 100), 160 + 7);
    EXPECT_EQ(GuiPixel(screen, 205, 100), kPaper) << "the clip's right edge is exclusive";
    EXPECT_EQ(GuiPixel(screen, 196, 100), kPaper) << "nothing left of the text";
    // Only the right edge clips: the clip's top and bottom (both 0) do not stop row 100.
}

TEST_F(Drawing, CharactersOutsideTheFontMeasureAndDrawNothing) {
    EXPECT_EQ(screen.MeasureText(""), 0);
    EXPECT_EQ(screen.MeasureText("\t\n\x1f"), 0);
    EXPECT_EQ(screen.DrawText("\t\n\x1f", 0, 0, 160), 0);
    EXPECT_EQ(Count(kPaper), W * H) << "control characters drew something";
    // Codes 128-255 are in the font like any other.
    const std::string high = "\x80\xe9\xff";
    EXPECT_EQ(screen.MeasureText(high), 24);
    EXPECT_EQ(screen.DrawText(high, 0, 0, 160), 24);
    EXPECT_EQ(screen.MeasureText("ab\tc"), screen.DrawText("ab\tc", 0, 40, 160)) << "measure equals the advance drawn";
}

TEST_F(Drawing, GlyphsAtOrPastEveryEdgeWriteOnlyInsideTheImage) {
    const struct {
        const char* name;
        int x, y;
        Rect drawn;
    } cases[] = {
        {"across the right edge", 636, 10, {636, 10, 640, 30}},
        {"across the left edge", -3, 40, {0, 40, 5, 60}},
        {"across the bottom", 300, 505, {300, 505, 308, 512}},
        {"across the top", 300, -15, {300, 0, 308, 5}},
        {"far outside", -100000, 100000, {W, H, -1, -1}},
        {"at the extremes of int", INT_MAX - 3, INT_MIN, {W, H, -1, -1}},
    };
    screen.SetClip(0, 0, INT_MAX, 0);
    for (const auto& c : cases) {
        Paper();
        EXPECT_EQ(screen.DrawGlyph('A', c.x, c.y, 200), 8) << c.name;
        // Shades 0-7 over ramp 200: every written pixel is 200-207.
        Rect r{W, H, -1, -1};
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (GuiPixel(screen, x, y) != kPaper) r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1)};
        EXPECT_EQ(r, c.drawn) << c.name;
    }
}

TEST_F(Drawing, HostileGlyphsAreDrawnWithinTheirShadesAndTheImage) {
    // A 255x255 glyph of shade 255 over ramp 184 writes the byte 184 + 255 = 183 (8 bits).
    Glyph& big = screen.font().glyphs['W' - GuiFont::kFirstCode];
    big.width = 255;
    big.height = 255;
    big.shades.assign(255 * 255, 255);
    EXPECT_EQ(screen.DrawGlyph('W', 500, 400, 184), 255);
    EXPECT_EQ(Extent(183), (Rect{500, 400, 640, 512}));

    // A glyph claiming more rows than its shades hold draws only its complete rows.
    Glyph& short_ = screen.font().glyphs['S' - GuiFont::kFirstCode];
    short_.width = 4;
    short_.height = 30;
    short_.shades.assign(4 * 3 + 2, 1);
    Paper();
    EXPECT_EQ(screen.DrawGlyph('S', 0, 0, 10), 4);
    EXPECT_EQ(Extent(11), (Rect{0, 0, 4, 3}));
}

TEST_F(Drawing, BackdropRestsOnTheBottomRowCentredAndIsClippedToTheImage) {
    const struct {
        const char* name;
        int width, height;
        Rect drawn;
        int firstPictureColumn;  // the picture column drawn at the drawn area's left edge
        int firstPictureRow;
    } cases[] = {
        {"200x100", 200, 100, {220, 412, 420, 512}, 0, 0},
        {"the resource file's 640x240", 640, 240, {0, 272, 640, 512}, 0, 0},
        {"4096 wide: starts at column -1728", 4096, 3, {0, 509, 640, 512}, 1728, 0},
        {"taller than the image", 10, 600, {315, 0, 325, 512}, 0, 88},
        {"odd width", 3, 1, {319, 511, 322, 512}, 0, 0},
    };
    for (const auto& c : cases) {
        Paper();
        screen.backdrop().width = static_cast<std::uint16_t>(c.width);
        screen.backdrop().height = static_cast<std::uint16_t>(c.height);
        screen.backdrop().pixels.resize(static_cast<std::size_t>(c.width) * c.height);
        // Each pixel names its own column and row, 32-63 like a real picture.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                screen.backdrop().pixels[static_cast<std::size_t>(y) * c.width + x] = static_cast<std::uint8_t>(32 + (x * 7 + y * 3) % 32);
        screen.DrawBackdrop();

        Rect r{W, H, -1, -1};
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (GuiPixel(screen, x, y) != kPaper) r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1)};
        EXPECT_EQ(r, c.drawn) << c.name;
        const int px = c.firstPictureColumn, py = c.firstPictureRow;
        EXPECT_EQ(GuiPixel(screen, c.drawn.left, c.drawn.top), 32 + (px * 7 + py * 3) % 32) << c.name;
        const int lx = px + c.drawn.right - 1 - c.drawn.left, ly = py + c.drawn.bottom - 1 - c.drawn.top;
        EXPECT_EQ(GuiPixel(screen, c.drawn.right - 1, c.drawn.bottom - 1), 32 + (lx * 7 + ly * 3) % 32) << c.name;
    }

    // Fewer pixels than the size claims: only the complete rows are drawn.
    Paper();
    screen.backdrop().width = 100;
    screen.backdrop().height = 50;
    screen.backdrop().pixels.assign(100 * 10 + 7, 40);
    screen.DrawBackdrop();
    EXPECT_EQ(Extent(40), (Rect{270, 462, 370, 472}));
}

}  // namespace
}  // namespace kestrove::test
