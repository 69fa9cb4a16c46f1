// The display registers, the expansion tables they build, and the renderers that read them.
#include "media/UefFile.h"
#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {
namespace {

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(t.StartDisplay()); }

    void Write(std::uint16_t address, std::uint8_t value) { m.WriteByte(address, value); }
    // Logical colour 0 black and 1 white in the 2-colour modes.
    void BlackAndWhite() {
        Write(0xFE08, 0x10);
        Write(0xFE09, 0x11);
    }
    void SetMode(int mode) { Write(0xFE07, static_cast<std::uint8_t>(mode << 3)); }
    void SetScreenStart(std::uint16_t address) {
        Write(0xFE02, static_cast<std::uint8_t>(address >> 1));
        Write(0xFE03, static_cast<std::uint8_t>(address >> 9));
    }
    void RunFrame() {
        for (int line = 0; line < kFrameLines; ++line) d.AdvanceScanline();
    }
    const std::uint8_t* Row(int n) { return d.Frame()->RowPointer(n); }

    TestEmulator t;
    Machine& m = t.emu.machine;
    Display& d = t.emu.display;
};

TEST_F(DisplayTest, ScreenStartKeepsBits6To14) {
    Write(0xFE03, 0x3F);
    Write(0xFE02, 0xFF);
    EXPECT_EQ(d.ScreenStart(), 0x7FC0);
    Write(0xFE02, 0x1F);
    EXPECT_EQ(d.ScreenStart(), 0x7E00);
}

TEST_F(DisplayTest, ModeSevenLeavesTheModeInForce) {
    SetMode(0);
    const ModeGeometry* zero = &d.Geometry();
    Write(0xFE07, 0x38);
    EXPECT_EQ(d.Mode(), 0);
    EXPECT_EQ(&d.Geometry(), zero);
}

TEST_F(DisplayTest, PaletteRegistersDecodeIntoTheColourMap) {
    const struct {
        const char* name;
        std::uint8_t fe08, fe09;
        std::array<std::uint8_t, 4> entries0_2_8_10;
    } cases[] = {
        {"all bits clear: every primary on", 0x00, 0x00, {8, 8, 8, 8}},
        {"all bits set: every primary off", 0xFF, 0xFF, {15, 15, 15, 15}},
        {"&FE09 bit 0 turns entry 0's red off", 0x00, 0x01, {12, 8, 8, 8}},
        {"blue of 10, 8, 2, 0 and green of 10, 8 in &FE08", 0xF0 | 0x0C, 0x00, {9, 9, 11, 11}},
    };
    for (const auto& c : cases) {
        Write(0xFE08, c.fe08);
        Write(0xFE09, c.fe09);
        const auto& map = d.ColourMap();
        const std::array<std::uint8_t, 4> got{map[0], map[2], map[8], map[10]};
        EXPECT_EQ(got, c.entries0_2_8_10) << c.name;
    }
}

TEST_F(DisplayTest, UpperPaletteRegistersNeverChangeTheTwoAndFourColourTables) {
    BlackAndWhite();
    const ExpansionTable mono = d.Table(kSlotMono1);
    const ExpansionTable sixteen = d.Table(kSlotSixteen2);
    for (std::uint16_t reg = 0xFE0A; reg <= 0xFE0F; ++reg) Write(reg, 0x5A);
    EXPECT_EQ(d.Table(kSlotMono1), mono);
    EXPECT_NE(d.Table(kSlotSixteen2), sixteen);
}

TEST_F(DisplayTest, TableKindsPlaceTheirHostPixels) {
    BlackAndWhite();
    // Entry 2 magenta and entry 10 yellow, for the 4-colour kinds.
    Write(0xFE08, 0x10 | 0x08);
    Write(0xFE09, 0x11 | 0x02);
    const std::uint8_t black = 15, white = 8;
    ASSERT_EQ(d.ColourMap()[0], black);
    const std::uint8_t two = d.ColourMap()[2], ten = d.ColourMap()[10];
    auto t0 = [&](TableSlot slot) -> const ExpansionTable& { return d.Table(slot); };

    // 2 colours, byte &A0: pixels 0 and 2 lit.
    EXPECT_EQ((std::array<std::uint8_t, 4>{t0(kSlotMono1)[0xA0][8], t0(kSlotMono1)[0xA0][9], t0(kSlotMono1)[0xA0][10],
                                           t0(kSlotMono1)[0xA0][11]}),
              (std::array<std::uint8_t, 4>{white, black, white, black}));
    EXPECT_EQ(t0(kSlotMono1)[0x01][3], white) << "pixel 7 is byte 3 of the right half";
    // 4 colours, byte &21: pixel 2 has the high bit (entry 8), pixel 3 the low bit (entry 2).
    EXPECT_EQ(t0(kSlotFour1)[0x21][10], white);
    EXPECT_EQ(t0(kSlotFour1)[0x21][11], two);
    EXPECT_EQ(t0(kSlotFour2)[0x88][8], ten);
    EXPECT_EQ(t0(kSlotFour2)[0x88][9], ten) << "each pixel twice";
    EXPECT_EQ(t0(kSlotFour2)[0x88][0], black);

    // Blend of a red left pixel (entry 8: green and blue off) and a black right one (entry 0):
    // 64 + 3 + 8 x 7.
    Write(0xFE08, 0x40 | 0x10 | 0x04);
    Write(0xFE09, 0x11);
    ASSERT_EQ(d.ColourMap()[8], 11);
    EXPECT_EQ(d.Table(kSlotMonoBlend)[0x80][8], 123);
}

