#include "host/sdl/SdlKeyboard.h"

#include "host/sdl/SdlDisplay.h"
#include "host/sdl/SdlKeyMap.h"

namespace kestrove {

bool SdlKeyboard::Open() { return display_.IsOpen(); }

void SdlKeyboard::Poll(std::vector<KeyEvent>& events) {
    if (!display_.IsOpen()) return;
    SdlEventPump& pump = display_.events();
    pump.Pump();
    taken_.clear();
    pump.TakeKeyboardEvents(taken_);
    const std::uint32_t window = display_.WindowId();
    for (const SDL_Event& event : taken_) {
        // SDL gives key events the window that had the focus; any other's are not ours.
        const std::uint32_t eventWindow = event.type == SDL_TEXTINPUT ? event.text.windowID : event.key.windowID;
        if (eventWindow != window) continue;
        translated_.clear();
        KeyEventsFromSdl(event, translated_);
        for (const KeyEvent& key : translated_) {
            if (key.kind != KeyEvent::Kind::kText) {
                // Two host keys in one PC position, or SDL's release of a key already released
                // when the focus left, change nothing.
                const bool press = key.kind == KeyEvent::Kind::kPress;
                if (held_[key.key] == press) continue;
                held_[key.key] = press;
            }
            events.push_back(key);
        }
    }
    if (display_.HasKeyboardFocus() || held_.none()) return;
    // The focus has gone: the keys held are released now, whatever SDL says of them later.
    const std::uint32_t now = SDL_GetTicks();
    for (std::size_t code = 0; code < held_.size(); ++code)
        if (held_[code]) events.push_back({KeyEvent::Kind::kRelease, static_cast<std::uint8_t>(code), 0, false, now});
    held_.reset();
}

void SdlKeyboard::WantText(bool wanted) {
    if (!display_.IsOpen()) return;
    SDL_EventState(SDL_TEXTINPUT, wanted ? SDL_ENABLE : SDL_IGNORE);
    if (wanted) SDL_StartTextInput();
    else SDL_StopTextInput();
}

}  // namespace kestrove
