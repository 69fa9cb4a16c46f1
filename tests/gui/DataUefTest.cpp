// data.uef as the build makes it, read by the program's own loader, and the tool that makes it.
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/UefFile.h"
#include "tests/support/EmulatorTestSupport.h"
#include "video/HostScreen.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// BuildDir is where the build put the file the tests compare against.
fs::path BuiltDataUefPath() { return BuildDir() / "data.uef"; }

Bytes FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Indexes from the font's first code, so the code must lie between kFirstCode and kEndCode.
const Glyph& GlyphOf(const GuiResources& resources, int code) { return resources.font.glyphs[code - GuiFont::kFirstCode]; }

bool HasInk(const Glyph& glyph) {
    return std::any_of(glyph.shades.begin(), glyph.shades.end(), [](std::uint8_t shade) { return shade != 0; });
}

// Equal boxes and equal shades mean the glyphs draw identically.
bool SameGlyph(const Glyph& a, const Glyph& b) {
    return a.width == b.width && a.height == b.height && a.shades == b.shades;
}

// The built data.uef, copied beside the test as the program finds it, and loaded.
class BuiltDataUef : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(BuiltDataUefPath())) << BuiltDataUefPath() << " was not built";
        // With default options copy_file throws if data.uef already exists at the relative path.
        fs::copy_file(BuiltDataUefPath(), "data.uef");
        Result<GuiResources> loaded = LoadGuiResources("data.uef");
        ASSERT_TRUE(loaded) << "the loader refuses the built data.uef: " << loaded.reason();
        resources = std::move(loaded.value());
    }
    // The colour of a backdrop pixel, host palette entry 32-63.
    Rgb Colour(std::uint8_t pixel) const { return resources.backdropColours[pixel - kBackdropFirstEntry]; }

    ScratchDirectory directory;
    GuiResources resources;
};

TEST_F(BuiltDataUef, FontHasEveryShadeAndInkForEveryPrintableAsciiCharacter) {
    EXPECT_EQ(resources.font.firstCode, 32);
    EXPECT_EQ(resources.font.endCode, 256);
    std::bitset<256> shadesSeen;
    // Collects every shade used across all glyphs, to check afterwards that every value 0 to
    // kMaxGlyphShade occurs and nothing above it.
    for (int code = GuiFont::kFirstCode; code < GuiFont::kEndCode; ++code) {
        const Glyph& glyph = GlyphOf(resources, code);
        // Shades hold one byte per pixel of the glyph's box.
        ASSERT_EQ(glyph.shades.size(), static_cast<std::size_t>(glyph.width) * glyph.height) << "code " << code;
        for (std::uint8_t shade : glyph.shades) shadesSeen.set(shade);
    }
    for (int shade = 0; shade < 256; ++shade)
        EXPECT_EQ(shadesSeen.test(shade), shade <= kMaxGlyphShade) << "shade " << shade;

    // The space has no ink of its own, so only its width shows it takes room.
    EXPECT_GT(GlyphOf(resources, ' ').width, 0) << "the space has no advance";
    for (int code = '!'; code <= '~'; ++code)
        EXPECT_TRUE(HasInk(GlyphOf(resources, code))) << "'" << static_cast<char>(code) << "' draws nothing";
}

TEST_F(BuiltDataUef, FontIsProportionalAndEveryBoxIsOneLineHigh) {
    // One height for every glyph, so a line of opaque text is one clean band, and it fits in the
    // 25-pixel rows the widgets give their captions.
    const int lineHeight = GlyphOf(resources, 'A').height;
    EXPECT_GE(lineHeight, 16);
    EXPECT_LE(lineHeight, 25);
    EXPECT_EQ(resources.font.tallestGlyphHeight, lineHeight);
    for (int code = GuiFont::kFirstCode; code < GuiFont::kEndCode; ++code)
        EXPECT_EQ(GlyphOf(resources, code).height, lineHeight) << "code " << code;

    EXPECT_LT(GlyphOf(resources, 'i').width, GlyphOf(resources, 'm').width);
    EXPECT_LT(GlyphOf(resources, 'l').width, GlyphOf(resources, 'W').width);
    // Equal widths for two digits stand in for all ten.
    EXPECT_EQ(GlyphOf(resources, '0').width, GlyphOf(resources, '8').width) << "digits should line up in columns";
}

