#pragma once

#include "host/HostKeyboard.h"

namespace kestrove {

class SdlDisplay;

// The PC keyboard as SDL sees it, read only while the emulator's window has the keyboard focus:
// reading keys typed into other programs would let the emulator see passwords and act on keys
// meant for someone else. Without the focus every key reads as up, so a key held when the
// focus leaves is released.
class SdlKeyboard final : public HostKeyboard {
public:
    explicit SdlKeyboard(SdlDisplay& display) : display_(display) {}

    // Keys arrive through the window: the display must be open.
    bool Open() override;
    bool Read(KeyState& keys) override;

private:
    SdlDisplay& display_;
};

}  // namespace kestrove
