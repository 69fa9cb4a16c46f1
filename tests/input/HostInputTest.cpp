// The keyboard matrix as the frame loop rebuilds it from the host's keys.
#include "input/HostInput.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "input/KeyTables.h"

#include "host/headless/Headless.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

constexpr std::uint8_t kPcA = 0x1E;  // the Electron's A: column 12, row 2

TEST(HostInput, EveryPressIsSeenForTwoScansWithAScanUpBetweenPressesAndHoldsKeepTheirLength) {
    NullKeyboard keyboard;
    KeyScript keys(keyboard);
    HostInput input(keys);
    ASSERT_TRUE(input.Open());
    // Down for the scans marked 1; the matrix shows A for the scans marked 1 in `seen`.
    const struct {
        const char* what;
        std::vector<int> down;
        std::vector<int> seen;
    } cases[] = {
        {"a tap between two scans, caught at one", {0, 1, 0, 0, 0}, {0, 1, 1, 0, 0}},
        {"two scans", {0, 1, 1, 0, 0}, {0, 1, 1, 0, 0}},
        {"four scans", {1, 1, 1, 1, 0, 0}, {1, 1, 1, 1, 0, 0}},
        {"two taps a scan apart: the second waits for a scan up", {1, 0, 1, 0, 0, 0}, {1, 1, 0, 1, 1, 0}},
        {"a tap at every scan", {1, 0, 1, 0, 1, 0, 0, 0, 0, 0}, {1, 1, 0, 1, 1, 0, 1, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        std::vector<int> seen;
        for (const int down : c.down) {
            if (down) keys.Press(kPcA);
            else keys.Release(kPcA);
            input.ScanFrame();
            seen.push_back(input.matrix()[12] & 0x04 ? 1 : 0);
        }
        EXPECT_EQ(seen, c.seen) << c.what;
    }
}

// The Electron keys down in a matrix, named by the PC key that presses each in the Electron layout.
std::vector<std::uint8_t> KeysDown(const KeyboardMatrix& matrix) {
    std::vector<std::uint8_t> down;
    for (const MatrixKey& key : kMatrixKeys)
        if (matrix[key.column] & (1u << key.row)) down.push_back(key.pcKeys[0]);
    return down;
}

// The user's own keyboard: keys held and characters composed by the host, as a test sets them.
class UserKeyboard final : public HostKeyboard {
public:
    bool Open() override { return true; }
    bool Read(KeyState& keys) override {
        keys = held;
        return true;
    }
    std::string TakeText() override { return std::exchange(text, {}); }

    KeyState held{};
    std::string text;
};

// Under the PC symbols map the host's character decides the Electron key and its modifier; the
// PC's own Shift does not reach the Electron with it, and the key itself does not either.
TEST(HostInput, PcSymbolsPressTheElectronKeyThatCarriesTheTypedCharacter) {
    constexpr std::uint8_t kPc2 = 0x03, kPc8 = 0x09, kPcMinus = 0x0C, kPcEquals = 0x0D, kPcLeftBracket = 0x1A,
                           kPcApostrophe = 0x28, kPcColon = 0x28, kPcP = 0x19;
    const struct {
        const char* what;
        std::vector<std::uint8_t> held;  // PC keys, as the host reports them with the character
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
        UserKeyboard keyboard;
        HostInput input(keyboard);
        ASSERT_TRUE(input.Open());
        input.SetKeyMap(KeyMap::kPcSymbols);
        for (const std::uint8_t code : c.held) keyboard.held[code] = kKeyDown;
        keyboard.text = c.text;
        input.ScanFrame();
        std::vector<std::uint8_t> expected = c.seen;
        std::sort(expected.begin(), expected.end());
        std::vector<std::uint8_t> seen = KeysDown(input.matrix());
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, expected) << c.what;
        keyboard.held.fill(0);
        for (int scan = 0; scan < 4; ++scan) input.ScanFrame();
        EXPECT_EQ(KeysDown(input.matrix()), std::vector<std::uint8_t>{}) << c.what << ": released";
    }
}

// Characters typed faster than the Electron scans wait their turn, each seen alone for two scans
// with two scans of nothing between, and four before the same key again; a Return tapped after
// them waits behind them.
TEST(HostInput, PcSymbolsTypedTogetherAreShownOneAtATime) {
    UserKeyboard keyboard;
    HostInput input(keyboard);
    ASSERT_TRUE(input.Open());
    input.SetKeyMap(KeyMap::kPcSymbols);
    keyboard.text = "Aa*";
    std::string shown;
    for (int scan = 0; scan < 18; ++scan) {
        keyboard.held[kPcReturn] = scan == 1 ? kKeyDown : 0;
        input.ScanFrame();
        const std::vector<std::uint8_t> down = KeysDown(input.matrix());
        if (down.empty()) shown += '.';
        else if (down == std::vector<std::uint8_t>{0x1E}) shown += 'A';
        else if (down == std::vector<std::uint8_t>{0x1E, kPcLeftShift}) shown += 'a';
        else if (down == std::vector<std::uint8_t>{0x28, kPcLeftShift}) shown += '*';
        else if (down == std::vector<std::uint8_t>{kPcReturn}) shown += 'R';
        else shown += '?';
    }
    EXPECT_EQ(shown, "AA....aa..**..RR..");
}

}  // namespace
}  // namespace kestrove::test
