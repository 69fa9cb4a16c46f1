// The cheat finder: reading the value, searching and refining RAM, the codes and what the
// results area shows.
#include "tests/gui/GuiTestSupport.h"

namespace kestrove::test {
namespace {

class Cheats : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(t.StartDisplay());
        UseTestFont(t.emu.guiScreen);
        // RAM of zeros but for the bytes a test puts there.
        std::ranges::fill(m().Ram(), std::uint8_t{0});
        f().InitCheatFinder();
    }
    // Each accessor reaches into the fixture's emulator, so the finder under test always scans the
    // same RAM the test pokes.
    CheatFinder& f() { return t.emu.menu.cheats; }
    Machine& m() { return t.emu.machine; }
    // Sets the typed text and then searches, as the dialog would; the radix used is whatever
    // radixChoice holds at the time.
    void Search(const std::string& text) {
        f().valueText = text;
        f().DoSearch(m().Ram());
    }
    // Rebuilt from RAM on every call, so a poke made after the search still shows up in the codes.
    std::vector<std::string> Lines() { return f().ResultLines(m().Ram()); }

    TestEmulator t;
};

// The code packs a check digit in the top hex digit, then the byte, then the four address digits;
// the check digit is the sum of all six hex digits mod 16.
TEST(CheatCodes, CarryTheAddressTheByteAndACheckDigit) {
    const struct {
        std::uint16_t address;
        std::uint8_t value;
        std::uint32_t code;
    } cases[] = {
        {0x1234, 0x56, 0x5561234},  // 1 + 2 + 3 + 4 + 5 + 6 = 21, 21 mod 16 = 5
        {0x0000, 0x00, 0x0000000},
        {0x7FFF, 0xFF, 0x2FF7FFF},  // 7 + 5 x 15 = 82
        {0x0404, 0x4D, 0x94D0404},  // 4 + 13 + 4 + 4 = 25
    };
    // The address is streamed in hex so a failure names the case.
    for (const auto& c : cases) EXPECT_EQ(CheatFinder::CheatCode(c.address, c.value), c.code) << std::hex << c.address;
}