TEST_F(DisplayTest, ModeSixLinesAdvanceByRowsWithTwoBlackLinesBetween) {
    BlackAndWhite();
    SetMode(6);
    SetScreenStart(0x6000);
    m.Poke(0x6000, 0x80);  // line 0, first pixel
    m.Poke(0x6138, 0x01);  // line 0, last byte
    m.Poke(0x6007, 0x80);  // line 7
    m.Poke(0x6140, 0x80);  // second row: line 10
    RunFrame();
    EXPECT_EQ(Row(0)[0], 8);
    EXPECT_EQ(Row(0)[319], 8);
    EXPECT_EQ(Row(7)[0], 8);
    EXPECT_EQ(Row(8)[0], kHostBlankLine);
    EXPECT_EQ(Row(9)[0], kHostBlankLine);
    EXPECT_EQ(Row(10)[0], 8);
    EXPECT_EQ(Row(252)[100], kHostBlankLine) << "lines 250-255 are black in a gap mode";
}

TEST_F(DisplayTest, InTheCycleTimingAPaletteChangeSplitsTheLineAtTheByteOnScreen) {
    const struct {
        int mode;
        int tick;    // of line 100, when colour 0 turns from black to red
        int splitX;  // the first host pixel in red: 4 per byte in the 80-byte modes, 8 in the 40-byte
    } cases[] = {
        {1, 68, 80},   // 80 bytes a line, one per tick from tick 48: byte 20
        {5, 68, 80},   // 40 bytes, one per two ticks: byte 10
        {1, 20, 0},    // before the fetch: the whole line
        {4, 127, 312}, // the last tick: the last byte
    };
    m.SetTiming(TimingModel::kCycle);
    for (const auto& c : cases) {
        BlackAndWhite();
        SetMode(c.mode);
        // A whole field drawn, then to line 100 of the next.
        while (!d.AdvanceScanline()) {
        }
        for (int line = 0; line < 100; ++line) d.AdvanceScanline();
        m.SetTick(c.tick);
        Write(0xFE09, 0x10);  // colour 0: red on
        d.AdvanceScanline();
        const std::uint8_t black = 15, red = d.ColourMap()[0];
        EXPECT_EQ(Row(99)[319], black) << "mode " << c.mode;
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(Row(100)[x], x < c.splitX ? black : red) << "mode " << c.mode << ", pixel " << x;
        // To the end of the field, 312 or 313 lines.
        while (!d.AdvanceScanline()) {
        }
    }
}

TEST_F(DisplayTest, ModeZeroWrapsPastTheTopOfRam) {
    BlackAndWhite();
    SetMode(0);
    SetScreenStart(0x7E00);
    m.Poke(0x7FF8, 0xFF);  // the 64th byte of line 0
    m.Poke(0x3000, 0xFF);  // the 65th, after the wrap
    m.Poke(0x3080, 0xFF);  // line 8 starts the second character row
    RunFrame();
    // 4 host pixels per byte in the 320-pixel renderer: bytes 63 and 64 are pixels 252-259.
    EXPECT_EQ(Row(0)[251], 64 + 7 + 8 * 7) << "two black pixels blend to black";
    EXPECT_EQ(Row(0)[252], 64) << "two white pixels blend to white";
    EXPECT_EQ(Row(0)[259], 64);
    EXPECT_EQ(Row(0)[260], 64 + 7 + 8 * 7);
    EXPECT_EQ(Row(8)[0], 64);
}

TEST_F(DisplayTest, DrawnLinesPutTheirModesContentionInForce) {
    const struct {
        int mode;
        ContentionKind expected;
    } cases[] = {{0, ContentionKind::kBlocked}, {3, ContentionKind::kBlocked}, {4, ContentionKind::kShared}, {6, ContentionKind::kShared}};
    for (const auto& c : cases) {
        SetMode(c.mode);
        RunFrame();
        d.AdvanceScanline();  // line 0 of the next frame is drawn
        EXPECT_EQ(m.Contention(), c.expected) << "mode " << c.mode;
    }
    while (d.LineCounter() != 260) d.AdvanceScanline();
    EXPECT_EQ(m.Contention(), ContentionKind::kFree) << "below the picture";
}

