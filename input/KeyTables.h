#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace kestrove {

// PC set-1 scan codes the emulator itself acts on (extended keys have 0x80 added).
enum PcKey : std::uint8_t {
    kPcEscape = 0x01,
    kPcBackspace = 0x0E,
    kPcTab = 0x0F,
    kPcReturn = 0x1C,
    kPcLeftCtrl = 0x1D,
    kPcLeftShift = 0x2A,
    kPcRightShift = 0x36,
    kPcLeftAlt = 0x38,
    kPcSpace = 0x39,
    kPcCapsLock = 0x3A,
    kPcF1 = 0x3B,
    kPcF11 = 0x57,
    kPcF12 = 0x58,
    kPcRightCtrl = 0x9D,
    kPcRightAlt = 0xB8,
    kPcPause = 0xC5,
    kPcHome = 0xC7,
    kPcUp = 0xC8,
    kPcPageUp = 0xC9,
    kPcLeft = 0xCB,
    kPcRight = 0xCD,
    kPcEnd = 0xCF,
    kPcDown = 0xD0,
    kPcPageDown = 0xD1,
    kPcInsert = 0xD2,
    kPcDelete = 0xD3,
    kPcKeypadEnter = 0x9C,
    kPcF9 = 0x43,
};

// Key codes 0x00-0x53 carry characters for the GUI and take part in new-key detection.
inline constexpr int kCharacterKeyCount = 0x54;

// The key held with another to type a character.
enum class Modifier : std::uint8_t { kNone, kShift, kCtrl };

// How a character is typed on the Electron keyboard: the PC key of its Electron key, and the
// modifier held with it. Letters assume CAPS LOCK is on, as it is after power-on: capitals come
// unshifted, small letters with SHIFT.
//
// With `withBreak`, the key and modifier (either may be none) are held down through a press of
// BREAK, as SHIFT+BREAK boots a disc.
struct TypedKey {
    std::uint8_t pcKey = 0;
    Modifier modifier = Modifier::kNone;
    bool withBreak = false;
    bool operator==(const TypedKey&) const = default;
};

// One Electron key: where it sits in the matrix and the PC keys that press it.
struct MatrixKey {
    std::uint8_t column;
    std::uint8_t row;  // 0-3: D0-D3
    std::array<std::uint8_t, 3> pcKeys;  // set-1 codes, unused entries 0
};

// Every key of the Electron keyboard with the PC keys mapped onto it.
extern const std::array<MatrixKey, 54> kMatrixKeys;

// Characters the GUI's text entry receives, by PC key code 0x00-0x53; 0 for none.
extern const std::array<std::uint8_t, kCharacterKeyCount> kKeyCharsPlain;
extern const std::array<std::uint8_t, kCharacterKeyCount> kKeyCharsShifted;

// std::nullopt when the Electron keyboard has no key for the character.
std::optional<TypedKey> KeyForCharacter(char character);

}  // namespace kestrove
