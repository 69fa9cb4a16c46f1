// The message line over the Electron's picture: where it is drawn, for how long, and what
// stops it.
#include "gui/MessageLine.h"

#include "tests/gui/GuiTestSupport.h"

namespace kestrove::test {
namespace {

// The screen is a plain byte buffer kWidth pixels across and kHeight down, with a row stride of
// kWidth, so pixel (x, y) sits at index y * kWidth + x.
constexpr int kWidth = 400;
constexpr int kHeight = 300;
// Changed counts any value other than this one as drawn by the line. It must therefore differ from
// kHostGuiBlack and from the text shades, or drawn pixels would go uncounted.
constexpr std::uint8_t kPicture = 5;  // what the picture holds before the line is drawn
// The picture is 360 - 40 = 320 pixels wide and 278 - 22 = 256 high, so a band across its foot
// covers 320 columns.
constexpr Rect kPictureArea{40, 22, 360, 278};
// The test font: glyphs 8 wide and 20 high, shades (row + column) % 8.
constexpr int kGlyph = 8;
// A glyph row of 20 plus kPadding above and below; with a padding of 2 the band would be 24 rows.
constexpr int kBand = 20 + 2 * MessageLine::kPadding;

class OnScreenMessage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(t.StartDisplay());
        UseTestFont(t.emu.guiScreen);
    }
    // The image wraps the fixture's own pixel vector, so what Draw writes is exactly what At and
    // Changed read back.
    IndexedImage Screen() { return {pixels.data(), kWidth, kHeight, kWidth}; }
    std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * kWidth + x]; }
    // Pixels of the screen that are no longer the picture's, inside and outside a rectangle.
    std::pair<int, int> Changed(const Rect& inside) const {
        // The rectangle is half-open, with right and bottom outside it. An empty rectangle such as
        // {0, 0, 0, 0} therefore puts every changed pixel of the screen in the second count.
        int in = 0, out = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (At(x, y) == kPicture) continue;
                const bool within = x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom;
                (within ? in : out)++;
            }
        return {in, out};
    }

    TestEmulator t;
    // The line reads the host's test clock, so each test moves time by adding to t.host.clock.now
    // instead of waiting.
    MessageLine line{t.emu.guiScreen, t.host.clock};
    // Tests that draw more than once refill this with kPicture first, so earlier bands are not
    // counted again.
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kWidth * kHeight, kPicture);
};

TEST_F(OnScreenMessage, AMessageIsABandAtTheFootOfThePictureWithItsTextCentred) {
    line.Show("Saved x");
    // Stale asks for the picture to be redrawn; Draw clears it, so a message given but never drawn
    // leaves it set.
    EXPECT_TRUE(line.Stale()) << "a new message needs the picture shown again";
    line.Draw(Screen(), kPictureArea);
    EXPECT_FALSE(line.Stale());

    const Rect band{kPictureArea.left, kPictureArea.bottom - kBand, kPictureArea.right, kPictureArea.bottom};
    const auto [in, out] = Changed(band);
    // 320 columns by kBand rows, every one of them changed: the band's background is filled, not
    // only the glyphs.
    EXPECT_EQ(in, 320 * kBand) << "the whole band is drawn";
    EXPECT_EQ(out, 0) << "nothing outside it";
    EXPECT_EQ(At(band.left, band.top), kHostGuiBlack);
    // 7 characters, 56 pixels, centred in 320: from column 132 of the picture, one row of
    // padding down.
    const int textLeft = kPictureArea.left + (320 - 7 * kGlyph) / 2;
    const int textTop = band.top + MessageLine::kPadding;
    // In the test font, pixel (3, 2) of a glyph has shade (2 + 3) % 8 = 5, counted from kRampText.
    EXPECT_EQ(At(textLeft + 3, textTop + 2), kRampText + 5) << "shade (row + column) % 8 of the first glyph";
    EXPECT_EQ(At(textLeft - 1, textTop + 2), kHostGuiBlack);
    EXPECT_EQ(At(textLeft + 7 * kGlyph, textTop + 2), kHostGuiBlack) << "the text ends after 7 glyphs";
}

