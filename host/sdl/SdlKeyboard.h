#pragma once

#include <SDL.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string>

#include "host/HostKeyboard.h"

namespace kestrove {

class SdlDisplay;

// The PC keyboard as SDL sees it, read only while the emulator's window has the keyboard focus:
// reading keys typed into other programs would let the emulator see passwords and act on keys
// meant for someone else. Without the focus every key reads as up, so a key held when the
// focus leaves is released.
//
// A key pressed and released between two reads is reported down at the next read: the press
// is taken from SDL's events as they arrive, not only from the state at the moment of reading.
class SdlKeyboard final : public HostKeyboard {
public:
    explicit SdlKeyboard(SdlDisplay& display) : display_(display) {}
    ~SdlKeyboard() override;
    SdlKeyboard(const SdlKeyboard&) = delete;
    SdlKeyboard& operator=(const SdlKeyboard&) = delete;

    // Keys arrive through the window: the display must be open.
    bool Open() override;
    bool Read(KeyState& keys) override;
    void WantText(bool wanted) override;
    std::string TakeText() override;

private:
    static int NotePress(void* keyboard, SDL_Event* event);

    SdlDisplay& display_;
    bool watching_ = false;
    // Keys that went down since the last read, by SDL scancode. SDL may report events from
    // another thread, hence atomics.
    std::array<std::atomic<bool>, SDL_NUM_SCANCODES> pressed_{};
    // Characters composed by SDL since they were last taken; far more than anyone types
    // between two frames is dropped.
    static constexpr std::size_t kMaxText = 256;
    std::mutex textLock_;
    std::string text_;
    bool wantText_ = false;
};

}  // namespace kestrove
