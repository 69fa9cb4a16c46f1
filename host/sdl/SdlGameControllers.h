#pragma once

#include <SDL.h>

#include <vector>

#include "input/Joystick.h"

namespace kestrove {

// The host's game controllers as the Electron's joysticks: the first connected is joystick 1,
// the next joystick 2. They may come and go at any time: each poll takes up those connected
// since the last and lets go of those gone (when joystick 1 goes, joystick 2 becomes 1).
//
// A controller's left stick is the joystick's stick, and its d-pad pushes it fully; any of the
// four face buttons, or either shoulder button, is the fire button.
//
// The controllers are read directly at each poll, not through SDL's event queue, so their many
// events never crowd out the window's and the keyboard's.
class SdlGameControllers final : public JoystickSource {
public:
    SdlGameControllers() = default;
    ~SdlGameControllers() override;
    SdlGameControllers(const SdlGameControllers&) = delete;
    SdlGameControllers& operator=(const SdlGameControllers&) = delete;

    // Starts SDL's controller support on the first poll; without it every joystick stays
    // centred and released.
    void Poll(JoystickState& state) override;
    int connected() const { return static_cast<int>(open_.size()); }

private:
    bool Start();
    void TakeUpNewControllers();
    void LetGoOfRemovedControllers();

    enum class Support { kUntried, kStarted, kUnavailable };
    Support support_ = Support::kUntried;
    std::vector<SDL_GameController*> open_;  // in the order they were connected
};

}  // namespace kestrove