TEST_F(OnScreenMessage, AMessageLastsTwoSecondsFromWhenItIsFirstShown) {
    line.Show("Saved kwiksave.uef");
    // Given while the menu is up: nothing is drawn for a while, and the message waits.
    t.host.clock.now += 10000;
    // Time before the first Draw does not count against the two seconds: after 10000 ms undrawn
    // the message is still current.
    EXPECT_EQ(line.Current(), "Saved kwiksave.uef");
    line.Draw(Screen(), kPictureArea);
    // The two seconds run from the Draw just above; one millisecond short of kShowMilliseconds the
    // message still stands.
    t.host.clock.now += MessageLine::kShowMilliseconds - 1;
    EXPECT_EQ(line.Current(), "Saved kwiksave.uef");
    EXPECT_FALSE(line.Stale());
    t.host.clock.now += 1;
    EXPECT_EQ(line.Current(), "");
    EXPECT_TRUE(line.Stale()) << "the picture must be shown again without it";
    // Refilled so the next check sees only what this second Draw writes.
    pixels.assign(pixels.size(), kPicture);
    line.Draw(Screen(), kPictureArea);
    EXPECT_EQ(Changed({0, 0, 0, 0}).second, 0) << "nothing drawn";
}

TEST_F(OnScreenMessage, AHeldStateStaysUnderPassingMessagesUntilItEnds) {
    // A held state has no time limit, as the 60000 ms that follow show.
    line.Hold("Paused");
    line.Draw(Screen(), kPictureArea);
    t.host.clock.now += 60000;
    EXPECT_EQ(line.Current(), "Paused");
    // A passing message is shown over the held state rather than replacing it.
    line.Show("Saved snap0000.pcx");
    EXPECT_EQ(line.Current(), "Saved snap0000.pcx");
    line.Draw(Screen(), kPictureArea);
    t.host.clock.now += MessageLine::kShowMilliseconds;
    EXPECT_EQ(line.Current(), "Paused") << "back to the state once the message has had its time";
    // Holding the empty string ends the state, and nothing is left to show.
    line.Hold("");
    EXPECT_EQ(line.Current(), "");
}

TEST_F(OnScreenMessage, SwitchedOffItDrawsNothingAndDropsWhatItIsGiven) {
    line.Hold("Paused");
    // While the line is off, Current is empty and Draw writes nothing; the held state is kept, but
    // a message given meanwhile is dropped.
    line.SetEnabled(false);
    line.Show("Saved kwiksave.uef");
    EXPECT_EQ(line.Current(), "");
    line.Draw(Screen(), kPictureArea);
    EXPECT_EQ(Changed({0, 0, 0, 0}).second, 0);
    line.SetEnabled(true);
    EXPECT_EQ(line.Current(), "Paused") << "a state still in force shows again; the dropped message does not";
}

TEST_F(OnScreenMessage, ItStaysInsideASmallPictureAndTheScreen) {
    // Each case pairs a picture rectangle with the only area the band may touch, and asks that
    // something is drawn there.
    const struct {
        const char* what;
        Rect picture;
        Rect allowed;
    } cases[] = {
        {"a picture lower than the band", {100, 100, 140, 105}, {100, 100, 140, 105}},
        {"a text wider than the picture", {0, 0, 30, 300}, {0, 300 - kBand, 30, 300}},
        {"a picture beyond the screen", {350, 280, 500, 400}, {350, 300 - kBand, 400, 300}},
    };
    for (const auto& c : cases) {
        pixels.assign(pixels.size(), kPicture);
        line.Show("Tape: motor on, block 12 of ELITEcode");
        line.Draw(Screen(), c.picture);
        EXPECT_EQ(Changed(c.allowed).second, 0) << c.what;
        // Something must still be drawn, so clipping cannot pass by drawing nothing.
        EXPECT_GT(Changed(c.allowed).first, 0) << c.what;
    }
}

}  // namespace
}  // namespace kestrove::test
