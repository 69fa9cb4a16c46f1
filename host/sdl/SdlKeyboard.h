#pragma once

#include <SDL.h>

#include <bitset>
#include <vector>

#include "host/HostKeyboard.h"

namespace kestrove {

class SdlDisplay;

// The PC keyboard as SDL reports it: each key pressed and released and, while asked for, the
// characters SDL composes from them, in the order they happened, taken from SDL's event queue
// through the window. Only keys typed into the emulator's window while it has the keyboard
// focus are taken: reading keys typed into other programs would let the emulator see passwords
// and act on keys meant for someone else. When the focus leaves, every key held is released.
class SdlKeyboard final : public HostKeyboard {
public:
    explicit SdlKeyboard(SdlDisplay& display) : display_(display) {}

    // Keys arrive through the window: the display must be open.
    bool Open() override;
    void Poll(std::vector<KeyEvent>& events) override;
    void WantText(bool wanted) override;

private:
    SdlDisplay& display_;
    std::vector<SDL_Event> taken_;
    std::vector<KeyEvent> translated_;
    std::bitset<256> held_;  // PC keys pressed and not yet released, by set-1 code
};

}  // namespace kestrove
