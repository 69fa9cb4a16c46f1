// PCX screen grabs: run-length encoding, the file layout, the next free name.
#include <algorithm>
#include <fstream>
#include <set>

#include "tests/support/EmulatorTestSupport.h"
#include "video/FrameSurface.h"
#include "video/HostPalette.h"
#include "video/ScreenGrab.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;

// The expected bytes follow a run marker of 192 plus the count, capped at 63: 320 equal pixels
// give five runs of 63 (marker 255) and one of 5 (marker 197), and a lone 200 needs the marker 193
// so that it is not itself read as a count.
TEST(ScreenGrab, RowsAreRunLengthEncoded) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> row;
        std::vector<std::uint8_t> encoded;
    } cases[] = {
        {"a 320-pixel run: five of 63 and one of 5", std::vector<std::uint8_t>(320, 7),
         {255, 7, 255, 7, 255, 7, 255, 7, 255, 7, 197, 7}},
        {"a single high byte needs a run of one", {1, 200, 2}, {1, 193, 200, 2}},
        {"a single byte below 192 stands as itself", {191}, {191}},
        {"a pair of equal low bytes is a run", {5, 5, 6}, {194, 5, 6}},
    };
    // Each case encodes into a fresh vector, so the expected bytes are the whole output and not an
    // appended tail.
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out;
        EncodePcxRow(c.row.data(), static_cast<int>(c.row.size()), out);
        EXPECT_EQ(out, c.encoded) << c.name;
    }
}

// A failed start in SetUp stops the test before its body runs, so each body may assume a running
// display.
class GrabTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(t.StartDisplay()); }
    TestEmulator t;
};

// The size works out as a 128-byte PCX header, 256 rows of 12 bytes each (one 320-pixel row
// encodes as in the first run-length case) and a 769-byte trailing palette: 128 + 3072 + 769 =
// 3969.
TEST_F(GrabTest, AllBlackFrameMakesA3969ByteFile) {
    ASSERT_TRUE(t.emu.GrabScreen("black.pcx"));
    ASSERT_EQ(fs::file_size("black.pcx"), 3969u);
    const std::optional<PcxImage> image = ReadPcx("black.pcx");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 320);
    EXPECT_EQ(image->height, 256);
    EXPECT_EQ(image->At(100, 100), kHostBlankLine);
    EXPECT_EQ(image->palette[8], (Rgb{255, 255, 255}));

    std::ifstream in("black.pcx", std::ios::binary);
    std::array<std::uint8_t, 16> header{};
    in.read(reinterpret_cast<char*>(header.data()), header.size());
    // Only the low byte of each 16-bit resolution field is read.
    EXPECT_EQ(header[1], 5) << "version";
    EXPECT_EQ(header[12], 27) << "horizontal resolution";
    EXPECT_EQ(header[14], 26) << "vertical resolution";
}

