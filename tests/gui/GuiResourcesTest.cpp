// The GUI resource loader: identity, font, backdrop and palette, and hostile resource files.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/UefFile.h"
#include "tests/support/EmulatorTestSupport.h"
#include "video/HostScreen.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;
// The number of glyph records a complete font chunk holds: one for each code from kFirstCode up
// to, but not including, kEndCode. The loaded font is indexed the same way, by code minus
// kFirstCode.
constexpr int kGlyphCount = GuiFont::kEndCode - GuiFont::kFirstCode;

// One chunk as it goes into the container: its id and its payload bytes, written as they are with
// no checks, so a malformed payload reaches the loader unchanged.
struct Chunk {
    std::uint16_t id;
    Bytes data;
};

// Writes the chunks, in order, through the container's writer.
void WriteResources(const fs::path& file, const std::vector<Chunk>& chunks) {
    // The ASSERTs here are fatal only to this helper. On a failure it returns early and the
    // calling test goes on, loading whatever file is left.
    UefFile uef;
    ASSERT_TRUE(uef.OpenForWriting(file.string())) << file;
    for (const Chunk& chunk : chunks)
        ASSERT_TRUE(uef.WriteChunk(chunk.id, static_cast<std::uint32_t>(chunk.data.size()), chunk.data.data()));
    ASSERT_TRUE(uef.Close()) << file;
}

// The string's bytes with no terminating zero. Callers that want the zero add it to the string
// themselves.
Bytes Text(const std::string& text) { return {text.begin(), text.end()}; }

// The identity text followed by exactly one zero byte. This is the form the first identity case
// expects to be accepted.
Bytes Identity() { return Text(std::string(kGuiIdentity) + '\0'); }

// A glyph record: width, height and the shades as given (which may be fewer or more than the
// box needs, for hostile files).
Bytes GlyphRecord(std::uint8_t width, std::uint8_t height, const Bytes& shades = {}) {
    // The two header bytes are width, then height. The shades are appended as given, so the record
    // can be shorter or longer than width × height, and a reader that trusts the header will run
    // into the next record.
    Bytes record{width, height};
    record.insert(record.end(), shades.begin(), shades.end());
    return record;
}

// A font chunk whose first records are given and whose remaining records are empty glyphs.
Bytes Font(const std::vector<Bytes>& firstRecords = {}) {
    // The given records are laid end to end, so a later record starts wherever the previous one
    // ends.
    Bytes font;
    for (const Bytes& record : firstRecords) font.insert(font.end(), record.begin(), record.end());
    // Each code not given gets a 0x0 record of two bytes and no shades. The chunk therefore always
    // has at least kGlyphCount records. If more records are given than kGlyphCount, nothing is
    // padded and the extras stay in.
    for (std::size_t code = firstRecords.size(); code < kGlyphCount; ++code) font.insert(font.end(), {0, 0});
    return font;
}

// One stored palette colour as three bytes, in the order red, green, blue.
struct Colour3 {
    std::uint8_t red, green, blue;
};

// A backdrop chunk: the header, the 32 colours in stored order (the first is colour 31), and the
// pixel bytes as given.
Bytes Backdrop(std::uint16_t width, std::uint16_t height, const Bytes& pixels = {},
               const std::vector<Colour3>& storedColours = {}) {
    // Width and height are each 16 bits, low byte first. For example, 640 = 0x0280 is stored as
    // 0x80, 0x02, which is why the hostile case {0x80, 0x02} is a width field with no height.
    Bytes backdrop{static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
                   static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8)};
    // Exactly kBackdropColours colours are always written, with missing ones padded as black. The
    // pixel bytes therefore always begin 4 + 3 × kBackdropColours bytes into the chunk.
    for (int i = 0; i < kBackdropColours; ++i) {
        const Colour3 colour = i < static_cast<int>(storedColours.size()) ? storedColours[i] : Colour3{0, 0, 0};
        backdrop.insert(backdrop.end(), {colour.red, colour.green, colour.blue});
    }
    // Pixels are appended as given and are not checked against width × height. Fewer bytes make a
    // short chunk and more make a long one.
    backdrop.insert(backdrop.end(), pixels.begin(), pixels.end());
    return backdrop;
}

