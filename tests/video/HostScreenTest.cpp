// The mode search, the scaling rectangle and the host palette.
#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {
namespace {

// One case: a picture size, the only host mode offered, the scaling type, and the scaling need,
// picture origin and stretch rectangle expected.
struct ScaleCase {
    const char* name;
    int pictureWidth, pictureHeight;
    ScreenMode mode;
    ScalingType scalingType;
    int expectNeed;
    Point expectOrigin;
    Rect expectRect;
};

// For 320x256 on 640x480 the origin centres the picture: (640 - 320) / 2 = 160 and (480 - 256) / 2
// = 112. Half-multiple scaling gives 640x384, twice as wide and 1.5 times as high, centred from y
// 48; kScaleAny fills the screen.
TEST(HostScreen, ScaleRectangleAndNeedFollowThePictureAndTheMode) {
    const ScaleCase cases[] = {
        {"320x256 on 640x480, half multiple", 320, 256, {640, 480}, kScaleHalfMultiple, 1, {160, 112}, {0, 48, 640, 432}},
        {"320x256 on 640x480, any", 320, 256, {640, 480}, kScaleAny, 1, {160, 112}, {0, 0, 640, 480}},
        {"640x512 on 800x600 fits well", 640, 512, {800, 600}, kScaleHalfMultiple, 2, {80, 44}, {80, 44, 720, 556}},
        {"640x256 on 640x480: the shape differs", 640, 256, {640, 480}, kScaleHalfMultiple, 1, {0, 112}, {0, 48, 640, 432}},
    };
    for (const ScaleCase& c : cases) {
        // A fresh display and screen for each case, since asking again for the size already
        // requested changes no mode.
        HeadlessDisplay display;
        display.modes = {c.mode};
        HostScreen screen(display);
        screen.SetPictureFormat(c.pictureWidth, c.pictureHeight, kNoScaling, c.scalingType);
        ASSERT_TRUE(screen.SetDisplayMode(c.pictureWidth, c.pictureHeight)) << c.name;
        EXPECT_EQ(screen.scalingNeed(), c.expectNeed) << c.name;
        EXPECT_EQ(screen.originX(), c.expectOrigin.x) << c.name;
        EXPECT_EQ(screen.originY(), c.expectOrigin.y) << c.name;
        EXPECT_EQ(screen.scaleRect(), c.expectRect) << c.name;
    }
}

TEST(HostScreen, ModeSearchTakesTheNearestPalettisedModeFirstAmongEquals) {
    HeadlessDisplay display;
    // {330, 260, false} fits most closely but is the one mode not marked palettised, so it is
    // passed over. 400x316 and 380x336 both exceed 320x256 by 140 in width plus height.
    display.modes = {{300, 200}, {330, 260, false}, {400, 316}, {380, 336}, {800, 600}};
    HostScreen screen(display);
    ASSERT_TRUE(screen.SetDisplayMode(320, 256));
    EXPECT_EQ(display.modeWidth, 400) << "400x316 and 380x336 are equally far; the first offered wins";
    EXPECT_EQ(display.modeHeight, 316);

    // The offered list changes but the requested size does not, so no search runs and the 400-wide
    // mode stays.
    display.modes = {{800, 600}};
    EXPECT_TRUE(screen.SetDisplayMode(320, 256)) << "the size already requested changes nothing";
    EXPECT_EQ(display.modeWidth, 400);

    // 640x512 is a new size, and 100x100 is too small for it.
    display.modes = {{100, 100}};
    EXPECT_TRUE(screen.SetDisplayMode(640, 512)) << "with no mode large enough, the last one found serves";
    EXPECT_EQ(display.modeWidth, 400);
}

// HeadlessDisplay's own mode list is left as it is.
TEST(HostScreen, ClassicModesGiveABorderedLowResolutionPicture) {
    HeadlessDisplay display;
    HostScreen screen(display);
    ASSERT_TRUE(screen.SetDisplayMode(320, 256));
    EXPECT_EQ(display.modeWidth, 400);
    EXPECT_EQ(display.modeHeight, 300);
    ASSERT_TRUE(screen.SetDisplayMode(640, 512));
    EXPECT_EQ(display.modeWidth, 800);
    EXPECT_EQ(display.modeHeight, 600);
}

// 8 to 15 are the Electron colours, and 64 + left + 8 x right blends two of them, each numbered
// from 8: 64 + 3 + 8 x 7 is red (11) beside black (15).
TEST(HostScreen, PaletteHoldsElectronColoursBlendsGreysAndRamps) {
    TestEmulator t;
    ASSERT_TRUE(t.StartDisplay());
    const Palette& p = t.emu.screen.palette();
    const struct {
        int index;
        Rgb colour;
    } entries[] = {
        {7, {0, 0, 0}},           {8, {255, 255, 255}},     {9, {255, 255, 0}},       {10, {255, 0, 255}},
        {11, {255, 0, 0}},        {12, {0, 255, 255}},      {13, {0, 255, 0}},        {14, {0, 0, 255}},
        {15, {0, 0, 0}},          {64, {255, 255, 255}},    {64 + 3 + 8 * 7, {153, 0, 0}},
        {64 + 7 + 8 * 0, {178, 178, 178}},                  {127, {0, 0, 0}},
        {128, {0, 0, 0}},         {129, {0, 0, 127}},       {130, {127, 127, 127}},   {131, {191, 191, 191}},
        {132, {219, 219, 219}},   {133, {255, 255, 255}},
    };
    for (const auto& e : entries) EXPECT_EQ(p[e.index], e.colour) << "entry " << e.index;

    // Seven ramps of 8 entries from 136 to 191, each entry checked.
    const struct {
        int first;
        std::array<Rgb, 8> colours;
    } ramps[] = {
        {136, {{{191, 191, 191}, {167, 167, 167}, {143, 143, 143}, {119, 119, 119}, {95, 95, 95}, {71, 71, 71}, {47, 47, 47}, {23, 23, 23}}}},
        {144, {{{219, 219, 219}, {191, 191, 223}, {164, 164, 228}, {137, 137, 232}, {109, 109, 237}, {82, 82, 241}, {54, 54, 246}, {27, 27, 250}}}},
        {152, {{{219, 219, 219}, {215, 215, 215}, {212, 212, 212}, {208, 208, 208}, {205, 205, 205}, {201, 201, 201}, {198, 198, 198}, {194, 194, 194}}}},
        {160, {{{0, 0, 0}, {31, 31, 31}, {63, 63, 63}, {95, 95, 95}, {127, 127, 127}, {159, 159, 159}, {191, 191, 191}, {223, 223, 223}}}},
        {168, {{{127, 127, 127}, {111, 111, 143}, {95, 95, 159}, {79, 79, 175}, {63, 63, 191}, {47, 47, 207}, {31, 31, 223}, {15, 15, 239}}}},
        {176, {{{0, 0, 0}, {0, 0, 31}, {0, 0, 63}, {0, 0, 95}, {0, 0, 127}, {0, 0, 159}, {0, 0, 191}, {0, 0, 223}}}},
        {184, {{{0, 0, 0}, {31, 0, 0}, {63, 0, 0}, {95, 0, 0}, {127, 0, 0}, {159, 0, 0}, {191, 0, 0}, {223, 0, 0}}}},
    };
    for (const auto& ramp : ramps)
        for (int i = 0; i < 8; ++i) EXPECT_EQ(p[ramp.first + i], ramp.colours[i]) << "ramp entry " << ramp.first + i;
}

// A single 640x480 mode with a 320x256 picture: the same geometry as the first scaling case.
TEST(HostScreen, PresentPlacesTheFrameAsScalingDemands) {
    HeadlessDisplay display;
    display.modes = {{640, 480}};
    HostScreen screen(display);
    screen.SetPictureFormat(320, 256, kNoScaling, kScaleHalfMultiple);
    ASSERT_TRUE(screen.SetDisplayMode(320, 256));
    FrameSurface frame;
    ASSERT_TRUE(frame.Create(320, 256));
    ASSERT_TRUE(frame.LockForWrite());
    frame.RowPointer(0)[0] = 9;
    frame.RowPointer(255)[319] = 10;
    frame.Unlock();

    // Never scale: unstretched at the origin (160, 112).
    screen.Present(frame);
    IndexedImage shown = screen.Screen();
    EXPECT_EQ(shown.Row(112)[160], 9);
    EXPECT_EQ(shown.Row(112 + 255)[160 + 319], 10);

    screen.SetPictureFormat(320, 256, kWorstCaseScaling, kScaleHalfMultiple);  // stretched to (0, 48, 640, 432)
    screen.Present(frame);
    shown = screen.Screen();
    // Doubled horizontally, source pixel 0 covers host columns 0 and 1, and the last source pixel
    // ends at the rectangle's far corner (639, 431).
    EXPECT_EQ(shown.Row(48)[0], 9);
    EXPECT_EQ(shown.Row(48)[1], 9);
    EXPECT_EQ(shown.Row(431)[639], 10);
    // One count for each Present call.
    EXPECT_EQ(display.shown, 2u);
}

}  // namespace
}  // namespace kestrove::test
