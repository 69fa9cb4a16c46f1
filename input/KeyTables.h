#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "input/HostInput.h"

namespace kestrove {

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

}  // namespace kestrove

namespace kestrove {

// std::nullopt when the Electron keyboard has no key for the character.
std::optional<TypedKey> KeyForCharacter(char character);

}  // namespace kestrove