// The smallest complete file: the identity, a font of empty glyphs, and a 1x1 backdrop whose one
// pixel is colour 0.
std::vector<Chunk> WellFormed() {
    return {{kChunkGuiIdentity, Identity()}, {kChunkGuiFont, Font()}, {kChunkGuiBackdrop, Backdrop(1, 1, {0})}};
}

// Each test writes and reads the relative name data.uef. The ScratchDirectory member lives for the
// whole test.
class GuiResourcesTest : public ::testing::Test {
protected:
    // Writes and loads the chunks; what loaded is in `resources`.
    Status Load(const std::vector<Chunk>& chunks) {
        // Each call rewrites data.uef, so a loop of cases never sees a previous case's chunks.
        WriteResources("data.uef", chunks);
        return LoadFile("data.uef");
    }
    Status LoadFile(const std::string& name) {
        // On failure the error is returned and resources keeps whatever an earlier successful load
        // left in it.
        Result<GuiResources> loaded = LoadGuiResources(name);
        if (!loaded) return loaded.error();
        // Moved out of the Result, so loaded holds nothing usable afterwards.
        resources = std::move(loaded.value());
        return Ok();
    }

    ScratchDirectory directory;
    GuiResources resources;
};

// --- identity -------------------------------------------------------------------------------

struct IdentityCase {
    // Shown by SCOPED_TRACE and in the failure message, so a failing case can be told apart in the
    // loop.
    const char* name;
    std::vector<Chunk> chunks;
    // Whether LoadGuiResources should succeed on these chunks.
    bool accepted;
};

std::vector<IdentityCase> IdentityCases() {
    // The same valid font and backdrop are shared by the cases, so only the identity chunk (or its
    // position) decides each outcome.
    const Chunk font{kChunkGuiFont, Font()};
    const Chunk backdrop{kChunkGuiBackdrop, Backdrop(1, 1, {0})};
    auto identity = [](Bytes bytes) { return Chunk{kChunkGuiIdentity, std::move(bytes)}; };
    // The trailing bytes include 0 and 0xFF after the identity's own zero byte. Accepting them
    // shows the comparison stops at the first zero.
    Bytes trailing = Identity();
    trailing.insert(trailing.end(), {'x', 0, 0xFF, 'y'});
    // The cases cover a matching text, text that is one character too long or too short, a missing
    // terminator, an empty chunk, a missing chunk, the identity placed last, and a foreign chunk
    // id (0x0100) placed first.
    return {
        {"the text and its zero byte", {identity(Identity()), font, backdrop}, true},
        {"the text, a zero byte and further bytes", {identity(trailing), font, backdrop}, true},
        {"one more character before the zero byte",
         {identity(Text(std::string(kGuiIdentity) + "!" + '\0')), font, backdrop}, false},
        {"one character short", {identity(Text("Kelly watch the star" + std::string(1, '\0'))), font, backdrop}, false},
        {"the text without a zero byte", {identity(Text(kGuiIdentity)), font, backdrop}, false},
        {"an empty identity chunk", {identity({}), font, backdrop}, false},
        {"no identity chunk", {font, backdrop}, false},
        {"the identity after the font and backdrop", {font, backdrop, identity(Identity())}, true},
        {"a tape chunk before the identity", {{0x0100, Text("tape")}, identity(Identity()), font, backdrop}, true},
    };
}

TEST_F(GuiResourcesTest, IdentityChunkIsFoundAnywhereAndItsTextMustMatchUpToTheZeroByte) {
    for (const IdentityCase& c : IdentityCases()) {
        SCOPED_TRACE(c.name);
        // The suffix says which way the case failed: accepted cases that fail were refused, and
        // the others were wrongly accepted.
        EXPECT_EQ(Load(c.chunks).ok(), c.accepted) << c.name << (c.accepted ? ": refused" : ": accepted");
    }
}

TEST_F(GuiResourcesTest, MissingFontOrBackdropIsRefusedSayingWhich) {
    // The reason text names the missing chunk by its id in the & hex notation, so it must change
    // if a chunk id changes.
    EXPECT_EQ(Load({{kChunkGuiIdentity, Identity()}, {kChunkGuiBackdrop, Backdrop(1, 1, {0})}}).reason(),
              "no font (chunk &FF01)");
    // A font holding one 4x0 glyph record, whose record is just its two header bytes, stands in
    // for a present font here. Only the backdrop is missing.
    EXPECT_EQ(Load({{kChunkGuiIdentity, Identity()}, {kChunkGuiFont, Font({GlyphRecord(4, 0)})}}).reason(),
              "no backdrop (chunk &FF03)");
}

