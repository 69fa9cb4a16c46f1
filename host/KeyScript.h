#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "host/HostKeyboard.h"

namespace kestrove {

// Key presses and releases due at given polls of the keyboard, added to another key source's
// events. The emulator polls once per frame (and once per pass of the menu loop), so a script
// is timed in frames. Typing from the command line and the tests drive the machine through it,
// exactly as the real keyboard would.
class KeyScript final : public HostKeyboard {
public:
    explicit KeyScript(HostKeyboard& inner) : inner_(inner) {}

    bool Open() override { return inner_.Open(); }
    // The inner source's events, then the script's that are due, in the order they were given.
    // A press of a key the script holds, or a release of one it does not, is no event.
    void Poll(std::vector<KeyEvent>& events) override;
    void WantText(bool wanted) override { inner_.WantText(wanted); }

    // At poll number `poll` (counted from 0), press or release `code`. An event given for a poll
    // already made happens at the next.
    void At(std::uint32_t poll, std::uint8_t code, bool down) { due_[poll].push_back({code, down}); }
    // At the next poll; called while the inner source is being polled, at this one.
    void Press(std::uint8_t code) { At(polls_, code, true); }
    void Release(std::uint8_t code) { At(polls_, code, false); }
    // Polls made so far: the number of the next poll.
    std::uint32_t Polls() const { return polls_; }

private:
    struct Change {
        std::uint8_t code;
        bool down;
    };

    HostKeyboard& inner_;
    std::map<std::uint32_t, std::vector<Change>> due_;
    std::array<bool, 256> held_{};
    std::uint32_t polls_ = 0;
};

}  // namespace kestrove
