#include "host/sdl/SdlKeyboard.h"

#include <SDL.h>

#include "host/sdl/SdlDisplay.h"
#include "host/sdl/SdlKeyMap.h"

namespace kestrove {

bool SdlKeyboard::Open() { return display_.IsOpen(); }

bool SdlKeyboard::Read(KeyState& keys) {
    // Once a frame: this keeps SDL's key state and the window's focus current.
    SDL_PumpEvents();
    if (!display_.HasKeyboardFocus()) {
        keys.fill(0);
        return true;
    }
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    KeyStateFromSdl({state, static_cast<std::size_t>(count)}, keys);
    return true;
}

}  // namespace kestrove
