#pragma once

#include <cstdint>
#include <vector>

namespace kestrove {

// One thing the PC keyboard did. A keyboard reports them in the order they happened.
struct KeyEvent {
    enum class Kind : std::uint8_t {
        kPress,    // `key` went down
        kRelease,  // `key` went up
        kText,     // the host composed `character` from the keys typed, in its own layout
    };

    Kind kind = Kind::kPress;
    // kPress, kRelease: the PC key, by its set-1 scan code (extended keys have 0x80 added).
    std::uint8_t key = 0;
    // kText: one byte of the UTF-8 text; a character beyond ASCII comes as several bytes of
    // 0x80 and above.
    char character = 0;
    // Pressed or released by a script (typing from the command line, the tests), not the user.
    // Scripted keys press the Electron's keys in their places whatever the key map.
    bool scripted = false;
    // When it happened: the host's milliseconds (an SDL event's timestamp) for the user's keys,
    // the poll it was due at for a script's.
    std::uint32_t time = 0;

    bool operator==(const KeyEvent&) const = default;
};

// A source of the PC keyboard's events.
class HostKeyboard {
public:
    virtual ~HostKeyboard() = default;

    // False when the keyboard cannot be used at all.
    virtual bool Open() = 0;
    // Appends to `events`, oldest first, what the keyboard did since the last poll. The emulator
    // polls once per frame and once per pass of the menu loop.
    virtual void Poll(std::vector<KeyEvent>& events) = 0;
    // Asks the host to compose characters from the keys typed, in its own keyboard layout (or
    // to stop); a source that cannot gives none.
    virtual void WantText(bool) {}
};

}  // namespace kestrove
