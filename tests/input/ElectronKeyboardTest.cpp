// The Electron keyboard's matrix as the PC keyboard's events press it, scan by scan.
#include "input/ElectronKeyboard.h"

#include <algorithm>
#include <string>
#include <vector>

#include "input/KeyTables.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

constexpr std::uint8_t kPcA = 0x1E;  // the Electron's A: column 12, row 2

KeyEvent Press(std::uint8_t key) { return {KeyEvent::Kind::kPress, key}; }
KeyEvent Release(std::uint8_t key) { return {KeyEvent::Kind::kRelease, key}; }
std::vector<KeyEvent> Text(const std::string& text) {
    std::vector<KeyEvent> events;
    for (const char c : text) events.push_back({KeyEvent::Kind::kText, 0, c});
    return events;
}

bool ADown(const ElectronKeyboard& keyboard) { return keyboard.matrix()[12] & 0x04; }

// The software's side of the scans: a frame of the machine's time between two, in which it
// reads every column of the keyboard (as the OS's scan from the frame interrupt does) or none.
constexpr Cycles kFrameCycles = 312 * 128;
struct Software {
    enum Reads : char { kEarly = 'r', kNone = '.', kLate = 'l' };
    Cycles now = 0;
    // kLate: a read so close to the scan that it may begin a scan of the software's that goes
    // on after it.
    void Scan(ElectronKeyboard& keyboard, char reads = kEarly) {
        KeyboardReads record;
        if (reads == kEarly) record.Note(0x8000, now + kFrameCycles / 4);
        if (reads == kLate) record.Note(0x8000, now + kFrameCycles - 100);
        now += kFrameCycles;
        record.takenAt = now;
        keyboard.Scan(record);
    }
};

TEST(ElectronKeyboard, EveryPressIsSeenForTwoScansWithAScanUpBetweenPressesAndHoldsKeepTheirLength) {
    // The events taken before each scan ('p' press, 'r' release), and the scans that show A.
    const struct {
        const char* what;
        std::vector<std::string> events;
        std::string seen;
    } cases[] = {
        {"a tap between two scans", {"", "pr", "", "", ""}, ".11.."},
        {"held for two scans", {"", "p", "", "r", "", ""}, ".11..."},
        {"held for four scans", {"p", "", "", "", "r", ""}, "1111.."},
        {"two taps a scan apart: the second waits for a scan up", {"p", "r", "p", "r", "", ""}, "11.11."},
        {"a tap before every other scan", {"pr", "", "pr", "", "pr", "", "", "", "", ""}, "11.11.11.."},
        {"two taps between the same two scans are both seen", {"prpr", "", "", "", "", ""}, "11.11."},
        {"released and pressed again between two scans while held", {"p", "", "", "rp", "", "", "r", ""},
         "111.11.."},
    };
    for (const auto& c : cases) {
        ElectronKeyboard keyboard;
        Software software;
        std::string seen;
        for (const std::string& events : c.events) {
            for (const char e : events) keyboard.Take(e == 'p' ? Press(kPcA) : Release(kPcA));
            software.Scan(keyboard);
            seen += ADown(keyboard) ? '1' : '.';
        }
        EXPECT_EQ(seen, c.seen) << c.what;
    }
}

TEST(ElectronKeyboard, ReadsOfTheMatrixSelectColumnsByLowAddressLines) {
    ElectronKeyboard keyboard;
    keyboard.Take(std::vector<KeyEvent>{Press(kPcRight), Press(kPcSpace), Press(kPcLeftShift)});
    Software().Scan(keyboard);
    EXPECT_EQ(keyboard.ReadKeyboard(0xBFFE), 0x09) << "column 0 alone: right arrow and SPACE";
    EXPECT_EQ(keyboard.ReadKeyboard(0x9FFF), 0x08) << "column 13 alone: SHIFT";
    EXPECT_EQ(keyboard.ReadKeyboard(0x8000), 0x09) << "every column";
    EXPECT_EQ(keyboard.ReadKeyboard(0xBFFF), 0x00) << "no column";
    EXPECT_TRUE(keyboard.AnyKeyDown());
}

