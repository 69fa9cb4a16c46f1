#pragma once

#include <cstdint>

namespace kestrove {

// Why the device is kept silent whatever the ULA asks for; any one of them is enough.
enum class SoundHold : std::uint8_t {
    kPaused = 1,       // the machine is stopped
    kMenu = 2,         // the emulator's menu is open over the machine
    kSwitchedOff = 4,  // the user switched the sound off
};

}  // namespace kestrove
