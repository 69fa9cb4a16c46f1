// The PC keyboard as the emulator reads it: the keys its events leave down, the keys the emulator
// takes for itself, and the events the Electron keyboard is given.
#include "input/PcKeyboard.h"

#include <vector>

#include "host/KeyScript.h"
#include "host/headless/Headless.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

constexpr std::uint8_t kPcA = 0x1E;  // the Electron's A: column 12, row 2

// The user's keyboard: the events a test gives it, reported at the next poll.
class UserKeyboard final : public HostKeyboard {
public:
    bool Open() override { return true; }
    void Poll(std::vector<KeyEvent>& events) override {
        events.insert(events.end(), next.begin(), next.end());
        next.clear();
    }
    void Press(std::uint8_t key) { next.push_back({KeyEvent::Kind::kPress, key}); }
    void Release(std::uint8_t key) { next.push_back({KeyEvent::Kind::kRelease, key}); }

    std::vector<KeyEvent> next;
};

struct Rig {
    UserKeyboard user;
    KeyScript script{user};
    ElectronKeyboard electron;
    PcKeyboard pc{script, electron};

    Rig() { EXPECT_TRUE(pc.Open()); }
    bool ElectronA() const { return electron.matrix()[12] & 0x04; }
};

TEST(PcKeyboard, ATapBetweenTwoPollsIsDownAtTheFirstAndGoneAtTheNext) {
    Rig rig;
    rig.user.Press(kPcF1);
    rig.user.Release(kPcF1);
    rig.pc.Poll();
    EXPECT_TRUE(rig.pc.IsDown(kPcF1)) << "a tap is down for the poll that takes it";
    EXPECT_TRUE(rig.pc.WentDown(kPcF1));
    rig.pc.Poll();
    EXPECT_FALSE(rig.pc.IsDown(kPcF1));
    EXPECT_FALSE(rig.pc.WentDown(kPcF1));

    rig.user.Press(kPcF9);
    rig.pc.Poll();
    rig.pc.Poll();
    EXPECT_TRUE(rig.pc.IsDown(kPcF9)) << "held";
    EXPECT_FALSE(rig.pc.WentDown(kPcF9)) << "went down at the poll before";
}

TEST(PcKeyboard, OnlyTheFrameScanGivesTheEventsToTheElectron) {
    Rig rig;
    rig.user.Press(kPcA);
    rig.user.Release(kPcA);
    rig.pc.Poll();
    EXPECT_EQ(rig.pc.Events().size(), 2u);
    rig.pc.ScanFrame({});
    EXPECT_FALSE(rig.ElectronA()) << "a tap taken by a menu's poll reached the Electron";
    rig.user.Press(kPcA);
    rig.pc.ScanFrame({});
    EXPECT_TRUE(rig.ElectronA());
}

TEST(PcKeyboard, KeysTheEmulatorTookNeverReachTheElectronUntilPressedAgain) {
    Rig rig;
    rig.user.Press(kPcA);
    rig.pc.ScanFrame({});
    ASSERT_TRUE(rig.ElectronA());
    rig.pc.IgnoreHeldKeys();
    EXPECT_FALSE(rig.ElectronA()) << "the Electron still sees the key taken";
    EXPECT_FALSE(rig.pc.IsDown(kPcA));
    rig.pc.ScanFrame({});
    EXPECT_FALSE(rig.pc.IsDown(kPcA)) << "held since it was taken";
    rig.user.Release(kPcA);
    rig.pc.ScanFrame({});
    EXPECT_TRUE(rig.pc.Events().empty()) << "the release of a key taken is nobody's";
    rig.user.Press(kPcA);
    rig.pc.ScanFrame({});
    EXPECT_TRUE(rig.pc.WentDown(kPcA));
    EXPECT_TRUE(rig.ElectronA()) << "a new press is the Electron's again";
}

TEST(PcKeyboard, AKeyHeldByTheUserAndAScriptIsDownUntilBothRelease) {
    Rig rig;
    rig.user.Press(kPcA);
    rig.script.Press(kPcA);
    rig.pc.Poll();
    EXPECT_EQ(rig.pc.Events().size(), 1u) << "one key went down once";
    rig.script.Release(kPcA);
    rig.pc.Poll();
    EXPECT_TRUE(rig.pc.IsDown(kPcA)) << "the user still holds it";
    EXPECT_TRUE(rig.pc.Events().empty());
    rig.user.Release(kPcA);
    rig.pc.Poll();
    EXPECT_FALSE(rig.pc.IsDown(kPcA));
    ASSERT_EQ(rig.pc.Events().size(), 1u);
    EXPECT_EQ(rig.pc.Events()[0].kind, KeyEvent::Kind::kRelease);
}

TEST(PcKeyboard, TheGuiGetsCharactersAndNewPressesOfCharacterKeys) {
    Rig rig;
    rig.user.Press(kPcLeftShift);
    rig.user.Press(0x04);  // 3
    rig.pc.Poll();
    EXPECT_EQ(rig.pc.KeyToChar(), 0x9C) << "Shift and 3: the pound sign";
    EXPECT_TRUE(rig.pc.NewKeyPressed());
    rig.pc.Poll();
    EXPECT_FALSE(rig.pc.NewKeyPressed()) << "still held";
    rig.user.Press(kPcF12);
    rig.pc.Poll();
    EXPECT_FALSE(rig.pc.NewKeyPressed()) << "F12 is above the character keys";
}

// A script's presses and releases come at the polls they are due, in the order given, each with
// its poll as its time; a press and a release due together are a tap, not nothing.
TEST(KeyScript, GivesItsKeysAtThePollsTheyAreDueInOrder) {
    NullKeyboard none;
    KeyScript script(none);
    script.At(2, kPcA, false);
    script.At(1, kPcLeftShift, true);
    script.At(1, kPcA, true);
    script.At(2, kPcLeftShift, false);
    script.At(3, kPcA, true);
    script.At(3, kPcA, false);
    script.At(3, kPcF1, false);  // not held: no event
    none.onPoll = [&](std::uint32_t poll) {
        if (poll == 4) script.Press(kPcF12);  // at the poll it is pressed in
    };
    std::vector<std::vector<KeyEvent>> polls(5);
    for (std::vector<KeyEvent>& events : polls) script.Poll(events);
    auto scripted = [](KeyEvent::Kind kind, std::uint8_t key, std::uint32_t time) { return KeyEvent{kind, key, 0, true, time}; };
    using enum KeyEvent::Kind;
    EXPECT_TRUE(polls[0].empty());
    EXPECT_EQ(polls[1], (std::vector<KeyEvent>{scripted(kPress, kPcLeftShift, 1), scripted(kPress, kPcA, 1)}));
    EXPECT_EQ(polls[2], (std::vector<KeyEvent>{scripted(kRelease, kPcA, 2), scripted(kRelease, kPcLeftShift, 2)}));
    EXPECT_EQ(polls[3], (std::vector<KeyEvent>{scripted(kPress, kPcA, 3), scripted(kRelease, kPcA, 3)}));
    EXPECT_EQ(polls[4], (std::vector<KeyEvent>{scripted(kPress, kPcF12, 4)}));
    EXPECT_EQ(script.Polls(), 5u);
}

}  // namespace
}  // namespace kestrove::test