TEST_F(BuiltDataUef, ControlCodesShowTheMissingCharacterBoxAndPcPoundIsThePoundSign) {
    // Shift+3 on the keyboard gives 0x9C, the PC code page's pound: it looks like Latin-1's 0xA3.
    EXPECT_TRUE(SameGlyph(GlyphOf(resources, 0x9C), GlyphOf(resources, 0xA3))) << "0x9C is not drawn as a pound sign";
    EXPECT_TRUE(HasInk(GlyphOf(resources, 0xA3)));

    const Glyph& box = GlyphOf(resources, 0x7F);
    EXPECT_TRUE(HasInk(box)) << "codes without a character should show that something is there";
    // 0x9C is skipped because it draws the pound sign rather than the box.
    for (int code = 0x80; code < 0xA0; ++code)
        if (code != 0x9C) {
            EXPECT_TRUE(SameGlyph(GlyphOf(resources, code), box)) << "code " << code;
        }
    EXPECT_FALSE(SameGlyph(GlyphOf(resources, 0xE9), box)) << "Latin-1 letters have glyphs of their own";
    EXPECT_FALSE(SameGlyph(GlyphOf(resources, 0xE9), GlyphOf(resources, 'e'))) << "e-acute looks like a plain e";
}

TEST_F(BuiltDataUef, BackdropFitsBelowTheAboutPanelTextInItsOwnColours) {
    const GuiBackdrop& backdrop = resources.backdrop;
    ASSERT_GT(backdrop.width, 0);
    ASSERT_GT(backdrop.height, 0);
    EXPECT_LE(backdrop.width, GuiScreen::kGuiWidth);
    // It rests on the bottom row; the about panel's labels reach down to row 253.
    EXPECT_LE(backdrop.height, GuiScreen::kGuiHeight - 254) << "the picture would lie under the labels";
    ASSERT_EQ(backdrop.pixels.size(), static_cast<std::size_t>(backdrop.width) * backdrop.height);
    for (std::size_t i = 0; i < backdrop.pixels.size(); ++i)
        ASSERT_TRUE(backdrop.pixels[i] >= 32 && backdrop.pixels[i] <= 63)
            << "pixel " << i << " is host entry " << int(backdrop.pixels[i]);
    // The top row is the black of the panel around it, so the picture has no visible top edge.
    EXPECT_TRUE(std::all_of(backdrop.pixels.begin(), backdrop.pixels.begin() + backdrop.width,
                            [&](std::uint8_t pixel) { return Colour(pixel) == Rgb{0, 0, 0}; }));
    std::bitset<256> used;
    for (std::uint8_t pixel : backdrop.pixels) used.set(pixel);
    // Counts distinct host entries across the picture, out of the 32 it may use.
    EXPECT_GE(used.count(), 24u) << "the picture uses few of its 32 colours";
}

