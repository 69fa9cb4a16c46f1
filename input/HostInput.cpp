#include "input/HostInput.h"

#include "input/KeyTables.h"

namespace kestrove {

bool HostInput::Open() {
    open_ = keyboard_.Open();
    return open_;
}

bool HostInput::Poll() {
    if (!open_) return true;
    if (!keyboard_.Read(keyState_)) return false;
    for (std::uint8_t& key : keyState_) key &= kKeyDown;
    return true;
}

bool HostInput::NewKeyPressed() {
    bool pressed = false;
    for (int code = kCharacterKeyCount - 1; code >= 0; --code) {
        const std::uint8_t old = previousKeyState_[code];
        previousKeyState_[code] = keyState_[code];
        if (keyState_[code] & ~old) pressed = true;
    }
    return pressed;
}

std::uint8_t HostInput::KeyToChar() const {
    const auto& table = IsDown(kPcLeftShift) || IsDown(kPcRightShift) ? kKeyCharsShifted : kKeyCharsPlain;
    for (int code = kCharacterKeyCount - 1; code >= 0; --code)
        if (IsDown(static_cast<std::uint8_t>(code)) && table[code]) return table[code];
    return 0;
}

void HostInput::ScanFrame() {
    matrix_.fill(0);
    Poll();
    for (const MatrixKey& key : kMatrixKeys)
        for (std::uint8_t code : key.pcKeys)
            if (code && IsDown(code)) matrix_[key.column] |= static_cast<std::uint8_t>(1u << key.row);
}

}  // namespace kestrove