// Three distinct failures: an empty file fails the container check, a valid container with no
// chunks fails the resource check, and an absent file reports the system's error text.
TEST_F(GuiResourcesTest, EmptyOrForeignFilesAreRefused) {
    {
        // The stream is closed at the brace, so a zero-byte file exists before it is loaded.
        std::ofstream empty("data.uef");
    }
    EXPECT_EQ(LoadFile("data.uef").reason(), "not a UEF file");
    WriteResources("data.uef", {});
    EXPECT_EQ(LoadFile("data.uef").reason(), "not a resource file") << "a UEF file without chunks";
    // This is the standard strerror text for a missing file, passed through as the reason.
    EXPECT_EQ(LoadFile("absent.uef").reason(), "No such file or directory");
}

// --- font -----------------------------------------------------------------------------------

TEST_F(GuiResourcesTest, GlyphRecordsFollowEachOtherWithNoGap) {
    // Code 32 has width 0 and so no shade bytes, whatever its height says: the record is two bytes
    // and code 33's record follows at once.
    ASSERT_TRUE(Load({{kChunkGuiIdentity, Identity()},
                       {kChunkGuiFont, Font({GlyphRecord(0, 9), GlyphRecord(2, 1, {3, 5}), GlyphRecord(1, 1, {7})})},
                       {kChunkGuiBackdrop, Backdrop(1, 1, {0})}}));
    // The records given are 0x9 (two bytes), then 2x1 with shades 3 and 5, then 1x1 with shade 7.
    // Glyph i is code 32 + i.
    const Glyph& space = resources.font.glyphs[0];
    EXPECT_EQ(space.width, 0);
    EXPECT_EQ(space.height, 9);
    EXPECT_TRUE(space.shades.empty());
    const Glyph& exclamation = resources.font.glyphs[1];
    EXPECT_EQ(exclamation.width, 2) << "the record after a width-0 glyph was read from the wrong place";
    EXPECT_EQ(exclamation.height, 1);
    EXPECT_EQ(exclamation.shades, (Bytes{3, 5}));
    EXPECT_EQ(resources.font.glyphs[2].shades, (Bytes{7}));
    // The 0x9 glyph is taller than every other record, all of which are 0 high or 1 high, so 9 can
    // only come from it.
    EXPECT_EQ(resources.font.tallestGlyphHeight, 9) << "the tallest glyph counts even when it has no width";
    EXPECT_EQ(resources.font.firstCode, 32);
    // endCode is exclusive: codes 32 to 255, 224 glyphs.
    EXPECT_EQ(resources.font.endCode, 256);
}

// --- backdrop and palette -------------------------------------------------------------------

TEST_F(GuiResourcesTest, PaletteIsStoredFromColour31DownAndScaledBy255Over256) {
    // Stored index i holds colour 31 − i. Every colour not set below is (10, 20, 30).
    std::vector<Colour3> stored(kBackdropColours, Colour3{10, 20, 30});
    stored.front() = {255, 255, 255};  // colour 31
    stored[1] = {128, 64, 1};          // colour 30
    stored.back() = {0, 128, 255};     // colour 0
    ASSERT_TRUE(Load({{kChunkGuiIdentity, Identity()}, {kChunkGuiFont, Font()},
                       {kChunkGuiBackdrop, Backdrop(2, 1, {0, 31}, stored)}}));

    struct Expected {
        int entry;
        Rgb rgb;
    };
    // Each component becomes value × 255 / 256, truncated. For example, 255 → 254.0 → 254, 128 →
    // 127.5 → 127, 64 → 63.75 → 63, and 1 → 0.99 → 0. Entry 40 is colour 8, stored at index 23, so
    // (10, 20, 30) becomes (9, 19, 29).
    for (const Expected& e : {Expected{63, {254, 254, 254}}, Expected{62, {127, 63, 0}}, Expected{32, {0, 127, 254}},
                              Expected{40, {9, 19, 29}}}) {
        // backdropColours starts at host entry kBackdropFirstEntry, so the entry number minus that
        // base is the array index.
        const Rgb& got = resources.backdropColours[static_cast<std::size_t>(e.entry - kBackdropFirstEntry)];
        EXPECT_EQ(got, e.rgb) << "host entry " << e.entry << " is (" << int(got.red) << ", " << int(got.green) << ", "
                              << int(got.blue) << ")";
    }
    // Backdrop(2, 1, {0, 31}) gives the pixels colour 0 and colour 31.
    EXPECT_EQ(resources.backdrop.pixels, (Bytes{32, 63})) << "colour numbers 0 and 31 are host entries 32 and 63";
}