TEST_F(DisplayTest, FramesLeftUndrawnPassAndAStillDrawsTheScreenAsItStands) {
    // A screen of one byte pattern in mode 6.
    BlackAndWhite();
    SetMode(6);
    SetScreenStart(0x6000);
    const auto ram = m.Ram();
    for (int a = 0x6000; a < 0x8000; ++a) ram[a] = 0xF0;
    (void)d.TakeFinishedFrame();
    RunFrame();
    ASSERT_TRUE(d.TakeFinishedFrame());
    EXPECT_TRUE(d.PictureCurrent());
    const std::vector<std::uint8_t> drawn(d.Frame()->RowPointer(0), d.Frame()->RowPointer(0) + 320);

    d.SetDrawFrames(false);
    for (int a = 0x6000; a < 0x8000; ++a) ram[a] = 0x0F;
    RunFrame();
    EXPECT_FALSE(d.TakeFinishedFrame()) << "an undrawn frame is no finished frame";
    EXPECT_FALSE(d.PictureCurrent());
    EXPECT_EQ(std::vector<std::uint8_t>(d.Frame()->RowPointer(0), d.Frame()->RowPointer(0) + 320), drawn)
        << "the frame keeps the last picture drawn";

    d.DrawStill();
    EXPECT_TRUE(d.PictureCurrent());
    const std::vector<std::uint8_t> still(d.Frame()->RowPointer(0), d.Frame()->RowPointer(0) + 320);
    EXPECT_NE(still, drawn) << "the still shows the screen as it stands";
    EXPECT_EQ(d.LineCounter(), 0) << "the still leaves the clock where it was";

    d.SetDrawFrames(true);
    RunFrame();
    EXPECT_TRUE(d.TakeFinishedFrame());
    EXPECT_EQ(std::vector<std::uint8_t>(d.Frame()->RowPointer(0), d.Frame()->RowPointer(0) + 320), still)
        << "the still is the picture the next drawn frame draws";
}

TEST_F(DisplayTest, ResolutionChoosesTheRendererAndItsSourceSize) {
    const struct {
        bool high;
        int scaleWhen;
        RendererKind renderer;
        int width, height;
    } cases[] = {
        {true, 2, RendererKind::kWide, 640, 256},
        {true, 1, RendererKind::kDoubled, 640, 512},
        {true, 0, RendererKind::kDoubled, 640, 512},
        {false, 2, RendererKind::kNarrow, 320, 256},
    };
    for (const auto& c : cases) {
        t.emu.ApplyDisplaySettings({c.high, c.scaleWhen, kScaleHalfMultiple});
        EXPECT_EQ(d.Renderer(), c.renderer);
        EXPECT_EQ(t.emu.screen.sourceWidth(), c.width);
        EXPECT_EQ(t.emu.screen.sourceHeight(), c.height);
        ASSERT_NE(d.Frame(), nullptr);
        EXPECT_EQ(d.Frame()->width(), c.width);
        EXPECT_EQ(d.Frame()->height(), c.height);
    }
}

TEST_F(DisplayTest, ClockRaisesItsInterruptsAndEndsTheFrameAtTheirLines) {
    SetMode(0);
    m.WriteByte(0xFE00, kIrqMidFrame | kIrqEndOfFrame);
    m.ReadByte(0xFE00);
    for (int line = 1; line < 156; ++line) EXPECT_FALSE(d.AdvanceScanline());
    EXPECT_EQ(m.ula().State().irqStatus & kIrqMidFrame, 0);
    d.AdvanceScanline();
    EXPECT_EQ(m.ula().State().irqStatus & kIrqMidFrame, kIrqMidFrame) << "raised after the 156th line";
    for (int line = 157; line < 256; ++line) EXPECT_FALSE(d.AdvanceScanline());
    EXPECT_EQ(m.ula().State().irqStatus & kIrqEndOfFrame, 0);
    d.AdvanceScanline();
    EXPECT_EQ(m.ula().State().irqStatus & kIrqEndOfFrame, kIrqEndOfFrame) << "the display ends after the 256th line";
    for (int line = 257; line < 312; ++line) EXPECT_FALSE(d.AdvanceScanline());
    EXPECT_TRUE(d.AdvanceScanline()) << "the frame ends after the 312th line";
    EXPECT_EQ(d.LineCounter(), 0);
}

}  // namespace
}  // namespace kestrove::test
