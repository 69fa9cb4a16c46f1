#pragma once

#include <array>
#include <cstdint>

namespace kestrove {

// One byte per PC key, indexed by its set-1 scan code (extended keys have 0x80 added);
// bit 7 set means the key is down.
using KeyState = std::array<std::uint8_t, 256>;

inline constexpr std::uint8_t kKeyDown = 0x80;

// A source of the PC keyboard's state.
class HostKeyboard {
public:
    virtual ~HostKeyboard() = default;

    // False when the keyboard cannot be used at all.
    virtual bool Open() = 0;
    // Fills all 256 bytes; false when the state could not be read (the bytes are then untouched).
    virtual bool Read(KeyState& keys) = 0;
};

}  // namespace kestrove