// Modes 0 and 3 have 640 pixels a line: the 320-pixel renderer blends them in pairs on the screen,
// but a grab keeps every one. The other modes have 320 or fewer and keep the renderer's width.
TEST_F(GrabTest, AGrabKeepsEveryPixelOfTheMode) {
    Machine& m = t.emu.machine;
    Display& d = t.emu.display;
    m.WriteByte(0xFE08, 0x10);  // logical 0 black, 1 white
    m.WriteByte(0xFE09, 0x11);
    m.WriteByte(0xFE02, 0x00);  // screen at &3000
    m.WriteByte(0xFE03, 0x18);
    const auto ram = m.Ram();
    const struct {
        int mode;
        std::uint8_t pattern;
        int width;
        int changes;  // colour changes along a line
    } cases[] = {
        {0, 0xAA, 640, 639},  // every other pixel lit
        {3, 0xAA, 640, 639},
        {1, 0xA0, 320, 319},  // four pixels a byte: lit, dark, lit, dark
        {4, 0xAA, 320, 319},
    };
    for (const auto& c : cases) {
        // The mode number sits from bit 3 upwards, so mode 4 writes 0x20.
        m.WriteByte(0xFE07, static_cast<std::uint8_t>(c.mode << 3));
        // Filling to the end of RAM covers the screen from &3000 whatever the mode's screen size.
        std::fill(ram.begin() + 0x3000, ram.end(), c.pattern);
        // A full frame of scanlines is drawn before each grab, so the grab sees the new mode and
        // pattern.
        for (int line = 0; line < kFrameLines; ++line) d.AdvanceScanline();
        for (const char* name : {"grab.pcx", "grab.png"}) {
            ASSERT_TRUE(t.emu.GrabScreen(name)) << name;
            std::vector<std::uint8_t> row;
            int width = 0;
            if (std::string(name) == "grab.pcx") {
                const std::optional<PcxImage> image = ReadPcx(name);
                ASSERT_TRUE(image);
                width = image->width;
                for (int x = 0; x < image->width; ++x) row.push_back(image->At(x, 0));
            } else {
                const std::optional<RgbImage> image = ReadPng(name);
                ASSERT_TRUE(image);
                width = image->width;
                // Logical 0 and 1 are black and white, so the red channel alone tells lit from
                // dark pixels.
                for (int x = 0; x < image->width; ++x) row.push_back(image->At(x, 0).red);
            }
            EXPECT_EQ(width, c.width) << "mode " << c.mode << ", " << name;
            int changes = 0;
            // With every other pixel lit, 640 pixels give 639 changes; pixels blended in pairs
            // would be one colour and give none.
            for (std::size_t x = 1; x < row.size(); ++x) changes += row[x] != row[x - 1];
            EXPECT_EQ(changes, c.changes) << "mode " << c.mode << ", " << name;
        }
    }
}

// Frames left undrawn while a tape loads fast: the grab draws the screen as it stands.
TEST_F(GrabTest, AGrabAfterUndrawnFramesIsOfTheScreenAsItStands) {
    Machine& m = t.emu.machine;
    Display& d = t.emu.display;
    m.WriteByte(0xFE08, 0x10);
    m.WriteByte(0xFE09, 0x11);
    const auto ram = m.Ram();
    for (int line = 0; line < kFrameLines; ++line) d.AdvanceScanline();
    // With drawing off, the RAM and screen-start changes below never reach a drawn frame, so only
    // a grab that renders the current state sees them.
    d.SetDrawFrames(false);
    std::fill(ram.begin() + 0x6000, ram.end(), 0xFF);  // mode 6 from &6000, every pixel lit
    m.WriteByte(0xFE03, 0x30);
    for (int line = 0; line < kFrameLines; ++line) d.AdvanceScanline();
    ASSERT_TRUE(t.emu.GrabScreen("grab.pcx"));
    const std::optional<PcxImage> image = ReadPcx("grab.pcx");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->At(0, 0), kHostElectronFirst) << "lit (white), as the screen stands";
    EXPECT_EQ(image->At(0, 8), kHostBlankLine) << "a mode 6 gap line";
}

// Names 0000 and 0002 are taken, so the gap at 0001 is chosen rather than the number after the
// highest.
TEST_F(GrabTest, QuickGrabTakesTheLowestFreeNumber) {
    std::ofstream("snap0000.pcx") << "x";
    std::ofstream("snap0002.pcx") << "x";
    EXPECT_EQ(NextFreeGrabName(), "snap0001.pcx");
    ASSERT_TRUE(t.emu.GrabScreen(NextFreeGrabName()));
    EXPECT_TRUE(fs::exists("snap0001.pcx"));
    // A size of one byte shows the existing file still holds its single character.
    EXPECT_EQ(fs::file_size("snap0002.pcx"), 1u) << "an existing grab is never overwritten";
}

// The parent directory "missing" does not exist, so both formats must fail when the file is opened
// and report the system's error text.
TEST_F(GrabTest, AGrabThatCannotBeWrittenSaysWhyAndLeavesNothing) {
    fs::create_directory("locked");
    for (const char* name : {"locked/missing/grab.pcx", "locked/missing/grab.png"}) {
        const Status grabbed = t.emu.GrabScreen(name);
        ASSERT_FALSE(grabbed) << name;
        EXPECT_EQ(grabbed.reason(), "No such file or directory") << name;
    }
    // A directory already using the target name makes the write fail at the final name.
    fs::create_directory("grab.png");
    const Status onDirectory = t.emu.GrabScreen("grab.png");
    ASSERT_FALSE(onDirectory);
    EXPECT_EQ(onDirectory.reason(), "Is a directory");
    std::set<std::string> left;
    // Every name in the tree is gathered, so a temporary file left by any failed write would show
    // up as an extra entry.
    for (const auto& entry : fs::recursive_directory_iterator(".")) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"data.uef", "grab.png", "locked"})) << "no temporary file left";
}

