#include "host/sdl/SdlKeyboard.h"

#include "host/sdl/SdlDisplay.h"
#include "host/sdl/SdlKeyMap.h"

namespace kestrove {

SdlKeyboard::~SdlKeyboard() {
    if (watching_) SDL_DelEventWatch(NotePress, this);
}

bool SdlKeyboard::Open() {
    if (!display_.IsOpen()) return false;
    if (!watching_) SDL_AddEventWatch(NotePress, this);
    watching_ = true;
    return true;
}

int SdlKeyboard::NotePress(void* keyboard, SDL_Event* event) {
    auto* self = static_cast<SdlKeyboard*>(keyboard);
    if (event->type == SDL_TEXTINPUT && self->wantText_) {
        const std::lock_guard<std::mutex> lock(self->textLock_);
        const std::size_t length = SDL_strlen(event->text.text);
        if (self->text_.size() + length <= kMaxText) self->text_.append(event->text.text, length);
        return 0;
    }
    if (event->type == SDL_KEYDOWN && !event->key.repeat) {
        const SDL_Scancode scancode = event->key.keysym.scancode;
        if (scancode >= 0 && scancode < SDL_NUM_SCANCODES)
            self->pressed_[scancode].store(true, std::memory_order_relaxed);
    }
    return 0;
}

bool SdlKeyboard::Read(KeyState& keys) {
    // This keeps SDL's key state and the window's focus current, and brings in the presses.
    SDL_PumpEvents();
    const bool focused = display_.HasKeyboardFocus();
    if (!focused) keys.fill(0);
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    if (focused) KeyStateFromSdl({state, static_cast<std::size_t>(count)}, keys);
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        if (!pressed_[scancode].exchange(false, std::memory_order_relaxed) || !focused) continue;
        if (const std::uint8_t code = PcKeyForScancode(static_cast<SDL_Scancode>(scancode))) keys[code] = kKeyDown;
    }
    return true;
}

void SdlKeyboard::WantText(bool wanted) {
    if (!display_.IsOpen()) return;
    wantText_ = wanted;
    SDL_EventState(SDL_TEXTINPUT, wanted ? SDL_ENABLE : SDL_IGNORE);
    if (wanted) SDL_StartTextInput();
    else SDL_StopTextInput();
    const std::lock_guard<std::mutex> lock(textLock_);
    text_.clear();
}

std::string SdlKeyboard::TakeText() {
    const std::lock_guard<std::mutex> lock(textLock_);
    std::string text;
    text.swap(text_);
    // Typed while another program had the keyboard: not ours.
    if (!display_.HasKeyboardFocus()) text.clear();
    return text;
}

}  // namespace kestrove
