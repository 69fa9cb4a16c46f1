#pragma once

namespace kestrove {

class HostAlert;
class HostAudioStream;
class HostClock;
class HostDisplay;
class HostKeyboard;
class JoystickSource;

// The host services the emulator is given: SDL2 for users, in-memory doubles for tests.
struct Platform {
    HostDisplay& display;
    HostKeyboard& keyboard;
    HostAudioStream& audio;
    HostClock& clock;
    HostAlert& alert;
    // The host's game controllers; none in memory.
    JoystickSource* joysticks = nullptr;
};

}  // namespace kestrove