TEST_F(GuiResourcesTest, BackdropPixelsBecomeHostEntriesRowByRow) {
    // A 3x2 picture with pixels laid out row after row: 0, 1, 2 on the top row and 29, 30, 31
    // below. Each is shifted by 32 into its host entry.
    ASSERT_TRUE(Load({{kChunkGuiIdentity, Identity()}, {kChunkGuiFont, Font()},
                       {kChunkGuiBackdrop, Backdrop(3, 2, {0, 1, 2, 29, 30, 31})}}));
    EXPECT_EQ(resources.backdrop.width, 3);
    EXPECT_EQ(resources.backdrop.height, 2);
    EXPECT_EQ(resources.backdrop.pixels, (Bytes{32, 33, 34, 61, 62, 63}));
}

// --- hostile files --------------------------------------------------------------------------

// The chunks are made only when a case runs: some are megabytes.
struct HostileCase {
    // Shown in trace and failure messages, and filtered down to the parameter name for the
    // parameterised suite.
    const char* name;
    // A factory rather than the chunks themselves, so the megabyte fonts and backdrops are built
    // only while their own case runs and are freed after it.
    std::vector<Chunk> (*chunks)();
    // Whether LoadGuiResources should succeed, and, at start-up, whether StartUp should return 0.
    bool accepted;
    double keepShare = 1.0;  // the share of the compressed file kept: less cuts the file short
    // Negative means no cut by count. When set, the cut by count is applied before keepShare.
    int keepBytes = -1;      // or this many of its bytes
};

// Names the case when a parameterised test reports it.
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

