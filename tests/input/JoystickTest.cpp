// The joysticks' stand-ins (the arrow keys, the pointer), how two sources combine, and the
// names of the choices.
#include "input/Joystick.h"

#include <gtest/gtest.h>

#include "input/KeyTables.h"

namespace kestrove::test {
namespace {

// Full deflection: an arrow key gives these values exactly, and the pointer gives kMin at the
// picture's left and top edges.
constexpr std::int16_t kMin = Joystick::kAxisMin;
constexpr std::int16_t kMax = Joystick::kAxisMax;

KeyEvent Press(std::uint8_t key) { return {KeyEvent::Kind::kPress, key}; }
KeyEvent Release(std::uint8_t key) { return {KeyEvent::Kind::kRelease, key}; }

TEST(Joystick, EmptyPortIsCentredAndReleased) {
    const JoystickState empty;
    for (const Joystick& stick : empty.sticks) EXPECT_EQ(stick, (Joystick{0, 0, false}));
}

// Up gives kMin on y, so y grows downwards. Either Alt key is fire, and a key with no direction or
// fire of its own changes nothing.
TEST(Joystick, ArrowKeysPushTheStickAllTheWay) {
    struct Case {
        std::vector<std::uint8_t> held;
        Joystick stick;
    } cases[] = {
        {{}, {0, 0, false}},
        {{kPcLeft}, {kMin, 0, false}},
        {{kPcRight}, {kMax, 0, false}},
        {{kPcUp}, {0, kMin, false}},
        {{kPcDown, kPcRight}, {kMax, kMax, false}},
        {{kPcLeft, kPcRight}, {0, 0, false}},  // opposite keys cancel
        {{kPcLeftAlt}, {0, 0, true}},
        {{kPcRightAlt, kPcUp}, {0, kMin, true}},
        {{0x1E, kPcSpace}, {0, 0, false}},  // keys of its own only
    };
    for (const Case& c : cases) {
        KeyStick keys;
        for (const std::uint8_t key : c.held) keys.Take(Press(key));
        EXPECT_EQ(keys.stick(), c.stick) << c.held.size() << " keys held";
    }
}

TEST(Joystick, ReleasedArrowKeysLetTheStickGo) {
    KeyStick keys;
    keys.Take(Press(kPcLeft));
    keys.Take(Press(kPcLeftAlt));
    // A text event is not a key press and leaves the stick alone.
    keys.Take(KeyEvent{KeyEvent::Kind::kText, 0, 'a'});
    keys.Take(Release(kPcLeft));
    // Releasing Left centres x, while the Alt key that is still held keeps fire on.
    EXPECT_EQ(keys.stick(), (Joystick{0, 0, true}));
    keys.ReleaseAll();
    EXPECT_EQ(keys.stick(), Joystick{});
}

// The picture's centre is the stick's centre, and half the width or height is full deflection,
// scaled by 32768 and truncated. At 640 by 512, x 160 is 160 left of 320, which is half of 320, so
// it gives -16384. x 639 is 319/320 of 32768, which is 32665.6, so it gives 32665. y 511 is
// 255/256 of 32768, which gives 32640, and y 900 is held to that same value.
TEST(Joystick, PointerPlaceIsTheStickPlace) {
    struct Case {
        Point pointer;
        Joystick stick;
    } cases[] = {
        {{320, 256}, {0, 0, false}},
        {{0, 0}, {kMin, kMin, false}},
        {{-50, 900}, {kMin, 32640, false}},  // outside: held at the edge
        {{160, 384}, {-16384, 16384, false}},
        {{639, 511}, {32665, 32640, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StickFromPointer(c.pointer, 640, 512, false), c.stick) << c.pointer.x << "," << c.pointer.y;
    EXPECT_TRUE(StickFromPointer({320, 256}, 640, 512, true).fire);
    EXPECT_EQ(StickFromPointer({5, 5}, 0, 0, false), Joystick{}) << "no picture: centred";
}

TEST(Joystick, TwoSourcesCombine) {
    // Each axis takes the value further from centre: kMin wins over 2000, and -3000 wins over 100.
    // Fire is on if either source fires.
    EXPECT_EQ(Combined({kMin, 100, false}, {2000, -3000, true}), (Joystick{kMin, -3000, true}));
    EXPECT_EQ(Combined({}, {}), Joystick{});
}

// Controllers as a test gives them.
class FixedControllers final : public JoystickSource {
public:
    // Overwrites the whole state, so anything the caller set before Fill is lost.
    void Poll(JoystickState& state) override { state = given; }
    JoystickState given;
};

TEST(Joystick, FeedAddsTheChosenStandInToJoystickOne) {
    FixedControllers controllers;
    controllers.given.sticks[0] = {1000, -2000, false};
    controllers.given.sticks[1] = {0, 0, true};
    JoystickFeed feed;
    feed.Take(Press(kPcLeft));
    feed.SetPointer({639, 256}, 640, 512, true);
    JoystickState state;
    // Setting fire beforehand shows that Fill replaces the state rather than adding to it.
    state.sticks[0].fire = true;

    feed.Fill(&controllers, state);
    EXPECT_EQ(state, controllers.given) << "no stand-in: the keys and the pointer are passed over";

    feed.SetStandIn(JoystickStandIn::kArrowKeys);
    feed.Take(Press(kPcLeft));
    feed.Take(Press(kPcRightAlt));
    feed.Fill(&controllers, state);
    // The keys' full left beats the controller's 1000 on x, the controller's -2000 beats the keys'
    // centred y, and Right Alt gives fire.
    EXPECT_EQ(state.sticks[0], (Joystick{kMin, -2000, true}));
    EXPECT_EQ(state.sticks[1], controllers.given.sticks[1]);

    feed.SetStandIn(JoystickStandIn::kMouse);
    feed.Fill(nullptr, state);
    EXPECT_EQ(state.sticks[0], Joystick{}) << "chosen afresh, the pointer has not moved yet";
    feed.SetPointer({0, 256}, 640, 512, true);
    feed.Fill(nullptr, state);
    EXPECT_EQ(state.sticks[0], (Joystick{kMin, 0, true}));
    EXPECT_EQ(state.sticks[1], Joystick{}) << "no controllers";
}

TEST(Joystick, ChoicesHaveNames) {
    // Reading each name back gives its choice, so NameOf and the Named readers agree for every
    // value listed.
    for (const JoystickInterface j : {JoystickInterface::kNone, JoystickInterface::kPlus1, JoystickInterface::kFirstByte})
        EXPECT_EQ(JoystickInterfaceNamed(NameOf(j)), j);
    for (const JoystickStandIn s : {JoystickStandIn::kNone, JoystickStandIn::kArrowKeys, JoystickStandIn::kMouse})
        EXPECT_EQ(JoystickStandInNamed(NameOf(s)), s);
    EXPECT_EQ(NameOf(JoystickInterface::kFirstByte), "firstbyte");
    // An unknown name, or an empty one, gives no choice rather than a default.
    EXPECT_EQ(JoystickInterfaceNamed("plus3"), std::nullopt);
    EXPECT_EQ(JoystickStandInNamed(""), std::nullopt);
}

}  // namespace
}  // namespace kestrove::test
