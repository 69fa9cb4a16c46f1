// The keyboard matrix as the frame loop rebuilds it from the host's keys.
#include "input/HostInput.h"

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

}  // namespace
}  // namespace kestrove::test
