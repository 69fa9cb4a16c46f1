#include "host/sdl/SdlAlert.h"

#include <SDL.h>

#include <string>

namespace kestrove {

void SdlAlert::ShowFatalError(std::string_view title, std::string_view text) {
    stderr_.ShowFatalError(title, text);
    // Fails harmlessly when there is no display to show it on.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, std::string(title).c_str(), std::string(text).c_str(), nullptr);
}

}  // namespace kestrove