TEST(ElectronKeyboard, ForgottenKeysAreUpAtOnceAndTheirReleaseChangesNothing) {
    ElectronKeyboard keyboard;
    Software software;
    keyboard.Take(Press(kPcA));
    software.Scan(keyboard);
    ASSERT_TRUE(ADown(keyboard));
    PcKeySet taken;
    taken[kPcA] = true;
    keyboard.Forget(taken);
    EXPECT_FALSE(ADown(keyboard)) << "still down after it was forgotten";
    keyboard.Take(Release(kPcA));
    software.Scan(keyboard);
    EXPECT_FALSE(keyboard.AnyKeyDown());
    keyboard.Take(Press(kPcA));
    software.Scan(keyboard);
    EXPECT_TRUE(ADown(keyboard)) << "a new press is seen again";
}

// The Electron keys down in a matrix, named by the PC key that presses each in the Electron layout.
std::vector<std::uint8_t> KeysDown(const KeyboardMatrix& matrix) {
    std::vector<std::uint8_t> down;
    for (const MatrixKey& key : kMatrixKeys)
        if (matrix[key.column] & (1u << key.row)) down.push_back(key.pcKeys[0]);
    return down;
}

// Under the PC symbols map the host's character decides the Electron key and its modifier; the
// PC's own Shift does not reach the Electron with it, and the key itself does not either.
TEST(ElectronKeyboard, PcSymbolsPressTheElectronKeyThatCarriesTheTypedCharacter) {
    constexpr std::uint8_t kPc2 = 0x03, kPc8 = 0x09, kPcMinus = 0x0C, kPcEquals = 0x0D, kPcLeftBracket = 0x1A,
                           kPcApostrophe = 0x28, kPcColon = 0x28, kPcP = 0x19;
    const struct {
        const char* what;
        std::vector<std::uint8_t> held;  // PC keys, pressed before the host's character comes
        std::string text;
        std::vector<std::uint8_t> seen;  // Electron keys, by their Electron-layout PC keys
    } cases[] = {
        {"Shift+8 is * (SHIFT and :)", {kPcLeftShift, kPc8}, "*", {kPcColon, kPcLeftShift}},
        {"Shift+' on a US keyboard is \" (SHIFT and 2)", {kPcRightShift, kPcApostrophe}, "\"", {kPc2, kPcLeftShift}},
        {"= is SHIFT and -", {kPcEquals}, "=", {kPcMinus, kPcLeftShift}},
        {"[ is SHIFT and COPY", {kPcLeftBracket}, "[", {kPcInsert, kPcLeftShift}},
        {"Shift+P is P, CAPS LOCK being on", {kPcLeftShift, kPcP}, "P", {kPcP}},
        {"p is SHIFT and P", {kPcP}, "p", {kPcP, kPcLeftShift}},
        {"Shift with a cursor key is the Electron's", {kPcLeftShift, kPcLeft}, "", {kPcLeft, kPcLeftShift}},
        {"Delete is DELETE", {kPcDelete}, "", {kPcBackspace}},
        {"Home is COPY", {kPcHome}, "", {kPcInsert}},
        {"the keypad's Enter is RETURN", {kPcKeypadEnter}, "", {kPcReturn}},
        {"a character beyond ASCII types nothing", {0x04}, "\xc2\xa3", {}},
    };
    for (const auto& c : cases) {
        ElectronKeyboard keyboard;
        Software software;
        keyboard.SetKeyMap(KeyMap::kPcSymbols);
        for (const std::uint8_t code : c.held) keyboard.Take(Press(code));
        keyboard.Take(Text(c.text));
        software.Scan(keyboard);
        std::vector<std::uint8_t> expected = c.seen;
        std::sort(expected.begin(), expected.end());
        std::vector<std::uint8_t> seen = KeysDown(keyboard.matrix());
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, expected) << c.what;
        for (const std::uint8_t code : c.held) keyboard.Take(Release(code));
        for (int scan = 0; scan < 4; ++scan) software.Scan(keyboard);
        EXPECT_EQ(KeysDown(keyboard.matrix()), std::vector<std::uint8_t>{}) << c.what << ": released";
    }
}

