/*
 * Turns keyboard and pointer input into joystick positions and merges them with the game
 * controllers' once a frame. KeyStick keeps one bit per arrow or Alt key from the key events it is
 * given and turns them into full travel on each axis, while StickFromPointer scales a pointer
 * place across the picture onto an axis. JoystickFeed holds the chosen extra source, and Fill
 * starts from the controllers' state and folds that source into joystick 1 with Combined, the axis
 * pushed further out winning. The two name tables serve both directions of the name lookups.
 */
#include "input/Joystick.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "input/KeyTables.h"

namespace kestrove {

namespace {

constexpr std::pair<JoystickInterface, std::string_view> kInterfaceNames[] = {
    {JoystickInterface::kNone, "none"},
    {JoystickInterface::kPlus1, "plus1"},
    {JoystickInterface::kFirstByte, "firstbyte"},
};

constexpr std::pair<JoystickStandIn, std::string_view> kStandInNames[] = {
    {JoystickStandIn::kNone, "none"},
    {JoystickStandIn::kArrowKeys, "keys"},
    {JoystickStandIn::kMouse, "mouse"},
};

// Linear search of a small table; an empty view when the value has no entry.
template <class Value, std::size_t N>
std::string_view NameIn(const std::pair<Value, std::string_view> (&table)[N], Value value) {
    for (const auto& [v, name] : table)
        if (v == value) return name;
    return {};
}

// The reverse lookup: names compare exactly, so "Keys" or "keys " finds nothing.
template <class Value, std::size_t N>
std::optional<Value> ValueIn(const std::pair<Value, std::string_view> (&table)[N], std::string_view name) {
    for (const auto& [v, n] : table)
        if (n == name) return v;
    return std::nullopt;
}

// The keys of the stick, one bit each in KeyStick's record.
enum StickKey : std::uint8_t { kKeyUp = 1, kKeyDown = 2, kKeyLeft = 4, kKeyRight = 8, kKeyFire = 16 };

// Any key not listed gives 0, so Take's OR and AND-NOT leave the record unchanged for it.
std::uint8_t StickKeyOf(std::uint8_t pcKey) {
    switch (pcKey) {
        case kPcUp: return kKeyUp;
        case kPcDown: return kKeyDown;
        case kPcLeft: return kKeyLeft;
        case kPcRight: return kKeyRight;
        // The Alt keys press no Electron key, so holding one for fire types nothing.
        case kPcLeftAlt:
        case kPcRightAlt: return kKeyFire;
        default: return 0;
    }
}

// -1, 0 or +1 from two opposing keys.
int Direction(std::uint8_t held, std::uint8_t negative, std::uint8_t positive) {
    // Both keys held give 1 - 1 = 0, so opposite keys cancel and the axis centres.
    return ((held & positive) ? 1 : 0) - ((held & negative) ? 1 : 0);
}

std::int16_t FullTravel(int direction) {
    return static_cast<std::int16_t>(direction < 0 ? Joystick::kAxisMin : direction > 0 ? Joystick::kAxisMax : 0);
}

// A place 0..size-1 across the picture as an axis position: the middle pixel centred, the
// first full travel one way, the last all but full travel the other.
std::int16_t AxisAcross(int place, int size) {
    // With fewer than two pixels there is no range to scale over, and this also keeps `half` from
    // being 0 in the division below.
    if (size < 2) return 0;
    const long long half = size / 2;
    const long long fromCentre = std::clamp(place, 0, size - 1) - half;
    // Scaled so a distance of `half` maps to 32768, then clamped: with size 320, place 0 gives
    // -160 * 32768 / 160 = -32768, place 160 gives 0 and place 319 gives 32563; with size 5, place
    // 4 gives 32768, clamped to kAxisMax.
    return static_cast<std::int16_t>(std::clamp<long long>(fromCentre * 32768 / half, Joystick::kAxisMin, Joystick::kAxisMax));
}

// Compared as int so that the magnitude of -32768 does not overflow; on a tie the first argument
// is kept.
std::int16_t FurtherOut(std::int16_t a, std::int16_t b) { return std::abs(int{b}) > std::abs(int{a}) ? b : a; }

}  // namespace

std::string_view NameOf(JoystickInterface joystick) { return NameIn(kInterfaceNames, joystick); }
std::optional<JoystickInterface> JoystickInterfaceNamed(std::string_view name) { return ValueIn(kInterfaceNames, name); }
std::string_view NameOf(JoystickStandIn standIn) { return NameIn(kStandInNames, standIn); }
std::optional<JoystickStandIn> JoystickStandInNamed(std::string_view name) { return ValueIn(kStandInNames, name); }

void KeyStick::Take(const KeyEvent& event) {
    // Text events carry characters, not key presses.
    if (event.kind == KeyEvent::Kind::kText) return;
    const std::uint8_t key = StickKeyOf(event.key);
    // Every kind but a press, that is a release, clears the key's bit.
    if (event.kind == KeyEvent::Kind::kPress) held_ |= key;
    else held_ &= static_cast<std::uint8_t>(~key);
}

Joystick KeyStick::stick() const {
    Joystick stick;
    stick.x = FullTravel(Direction(held_, kKeyLeft, kKeyRight));
    stick.y = FullTravel(Direction(held_, kKeyUp, kKeyDown));
    stick.fire = (held_ & kKeyFire) != 0;
    return stick;
}

Joystick StickFromPointer(Point pointer, int width, int height, bool buttonDown) {
    Joystick stick;
    stick.x = AxisAcross(pointer.x, width);
    stick.y = AxisAcross(pointer.y, height);
    stick.fire = buttonDown;
    return stick;
}

Joystick Combined(const Joystick& a, const Joystick& b) {
    return {FurtherOut(a.x, b.x), FurtherOut(a.y, b.y), a.fire || b.fire};
}

void JoystickFeed::SetStandIn(JoystickStandIn standIn) {
    standIn_ = standIn;
    // A stand-in chosen afresh starts centred, not where it was last left.
    keys_.ReleaseAll();
    pointer_ = {};
}

void JoystickFeed::Fill(JoystickSource* controllers, JoystickState& state) const {
    // Cleared first so a joystick no controller drives, or both when `controllers` is null, reads
    // centred and released.
    state = {};
    if (controllers) controllers->Poll(state);
    // Only joystick 1 takes the keys or the pointer; joystick 2 is driven by the controllers
    // alone.
    switch (standIn_) {
        case JoystickStandIn::kArrowKeys: state.sticks[0] = Combined(state.sticks[0], keys_.stick()); break;
        case JoystickStandIn::kMouse: state.sticks[0] = Combined(state.sticks[0], pointer_); break;
        case JoystickStandIn::kNone: break;
    }
}

}  // namespace kestrove