// ParseValue accepts leading blanks, a sign and, in base 16, a 0x prefix, but rejects trailing
// characters of any kind and texts with no digits; range to a byte is left to the search.
TEST(CheatValues, AreNumbersInTheChosenRadixRunningToTheEnd) {
    const struct {
        const char* text;
        int base;
        std::optional<long> value;
    } cases[] = {
        {"255", 10, 255},   {"256", 10, 256},   {"ff", 10, {}},   {"FF", 16, 255}, {"ff", 16, 255},
        {" 7", 10, 7},      {"\t+7", 10, 7},    {"-0", 10, 0},    {"-1", 10, -1},  {"7 ", 10, {}},
        {"1a", 10, {}},     {"", 10, {}},       {"+", 10, {}},    {" ", 10, {}},   {"0x1", 10, {}},
        {"0x1", 16, 1},     {"0XA", 16, 10},    {"0x", 16, {}},   {"0xg", 16, {}}, {"g", 16, {}},
        {"-0x1", 16, -1},   {"\x9c", 10, {}},   {"1\n", 10, {}},  {"007", 10, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheatFinder::ParseValue(c.text, c.base), c.value) << "\"" << c.text << "\" in base " << c.base;
}

// Candidates stay sorted by address, and a refinement only ever narrows them unless it empties
// them.
TEST_F(Cheats, ASearchFindsEveryAddressAndARefinementKeepsThoseNowHoldingTheNewValue) {
    for (const std::uint16_t address : {0x0010, 0x0404, 0x3000, 0x7FFF}) m().Poke(address, 77);
    Search("77");
    // Every RAM byte is zero except the four poked here, so these are the only matches.
    EXPECT_EQ(f().candidates, (std::vector<std::uint16_t>{0x0010, 0x0404, 0x3000, 0x7FFF}));
    Search("77");
    EXPECT_EQ(f().candidates.size(), 4u) << "the same value again keeps the same candidates";

    m().Poke(0x0404, 78);
    m().Poke(0x3000, 78);
    // A refinement looks only at existing candidates, so 0x5000 stays out even though it now holds
    // 78.
    m().Poke(0x5000, 78);  // never a candidate
    Search("78");
    EXPECT_EQ(f().candidates, (std::vector<std::uint16_t>{0x0404, 0x3000}));
    // 78 is 0x4E; for 0x0404 the digits sum to 4 + 4 + 4 + 14 = 26, mod 16 = 10, giving a4e0404,
    // and for 0x3000 to 3 + 4 + 14 = 21, giving 54e3000.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Matches : 2", "a4e0404", "54e3000"}));

    // The codes show the bytes as they are when drawn.
    m().Poke(0x3000, 0x99);
    // 3 + 9 + 9 = 21, mod 16 = 5, so the check digit follows the byte as it is now.
    EXPECT_EQ(Lines()[2], "5993000");

    // A value no candidate holds empties the list; the next search scans all of RAM again.
    Search("200");
    EXPECT_TRUE(f().candidates.empty());
    EXPECT_EQ(Lines(), (std::vector<std::string>{"no matches found"}));
    Search("78");
    // Scanning all of RAM again, 0x0404 and 0x5000 still hold 78 while 0x3000 now holds 0x99.
    EXPECT_EQ(f().candidates, (std::vector<std::uint16_t>{0x0404, 0x5000}));

    // New Search forgets the candidates first.
    f().valueText = "77";
    f().NewSearch(m().Ram());
    // Only 0x0010 and 0x7FFF still hold 77 after the pokes above.
    EXPECT_EQ(f().candidates, (std::vector<std::uint16_t>{0x0010, 0x7FFF}));
}

TEST_F(Cheats, TextsThatAreNotAByteInTheChosenRadixAreIgnored) {
    m().Poke(0x1000, 255);
    m().Poke(0x2000, 12);
    Search("12");
    ASSERT_EQ(f().candidates.size(), 1u);
    // Each text is either not a number in decimal or outside 0 to 255, and each leaves the single
    // candidate untouched.
    for (const char* text : {"ff", "256", "-1", "1 2", "", "x"}) {
        Search(text);
        EXPECT_EQ(f().candidates, (std::vector<std::uint16_t>{0x2000})) << "\"" << text << "\" in decimal changed the search";
    }
    // Switching the radix changes neither the text nor the candidates; in hex, ff is 255.
    f().valueText = "ff";
    // Only the field is set; nothing rescans or rewrites the text on the change.
    f().radixChoice = CheatFinder::kHexadecimal;
    EXPECT_EQ(f().valueText, "ff");
    EXPECT_EQ(f().candidates.size(), 1u);
    // A fresh scan in hex reads ff as 255, which only 0x1000 holds.
    f().NewSearch(m().Ram());
    EXPECT_EQ(f().candidates, (std::vector<std::uint16_t>{0x1000}));
    Search("FF");
    EXPECT_EQ(f().candidates, (std::vector<std::uint16_t>{0x1000}));
}

TEST_F(Cheats, EightCandidatesShowTheirCodesAndNineOnlyTheirCount) {
    for (int i = 0; i < 8; ++i) m().Poke(static_cast<std::uint16_t>(0x100 * (i + 1)), 42);
    Search("42");
    // One count line plus one code line per candidate.
    ASSERT_EQ(Lines().size(), 9u);
    EXPECT_EQ(Lines()[0], "Matches : 8");

    // Drawn: the count at the top, codes from 50 pixels below it, 25 apart.
    MenuMode& menu = t.emu.menu;
    menu.ShowDialog(f().dialog);
    auto draw = [&] {
        // The screen is refilled before each draw so ink rows from an earlier draw cannot linger.
        t.emu.guiScreen.FillRect(0, 0, 640, 511, 3);
        menu.SendToAll(GuiMessage::Draw, 0, 0);
    };
    // The rows where lines of text in a ramp begin.
    auto inkRows = [&](std::uint8_t ramp) {
        std::vector<int> rows;
        bool previous = false;
        // Scanning starts at row 200, where the count line is drawn.
        for (int y = 200; y < 512; ++y) {
            bool ink = false;
            for (int x = 0; x < 640 && !ink; ++x) ink = GuiPixel(t.emu.guiScreen, x, y) == ramp;
            if (ink && !previous) rows.push_back(y);
            previous = ink;
        }
        return rows;
    };
    draw();
    // "Matches : 8" (11 glyphs, 88 pixels) centred between 0 and 639 starts at 319 - 44.
    EXPECT_EQ(GuiPixel(t.emu.guiScreen, 275, 200), kRampText);
    // The count at 200, then eight code lines at 250 through 425, each 25 rows below the last.
    EXPECT_EQ(inkRows(kRampText), (std::vector<int>{200, 250, 275, 300, 325, 350, 375, 400, 425}));
    EXPECT_TRUE(inkRows(kRampRed).empty());

    m().Poke(0x7000, 42);
    f().NewSearch(m().Ram());
    EXPECT_EQ(Lines(), (std::vector<std::string>{"9 matches found, refine search!"}));
    draw();
    EXPECT_EQ(inkRows(kRampRed), (std::vector<int>{200})) << "the count alone, as a warning";
    // "9 matches found, refine search!" is 31 glyphs, 248 pixels, so it starts 124 pixels left of
    // 319.
    EXPECT_EQ(GuiPixel(t.emu.guiScreen, 319 - 124, 200), kRampRed);
    EXPECT_TRUE(inkRows(kRampText).empty()) << "no codes";

    // With the candidates freed the results fall back to "no matches found", 16 glyphs or 128
    // pixels, hence 319 - 64.
    f().FreeCheatFinder();
    draw();
    EXPECT_EQ(inkRows(kRampRed), (std::vector<int>{200}));
    EXPECT_EQ(GuiPixel(t.emu.guiScreen, 319 - 64, 200), kRampRed) << "\"no matches found\"";
}

TEST_F(Cheats, OpeningTheFinderClearsTheTextButKeepsTheSearchAndTheRadix) {
    m().Poke(0x1234, 9);
    f().radixChoice = CheatFinder::kHexadecimal;
    Search("9");
    f().valueText = "12";
    FindNewCheat(t.emu.menu);
    // The finder's dialog becomes the first layer, showing it opened.
    EXPECT_EQ(t.emu.menu.guiLayers[0], f().dialog.data());
    EXPECT_EQ(f().valueText, "");
    EXPECT_EQ(f().radixChoice, CheatFinder::kHexadecimal);
    EXPECT_EQ(f().candidates, (std::vector<std::uint16_t>{0x1234}));
    // An empty text searches nothing.
    DoSearch(t.emu.menu);
    EXPECT_EQ(f().candidates.size(), 1u);
}

}  // namespace
}  // namespace kestrove::test
