#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kestrove {

// One byte per PC key, indexed by its set-1 scan code (extended keys have 0x80 added);
// bit 7 set means the key is down.
using KeyState = std::array<std::uint8_t, 256>;

inline constexpr std::uint8_t kKeyDown = 0x80;
// With kKeyDown: pressed by a script (typing from the command line), not by the user. Scripted
// keys press the Electron's keys in their places whatever the key map.
inline constexpr std::uint8_t kKeyScripted = 0x01;

// A source of the PC keyboard's state.
class HostKeyboard {
public:
    virtual ~HostKeyboard() = default;

    // False when the keyboard cannot be used at all.
    virtual bool Open() = 0;
    // Fills all 256 bytes; false when the state could not be read (the bytes are then untouched).
    virtual bool Read(KeyState& keys) = 0;
    // Asks the host to compose characters from the keys typed, in its own keyboard layout (or
    // to stop); a source that cannot gives none.
    virtual void WantText(bool) {}
    // The characters typed (UTF-8) up to the last Read that have not been taken yet.
    virtual std::string TakeText() { return {}; }
};

}  // namespace kestrove
