#include "host/sdl/SdlHost.h"

#include <SDL.h>

#include "host/sdl/SdlAlert.h"
#include "host/sdl/SdlAudioStream.h"
#include "host/sdl/SdlClock.h"
#include "host/sdl/SdlDisplay.h"
#include "host/sdl/SdlGameControllers.h"
#include "host/sdl/SdlKeyboard.h"

namespace kestrove {

struct SdlHost::Impl {
    explicit Impl(const SdlHostOptions& options) : display(options.windowed), keyboard(display) {}

    SdlDisplay display;
    SdlKeyboard keyboard;
    SdlAudioStream audio;
    SdlClock clock;
    SdlAlert alert;
    SdlGameControllers controllers;
};

SdlHost::SdlHost(const SdlHostOptions& options) {
    // Pixels stay sharp when the mode is scaled to the window.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Each service starts the subsystem it needs: a machine without a display can still report
    // its fatal error on stderr, and one without sound runs silent.
    SDL_Init(0);
    impl_ = std::make_unique<Impl>(options);
}

SdlHost::~SdlHost() {
    impl_.reset();
    SDL_Quit();
}

JoystickSource& SdlHost::joysticks() { return impl_->controllers; }

Platform SdlHost::platform() {
    return {impl_->display, impl_->keyboard, impl_->audio, impl_->clock, impl_->alert, &joysticks()};
}

}  // namespace kestrove
