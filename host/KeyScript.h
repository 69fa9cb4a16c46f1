#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/HostKeyboard.h"

namespace kestrove {

// Keys pressed and released at given polls of the keyboard, on top of another key source. The
// emulator polls once per frame (and once per pass of the menu loop), so a script is timed in
// frames. Typing from the command line and the tests drive the machine through it, exactly as
// the real keyboard would.
class KeyScript final : public HostKeyboard {
public:
    explicit KeyScript(HostKeyboard& inner) : inner_(inner) {}

    bool Open() override { return inner_.Open(); }
    bool Read(KeyState& keys) override;
    void WantText(bool wanted) override { inner_.WantText(wanted); }
    std::string TakeText() override { return inner_.TakeText(); }

    // At poll number `poll` (counted from 0), press or release `code`.
    void At(std::uint32_t poll, std::uint8_t code, bool down) { events_[poll].push_back({code, down}); }
    void Press(std::uint8_t code) { held_[code] = 1; }
    void Release(std::uint8_t code) { held_[code] = 0; }
    // Polls made so far: the number of the next poll.
    std::uint32_t Polls() const { return polls_; }

private:
    struct Event {
        std::uint8_t code;
        bool down;
    };

    HostKeyboard& inner_;
    std::map<std::uint32_t, std::vector<Event>> events_;
    KeyState held_{};
    std::uint32_t polls_ = 0;
};

}  // namespace kestrove