TEST_F(BuiltDataUef, TheBackdropColoursAreTheFilesColours) {
    UefFile file;
    ASSERT_TRUE(file.OpenForReading("data.uef"));
    ASSERT_TRUE(file.FindChunk(kChunkGuiBackdrop));
    // A 4-byte lead-in followed by three bytes per colour, read straight from the chunk
    // independently of the loader.
    std::array<std::uint8_t, 4 + 3 * kBackdropColours> header{};
    ASSERT_EQ(file.Read(header.data(), header.size()), header.size());
    int distinct = 0;
    for (int k = 0; k < kBackdropColours; ++k) {
        // The chunk stores colours in reverse, so loaded colour k is stored colour 31 - k.
        const std::uint8_t* stored = &header[4 + 3 * (kBackdropColours - 1 - k)];  // colour 31 first
        // Maps 0 to 255 onto 0 to 254 in integers: 255 becomes 65025 / 256 = 254, 128 becomes 127.
        auto scaled = [](std::uint8_t value) { return static_cast<std::uint8_t>(value * 255 / 256); };
        const Rgb expected{scaled(stored[0]), scaled(stored[1]), scaled(stored[2])};
        EXPECT_EQ(resources.backdropColours[k], expected) << "host entry " << 32 + k;
        // Counts changes between neighbouring colours, so a palette left uniform gives zero.
        if (k > 0 && !(resources.backdropColours[k] == resources.backdropColours[k - 1])) ++distinct;
    }
    EXPECT_GT(distinct, 20) << "the backdrop's colours were not set";
}

// --- the tool -------------------------------------------------------------------------------

struct ToolRun {
    int exitCode;
    std::string errors;
};

ToolRun RunTool(const std::string& arguments) {
    // The tool path is single-quoted for the shell, and stderr goes to a file in the current
    // directory so the test can read the message.
    const std::string command = std::string("'") + KESTROVE_MKDATAUEF + "' " + arguments + " 2> errors.txt";
    const int status = std::system(command.c_str());
    std::ifstream in("errors.txt");
    // std::system returns a wait status, decoded with the POSIX macros; a tool killed by a signal
    // yields -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}};
}

TEST(MkDataUef, WrongArgumentsGiveTheUsageAndExitCode2) {
    ScratchDirectory directory;
    // Zero, one and three arguments; the tool wants exactly a font and an output.
    for (const std::string arguments : {"", "only-one", "a b c"}) {
        const ToolRun run = RunTool(arguments);
        EXPECT_EQ(run.exitCode, 2) << "arguments '" << arguments << "'";
        EXPECT_NE(run.errors.find("usage: mkdatauef FONT OUTPUT"), std::string::npos) << run.errors;
    }
}

TEST(MkDataUef, BuildsTheSameBytesEveryTime) {
    ScratchDirectory directory;
    const ToolRun run = RunTool(std::string("'") + KESTROVE_GUI_FONT + "' again.uef");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const Bytes again = FileBytes("again.uef");
    EXPECT_FALSE(again.empty());
    // Byte equality with the build's copy shows the output does not vary between runs.
    EXPECT_TRUE(again == FileBytes(BuiltDataUefPath())) << "a second run differs from the built data.uef";
    // The tool writes to a .part file first, which must be gone once it succeeds.
    EXPECT_FALSE(fs::exists("again.uef.part")) << "the partial file was left behind";
}

TEST(MkDataUef, AFontThatCannotBeReadFailsAndWritesNothing) {
    ScratchDirectory directory;
    {
        std::ofstream notAFont("not-a-font.ttf");
        notAFont << "plain text";
    }
    // Both a file that is not a font and a missing file must fail with exit 1, name the font and
    // leave no output.
    for (const std::string font : {"not-a-font.ttf", "absent.ttf"}) {
        const ToolRun run = RunTool(font + " out.uef");
        EXPECT_EQ(run.exitCode, 1) << font;
        EXPECT_NE(run.errors.find(font), std::string::npos) << "the message does not name the font: " << run.errors;
        EXPECT_FALSE(fs::exists("out.uef")) << font;
    }
    // A valid font with an output in a directory that does not exist fails the same way and names
    // the output path.
    const ToolRun unwritable = RunTool(std::string("'") + KESTROVE_GUI_FONT + "' no-such-directory/out.uef");
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_NE(unwritable.errors.find("no-such-directory/out.uef"), std::string::npos) << unwritable.errors;
}

}  // namespace
}  // namespace kestrove::test