TEST(ScreenGrab, ANameEndingInPngGivesAPngOfTheFramesColoursAnyOtherAPcx) {
    ScratchDirectory directory;
    FrameSurface frame;
    ASSERT_TRUE(frame.Create(320, 256));
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 320; ++x) frame.RowPointer(y)[x] = static_cast<std::uint8_t>(x + 3 * y);
    const Palette palette = BuildHostPalette();
    const struct {
        const char* name;
        bool png;
    } cases[] = {
        {"a.png", true}, {"B.PNG", true}, {"c.Png", true}, {"d.pcx", false}, {"e", false}, {"f.png.pcx", false}, {"png", false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteScreenGrab(frame, palette, c.name)) << c.name;
        // The cases show the test ignores case and needs ".png" at the very end: "f.png.pcx" and a
        // bare "png" give PCX.
        EXPECT_EQ(IsPngName(c.name), c.png) << c.name;
        if (!c.png) {
            const std::optional<PcxImage> pcx = ReadPcx(c.name);
            ASSERT_TRUE(pcx) << c.name << " is not a PCX file";
            EXPECT_EQ(pcx->At(17, 11), static_cast<std::uint8_t>(17 + 33)) << c.name;
            continue;
        }
        // Byte 1 of a PNG signature is 'P', and byte 25 is the IHDR colour type, where 3 means a
        // palette image.
        std::ifstream in(c.name, std::ios::binary);
        std::array<std::uint8_t, 26> header{};
        in.read(reinterpret_cast<char*>(header.data()), header.size());
        EXPECT_EQ(header[1], 'P') << c.name;
        EXPECT_EQ(header[25], 3) << c.name << ": an 8-bit palette image";
        const std::optional<RgbImage> png = ReadPng(c.name);
        ASSERT_TRUE(png) << c.name;
        ASSERT_EQ(png->width, 320);
        ASSERT_EQ(png->height, 256);
        // Every pixel must match its palette entry, 320 × 256 = 81920 in all.
        int same = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 320; ++x) same += png->At(x, y) == palette[frame.RowPointer(y)[x]];
        EXPECT_EQ(same, 320 * 256) << c.name;
    }
}

TEST(ScreenGrabSystem, BootScreenShowsWhiteTextOnBlack) {
    KESTROVE_REQUIRE_ROMS();
    TestEmulator t;
    ASSERT_TRUE(t.Boot());
    RunFrames(t.emu, 100);
    ASSERT_TRUE(t.emu.GrabScreen("boot.pcx"));
    const std::optional<PcxImage> image = ReadPcx("boot.pcx");
    ASSERT_TRUE(image);
    // Mode 6: text row r occupies pixel rows 10r to 10r + 7.
    const std::vector<std::string> lines = ScreenLines(t.emu);
    // When no line reads "BASIC" the index equals the size, and the assertion fails showing the
    // screen text.
    const int row = static_cast<int>(std::find(lines.begin(), lines.end(), "BASIC") - lines.begin());
    ASSERT_LT(row, static_cast<int>(lines.size())) << ScreenText(t.emu);
    int white = 0, black = 0;
    // Mode 6 has 8-pixel characters, so the first 40 pixels cover the five letters of "BASIC".
    for (int y = 10 * row; y < 10 * row + 8; ++y)
        for (int x = 0; x < 40; ++x) (image->At(x, y) == 8 ? white : black) += 1;
    EXPECT_GT(white, 30) << "the text is white (host index 8)";
    EXPECT_EQ(image->At(200, 100), 15) << "the background is Electron black (host index 15)";
    // Twenty-five text rows fill pixel rows 0 to 249, so row 252 lies below them.
    EXPECT_EQ(image->At(0, 252), kHostBlankLine) << "below the 25 text rows";
}

}  // namespace
}  // namespace kestrove::test
