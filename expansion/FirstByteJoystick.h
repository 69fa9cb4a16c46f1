#pragma once

#include <cstdint>

#include "core/ExpansionPort.h"
#include "core/Result.h"
#include "input/Joystick.h"

namespace kestrove {

// Where the First Byte interface answers. The Plus 3's drive control latch is at the same
// address, so a machine cannot have both.
inline constexpr std::uint16_t kFirstByteAddress = 0xFCC0;

// Whether the First Byte interface can join a machine: not beside a Plus 3, with the reason.
[[nodiscard]] Status FirstByteFits(bool machineHasPlus3);

// The First Byte joystick interface: joystick 1 as five switches, read at &FCC0 (writes do
// nothing). Each bit is 0 while its switch is closed:
//   bit 0 up, bit 1 down, bit 2 left, bit 3 right, bit 4 fire; bits 5-7 read 1.
// A stick pushed more than half way counts as pushed; a missing joystick is centred with its
// button released, so the port reads &FF.
class FirstByteJoystick final : public ExpansionDevice {
public:
    // The joysticks it reads (the caller's, filled by the host; they must outlive it).
    explicit FirstByteJoystick(const JoystickState& joysticks) : joysticks_(joysticks) {}

    static constexpr std::uint8_t kUp = 0x01;
    static constexpr std::uint8_t kDown = 0x02;
    static constexpr std::uint8_t kLeft = 0x04;
    static constexpr std::uint8_t kRight = 0x08;
    static constexpr std::uint8_t kFire = 0x10;
    // What the port reads for a joystick: its closed switches' bits clear.
    static std::uint8_t PortValue(const Joystick& stick);

    std::string_view Name() const override { return "First Byte joystick interface"; }
    void Attach(ExpansionPort& port) override;
    std::uint8_t Read(std::uint16_t address, Cycles now) override { return Peek(address); }
    void Write(std::uint16_t address, std::uint8_t value, Cycles now) override {}
    std::uint8_t Peek(std::uint16_t address) const override { return PortValue(joysticks_.sticks[0]); }
    // It has no state of its own to snapshot: it shows the joystick as it is.

private:
    const JoystickState& joysticks_;
};

}  // namespace kestrove