// What the Electron sees at each scan under the PC symbols map: A, a (SHIFT and A), *, R for
// RETURN, . for nothing, ? for anything else.
char Shown(const ElectronKeyboard& keyboard) {
    const std::vector<std::uint8_t> down = KeysDown(keyboard.matrix());
    if (down.empty()) return '.';
    if (down == std::vector<std::uint8_t>{kPcA}) return 'A';
    if (down == std::vector<std::uint8_t>{kPcA, kPcLeftShift}) return 'a';
    if (down == std::vector<std::uint8_t>{0x28, kPcLeftShift}) return '*';
    if (down == std::vector<std::uint8_t>{kPcReturn}) return 'R';
    return '?';
}

// Characters typed faster than the Electron scans wait their turn, each seen alone for two scans
// with two scans of nothing between, and four before the same key again; a Return tapped after
// them waits behind them.
TEST(ElectronKeyboard, PcSymbolsTypedTogetherAreShownOneAtATime) {
    ElectronKeyboard keyboard;
    Software software;
    keyboard.SetKeyMap(KeyMap::kPcSymbols);
    keyboard.Take(Text("Aa*"));
    std::string shown;
    for (int scan = 0; scan < 18; ++scan) {
        if (scan == 1) keyboard.Take(Press(kPcReturn));
        if (scan == 2) keyboard.Take(Release(kPcReturn));
        software.Scan(keyboard);
        shown += Shown(keyboard);
    }
    EXPECT_EQ(shown, "AA....aa..**..RR..");
}

// What the Electron sees at each scan of typed keys: A, B, S for SHIFT alone, R for RETURN, . for
// nothing, ? for anything else.
char TypedShown(const ElectronKeyboard& keyboard) {
    const std::vector<std::uint8_t> down = KeysDown(keyboard.matrix());
    if (down.empty()) return '.';
    if (down == std::vector<std::uint8_t>{kPcA}) return 'A';
    if (down == std::vector<std::uint8_t>{0x30}) return 'B';
    if (down == std::vector<std::uint8_t>{kPcLeftShift}) return 'S';
    if (down == std::vector<std::uint8_t>{kPcReturn}) return 'R';
    return '?';
}

// A typed key stays down until the software has read it, and up until it has read it up; a read
// too near the scan counts only with the reads after it.
TEST(ElectronKeyboard, TypedKeysWaitForTheSoftwareToReadThemDownAndUp) {
    const struct {
        const char* what;
        std::string reads;  // before each scan: r read early in the frame, l only late, . none
        std::string shown;
    } cases[] = {
        {"read every frame: two scans down, two up", "rrrrrrrr", "AA..BB.."},
        {"not read while A is down", "r...rrrrr", "AAAA..BB."},
        {"not read while A is up", "rrr....rrr", "AA.....BB."},
        {"read only late while A is down", "rllrrrrr", "AAA..BB."},
        {"interrupts off across both keys", "r.........rrrrr", "AAAAAAAAAA..BB."},
    };
    for (const auto& c : cases) {
        ElectronKeyboard keyboard;
        Software software;
        keyboard.Type(std::vector<TypedKey>{{kPcA}, {0x30}});
        std::string shown;
        for (const char reads : c.reads) {
            software.Scan(keyboard, reads);
            shown += TypedShown(keyboard);
        }
        EXPECT_EQ(shown, c.shown) << c.what;
    }
}