// count copies of value, used to fill shades or pixels to the size the header claims.
Bytes Filled(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

// Bytes that do not compress, so that cutting the compressed file cuts into them.
Bytes Noise(std::size_t count) {
    // A fixed seed makes the bytes the same on every run, so a failure can be reproduced.
    Bytes bytes(count);
    std::uint32_t seed = 12345;
    for (std::uint8_t& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        // Bits 16 and up of a linear congruential step, masked to 0–31. Every byte is therefore a
        // valid colour number, and a refusal can only come from the cut.
        byte = static_cast<std::uint8_t>((seed >> 16) & 31);
    }
    return bytes;
}

// The same glyph record for every code.
Bytes EveryGlyph(const Bytes& record) {
    Bytes font;
    // kGlyphCount copies of one record, so every code in the font has the same size and shades.
    for (int code = 0; code < kGlyphCount; ++code) font.insert(font.end(), record.begin(), record.end());
    return font;
}

// A well-formed file in which only the font chunk varies.
std::vector<Chunk> WithFont(Bytes font) {
    return {{kChunkGuiIdentity, Identity()},
            {kChunkGuiFont, std::move(font)},
            {kChunkGuiBackdrop, Backdrop(1, 1, {0})}};
}

// A well-formed file in which only the backdrop chunk varies.
std::vector<Chunk> WithBackdrop(Bytes backdrop) {
    return {{kChunkGuiIdentity, Identity()}, {kChunkGuiFont, Font()}, {kChunkGuiBackdrop, std::move(backdrop)}};
}

std::vector<HostileCase> HostileCases() {
    // The accepted cases show that a short or oversized font, shades above 7, a truncated or
    // pixel-less backdrop, and sizes up to 4096 in either direction all load, with missing data
    // filled in. A side above 4096 is refused, as is a cut compressed file. "Every glyph 255x255"
    // makes a font chunk of kGlyphCount × (2 + 65025) bytes.
    return {
        {"a font chunk of a few bytes", [] { return WithFont({5, 5, 1, 2, 3}); }, true},
        {"a first glyph of 255x255 in a short chunk",
         [] { return WithFont(GlyphRecord(255, 255, Filled(100, 7))); }, true},
        {"every glyph 255x255",
         [] { return WithFont(EveryGlyph(GlyphRecord(255, 255, Filled(255 * 255, 7)))); }, true},
        {"shades beyond 7", [] { return WithFont(EveryGlyph(GlyphRecord(2, 2, {0, 8, 200, 255}))); }, true},
        {"a backdrop chunk of two bytes", [] { return WithBackdrop({0x80, 0x02}); }, true},
        {"a 640x512 backdrop without pixels", [] { return WithBackdrop(Backdrop(640, 512)); }, true},
        {"a backdrop of 0x0", [] { return WithBackdrop(Backdrop(0, 0)); }, true},
        {"a backdrop 641 wide", [] { return WithBackdrop(Backdrop(641, 100, Filled(641 * 100, 5))); }, true},
        {"a backdrop 513 high", [] { return WithBackdrop(Backdrop(100, 513, Filled(100 * 513, 5))); }, true},
        {"a backdrop of 4096x4096, the largest taken", [] { return WithBackdrop(Backdrop(4096, 4096)); }, true},
        {"a backdrop 4097 wide", [] { return WithBackdrop(Backdrop(4097, 1, {1})); }, false},
        {"a backdrop 4097 high", [] { return WithBackdrop(Backdrop(1, 4097, {1})); }, false},
        {"a backdrop of 65535x65535", [] { return WithBackdrop(Backdrop(0xFFFF, 0xFFFF)); }, false},
        {"pixel bytes 0 to 255",
         [] {
             // Every byte value 0–255 once, including values 32 and up, which are not colour
             // numbers.
             Bytes pixels;
             for (int value = 0; value < 256; ++value) pixels.push_back(static_cast<std::uint8_t>(value));
             // 256 wide, so the one row holds exactly the 256 values.
             return WithBackdrop(Backdrop(256, 1, pixels));
         },
         true},
        {"a file cut off inside the backdrop's pixels",
         [] { return WithBackdrop(Backdrop(640, 400, Noise(640 * 400))); }, false, 0.5},
        {"a file cut off inside its gzip header", WellFormed, false, 1.0, 6},
    };
}

void CutFile(const fs::path& file, const HostileCase& c) {
    // A cut of 6 bytes lands inside the ten-byte gzip header, so the container cannot even be
    // opened.
    if (c.keepBytes >= 0) fs::resize_file(file, static_cast<std::uintmax_t>(c.keepBytes));
    // A share of 1.0 or more leaves the file at its current size.
    if (c.keepShare >= 1.0) return;
    const auto size = fs::file_size(file);
    // Keeps the floor of size × share. For example, with 0.5 a 10,001-byte file keeps 5,000 bytes,
    // and the pixels are noise that does not compress, so the cut falls within them.
    fs::resize_file(file, static_cast<std::uintmax_t>(static_cast<double>(size) * c.keepShare));
}

// Whatever the loader took in, every buffer matches the sizes it claims.
void ExpectConsistent(const GuiFont& font, const GuiBackdrop& backdrop, const char* name) {
    // Every glyph's shade buffer must be exactly width × height bytes, whatever the chunk held. A
    // 255x255 glyph from a 100-byte chunk must still hold 65025 shades.
    for (int code = GuiFont::kFirstCode; code < GuiFont::kEndCode; ++code) {
        const Glyph& glyph = font.glyphs[code - GuiFont::kFirstCode];
        // A failure stops this helper at the first bad glyph, but not the caller's loop over
        // cases.
        ASSERT_EQ(glyph.shades.size(), static_cast<std::size_t>(glyph.width) * glyph.height)
            << name << ": glyph " << code << " has a buffer of the wrong size";
    }
    // The same rule for the backdrop: width × height pixel bytes, even when the chunk held none.
    ASSERT_EQ(backdrop.pixels.size(), static_cast<std::size_t>(backdrop.width) * backdrop.height)
        << name << ": the backdrop has a buffer of the wrong size";
}

TEST_F(GuiResourcesTest, HostileFilesAreLoadedWithinTheirBuffersOrRefused) {
    // All cases reuse one file, each one overwritten and cut in turn.
    for (const HostileCase& c : HostileCases()) {
        SCOPED_TRACE(c.name);
        WriteResources("data.uef", c.chunks());
        CutFile("data.uef", c);
        const Result<GuiResources> loaded = LoadGuiResources("data.uef");
        EXPECT_EQ(loaded.ok(), c.accepted) << c.name << (c.accepted ? ": refused" : ": accepted");
        // Buffer sizes are checked only on success. A refused file has nothing to check.
        if (loaded) ExpectConsistent(loaded->font, loaded->backdrop, c.name);
    }
}

TEST_F(GuiResourcesTest, ShortChunksLeaveZeroesAndOddPixelsAreKeptAsTheyAre) {
    // The backdrop is 4x1 with only two pixel bytes given, so two pixels are missing.
    ASSERT_TRUE(Load({{kChunkGuiIdentity, Identity()}, {kChunkGuiFont, Font({GlyphRecord(2, 2, {6})})},
                       {kChunkGuiBackdrop, Backdrop(4, 1, {32, 255})}}));
    EXPECT_EQ(resources.font.glyphs[0].shades, (Bytes{6, 0, 0, 0})) << "shades a short chunk lacks are not zero";
    // Past the short glyph the chunk is used up: every later glyph reads as 0x0.
    EXPECT_EQ(resources.font.glyphs[1].width, 0);
    // Colour numbers of 32 and more are not refused; they point past the backdrop's colours, the
    // byte arithmetic wrapping. Pixels the chunk lacks are colour 0.
    EXPECT_EQ(resources.backdrop.pixels, (Bytes{64, 31, 32, 32}));
}

// Start-up with a hostile data.uef beside the program: it runs, or stops with the graphics
// message, and never touches memory outside a buffer.
class HostileStartUp : public ::testing::TestWithParam<HostileCase> {};

// Each case runs a whole start-up with its own scratch directory, host and emulator, so no state
// carries over between cases.
TEST_P(HostileStartUp, StartsOrReportsTheGraphicsSubsystem) {
    // Start-up needs the real ROMs. Without them the case is skipped.
    KESTROVE_REQUIRE_ROMS();
    const HostileCase& c = GetParam();
    ScratchDirectory directory;
    HeadlessHost host;
    // Alerts are recorded in lastText rather than shown, so the refusal message can be checked.
    host.alert.quiet = true;
    Emulator emu{host.platform()};
    std::error_code error;
    // The scratch directory gets a roms link to the shared ROM directory. Start-up needs the ROMs,
    // and it reads data.uef from the same scratch directory.
    fs::create_directory_symlink(SharedDir() / "roms", "roms", error);
    ASSERT_FALSE(error) << error.message();
    WriteResources("data.uef", c.chunks());
    CutFile("data.uef", c);

    // 0 means the emulator came up with the resources, and 1 means it stopped with an alert.
    const int result = emu.StartUp();
    if (c.accepted) {
        EXPECT_EQ(result, 0) << c.name << ": start-up failed with \"" << host.alert.lastText << "\"";
        // The GUI screen's copies must keep the same buffer-size rule as the loader's output.
        ExpectConsistent(emu.guiScreen.font(), emu.guiScreen.backdrop(), c.name);
        // Only a successful start-up is shut down. A failed one returned before there was anything
        // to shut down.
        emu.ShutDown();
    } else {
        EXPECT_EQ(result, 1) << c.name << ": start-up went on with a refused resource file";
        // The alert's first line, up to the first newline, is the fixed graphics message. The
        // whole text is used when there is no newline.
        EXPECT_EQ(host.alert.lastText.substr(0, host.alert.lastText.find('\n')), "Cannot setup graphics subsystem");
        // The loader's reason follows the file name, so "data.uef: " must appear after the first
        // line.
        EXPECT_NE(host.alert.lastText.find("data.uef: "), std::string::npos) << "the second line names the file";
    }
}

std::string CaseName(const ::testing::TestParamInfo<HostileCase>& info) {
    // Parameterised test names may hold only letters, digits and underscores. The case text is
    // therefore reduced to its letters and digits, so "a backdrop of 0x0" becomes
    // "abackdropof0x0". Two names that differ only in other characters would collide.
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}

// The same case list drives both the in-process loader check and this full start-up check.
INSTANTIATE_TEST_SUITE_P(GuiResources, HostileStartUp, ::testing::ValuesIn(HostileCases()), CaseName);

}  // namespace
}  // namespace kestrove::test
