/*
 * Reads joystick 1 as the First Byte interface's active-low switch byte at &FCC0, and refuses a
 * machine that also has a Plus 3.
 */
#include "expansion/FirstByteJoystick.h"

#include "expansion/Plus3.h"

namespace kestrove {

namespace {

// This is half the axis range, and a push must go strictly beyond it.
constexpr int kPushed = (Joystick::kAxisMax + 1) / 2;

}  // namespace

static_assert(kFirstByteAddress == Plus3::kControlLatchAddress);

Status FirstByteFits(bool machineHasPlus3) {
    if (!machineHasPlus3) return Ok();
    return Error{"the First Byte joystick interface and the Plus 3 both answer at &FCC0 (the joystick port and the "
                 "disc drive control latch): a machine can have one or the other"};
}

std::uint8_t FirstByteJoystick::PortValue(const Joystick& stick) {
    std::uint8_t closed = 0;
    if (stick.y < -kPushed) closed |= kUp;
    if (stick.y > kPushed) closed |= kDown;
    if (stick.x < -kPushed) closed |= kLeft;
    if (stick.x > kPushed) closed |= kRight;
    if (stick.fire) closed |= kFire;
    // Bits 5-7 are never set in closed, so they read 1. Up with fire gives &11, inverted to &EE.
    return static_cast<std::uint8_t>(~closed);
}

void FirstByteJoystick::Attach(ExpansionPort& port) {
    const int offset = kFirstByteAddress - 0xFC00;
    port.Claim(*this, offset, offset);
}

}  // namespace kestrove