TEST(ElectronKeyboard, SoftwareThatNeverReadsHoldsATypedKeyOnlyForTheLongestWait) {
    ElectronKeyboard keyboard;
    Software software;
    keyboard.Type(std::vector<TypedKey>{{kPcA}});
    int scans = 0;
    for (; scans < 2000 && keyboard.Typing(); ++scans) software.Scan(keyboard, Software::kNone);
    EXPECT_FALSE(keyboard.Typing()) << "A is still typed after " << scans << " scans";
    EXPECT_NEAR(scans * kFrameCycles, 2 * ElectronKeyboard::kMaxTypedWait, 2 * kFrameCycles) << "down, then up";
}

// The user's keys pressed while typing goes on wait their turn behind it, under either map; the
// menu's taking of the keys (before them) drops none of what the emulator types.
TEST(ElectronKeyboard, KeysPressedWhileTypingGoesOnWaitBehindIt) {
    for (const KeyMap map : {KeyMap::kElectron, KeyMap::kPcSymbols}) {
        ElectronKeyboard keyboard;
        Software software;
        keyboard.SetKeyMap(map);
        keyboard.Type(std::vector<TypedKey>{{kPcA}, {0x30}});
        std::string shown;
        for (int scan = 0; scan < 10; ++scan) {
            if (scan == 1) keyboard.Forget(PcKeySet{});
            if (scan == 2) keyboard.Take(Press(kPcReturn));
            if (scan == 3) keyboard.Take(Release(kPcReturn));
            software.Scan(keyboard);
            shown += TypedShown(keyboard);
        }
        EXPECT_EQ(shown, "AA..BB..RR") << (map == KeyMap::kElectron ? "Electron layout" : "PC symbols");
    }
}

// A key typed with BREAK asks for the BREAK as it goes down, once, and its keys stay down for the
// filing systems to see them as they start.
TEST(ElectronKeyboard, AKeyTypedWithBreakAsksForItOnceAndStaysDownLonger) {
    ElectronKeyboard keyboard;
    Software software;
    keyboard.Type(std::vector<TypedKey>{{0, Modifier::kShift, true}, {kPcA}});
    EXPECT_FALSE(keyboard.TakeBreak()) << "before the scan";
    software.Scan(keyboard);
    EXPECT_TRUE(keyboard.TakeBreak());
    EXPECT_FALSE(keyboard.TakeBreak()) << "asked twice";
    std::string shown(1, TypedShown(keyboard));
    for (std::uint32_t scan = 1; scan < ElectronKeyboard::kBreakHoldScans + 4; ++scan) {
        software.Scan(keyboard);
        shown += TypedShown(keyboard);
    }
    EXPECT_EQ(shown, std::string(ElectronKeyboard::kBreakHoldScans, 'S') + "..AA");
}

// Between two scans the events keep their order: a Return pressed before a character is typed
// goes first, one pressed after it waits its turn.
TEST(ElectronKeyboard, PcSymbolsKeepTheOrderOfKeysAndCharactersBetweenTwoScans) {
    const struct {
        const char* what;
        std::vector<KeyEvent> events;
        std::string shown;
    } cases[] = {
        {"Return, then A", {Press(kPcReturn), Release(kPcReturn), Text("A")[0]}, "RR..AA.."},
        {"A, then Return", {Text("A")[0], Press(kPcReturn), Release(kPcReturn)}, "AA..RR.."},
    };
    for (const auto& c : cases) {
        ElectronKeyboard keyboard;
        Software software;
        keyboard.SetKeyMap(KeyMap::kPcSymbols);
        keyboard.Take(c.events);
        std::string shown;
        for (int scan = 0; scan < 8; ++scan) {
            software.Scan(keyboard);
            shown += Shown(keyboard);
        }
        EXPECT_EQ(shown, c.shown) << c.what;
    }
}

}  // namespace
}  // namespace kestrove::test
