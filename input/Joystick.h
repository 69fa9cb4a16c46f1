#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/HostDisplay.h"
#include "host/HostKeyboard.h"

namespace kestrove {

// One joystick: where its stick is on two axes, and its fire button. A joystick that is not
// there is this value as constructed: the stick centred, the button released.
struct Joystick {
    static constexpr int kAxisMin = -32768;
    static constexpr int kAxisMax = 32767;

    std::int16_t x = 0;  // kAxisMin full left, 0 centred, kAxisMax full right
    std::int16_t y = 0;  // kAxisMin full up, 0 centred, kAxisMax full down
    bool fire = false;

    bool operator==(const Joystick&) const = default;
};

// The two joysticks the machine's interfaces read; [0] is joystick 1. The host fills it once a
// frame; the interfaces read it whenever the Electron looks.
struct JoystickState {
    static constexpr int kJoysticks = 2;
    std::array<Joystick, kJoysticks> sticks{};

    bool operator==(const JoystickState&) const = default;
};

// A source of the host's joysticks (game controllers): fills `state` with what they do now. A
// joystick no controller drives is left centred and released.
class JoystickSource {
public:
    virtual ~JoystickSource() = default;
    virtual void Poll(JoystickState& state) = 0;
};

// The joystick interface the machine has.
enum class JoystickInterface : std::uint8_t {
    kNone,       // no joystick interface: the Plus 1's analogue port, if there is one, is empty
    kPlus1,      // the Plus 1's analogue port
    kFirstByte,  // the First Byte interface, digital, at &FCC0
};

// What stands in for joystick 1 besides a game controller.
enum class JoystickStandIn : std::uint8_t {
    kNone,
    kArrowKeys,  // the arrow keys move the stick; either Alt key is the fire button
    kMouse,      // the pointer's place in the window is the stick's; the left button fires
};

// The names the command line and the settings file use ("none", "plus1", "firstbyte"; "none",
// "keys", "mouse"), and back; nothing for a name that is not one of them.
std::string_view NameOf(JoystickInterface joystick);
std::optional<JoystickInterface> JoystickInterfaceNamed(std::string_view name);
std::string_view NameOf(JoystickStandIn standIn);
std::optional<JoystickStandIn> JoystickStandInNamed(std::string_view name);

// Joystick 1 from the arrow keys: a key held pushes the stick fully that way (two opposite keys
// cancel), and either Alt key holds the fire button down. Every key event may be given; those
// it has no use for are passed over.
class KeyStick {
public:
    void Take(const KeyEvent& event);
    // Every key up at once (the window lost the focus, the menu took the keys).
    void ReleaseAll() { held_ = 0; }
    Joystick stick() const;

private:
    std::uint8_t held_ = 0;  // one bit for each of the keys below
};

// Joystick 1 from the pointer: its place across the picture (`width` x `height`, in the same
// pixels as `pointer`) is the stick's across its travel, the centre of the picture centred; a
// pointer outside the picture holds the stick at the edge.
Joystick StickFromPointer(Point pointer, int width, int height, bool buttonDown);

// One joystick driven from two sources at once (a controller and a stand-in): on each axis the
// one pushed further from the centre wins; the button is down when either is.
Joystick Combined(const Joystick& a, const Joystick& b);

// What fills the joysticks once a frame: the game controllers, with the chosen stand-in added
// to joystick 1 (Combined). The keys and the pointer are given to it as they come; without a
// stand-in they are passed over.
class JoystickFeed {
public:
    void SetStandIn(JoystickStandIn standIn);
    JoystickStandIn standIn() const { return standIn_; }
    // Every key event, for the arrow keys.
    void Take(const KeyEvent& event) { keys_.Take(event); }
    void ReleaseKeys() { keys_.ReleaseAll(); }
    // Where the pointer is over the picture of `width` x `height`, and whether its left button
    // is down.
    void SetPointer(Point pointer, int width, int height, bool buttonDown) {
        pointer_ = StickFromPointer(pointer, width, height, buttonDown);
    }
    // The joysticks now: the controllers' (none when `controllers` is null) and the stand-in's.
    void Fill(JoystickSource* controllers, JoystickState& state) const;

private:
    JoystickStandIn standIn_ = JoystickStandIn::kNone;
    KeyStick keys_;
    Joystick pointer_;
};

}  // namespace kestrove
