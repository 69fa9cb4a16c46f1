#pragma once

#include <memory>

#include "host/Platform.h"

namespace kestrove {

class JoystickSource;

struct SdlHostOptions {
    // A window of a whole multiple of the screen mode's size that fits the desktop, instead of
    // the desktop-filling window.
    bool windowed = false;
};

// The host services of the real program, on SDL2: the window, the keyboard, the sound device,
// the clock and the fatal error box.
class SdlHost {
public:
    explicit SdlHost(const SdlHostOptions& options);
    ~SdlHost();
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    Platform platform();
    // The game controllers, as the Electron's joysticks (SDL's controller support starts at the
    // first poll, so a program that never asks does not pay for it).
    JoystickSource& joysticks();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kestrove
