#include "input/HostInput.h"

#include "input/KeyTables.h"

namespace kestrove {

bool HostInput::Open() {
    open_ = keyboard_.Open();
    return open_;
}

bool HostInput::Poll() {
    if (!open_) return true;
    previousPoll_ = keyState_;
    if (!keyboard_.Read(keyState_)) {
        previousPoll_ = keyState_;
        return false;
    }
    for (std::size_t code = 0; code < keyState_.size(); ++code) {
        keyState_[code] &= kKeyDown;
        if (!ignored_[code]) continue;
        if (keyState_[code]) keyState_[code] = 0;
        else ignored_[code] = false;
    }
    return true;
}

void HostInput::IgnoreHeldKeys() {
    for (std::size_t code = 0; code < keyState_.size(); ++code) {
        if (!keyState_[code]) continue;
        ignored_[code] = true;
        keyState_[code] = 0;
        keys_[code] = {};
    }
    BuildMatrix();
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
    const auto& table = ShiftDown() ? kKeyCharsShifted : kKeyCharsPlain;
    for (int code = kCharacterKeyCount - 1; code >= 0; --code)
        if (IsDown(static_cast<std::uint8_t>(code)) && table[code]) return table[code];
    return 0;
}

void HostInput::ScanFrame() {
    Poll();
    // However briefly a key was down, the Electron sees it for at least kMinimumScansDown frames,
    // and sees it up for a frame before it goes down again: its OS scans the keyboard from the
    // frame interrupt and takes a key only once it has seen it go down. Presses that come faster
    // wait their turn; a key held longer is released when it is.
    for (int code = 0; code < static_cast<int>(keyState_.size()); ++code) {
        KeyTiming& key = keys_[code];
        const bool down = keyState_[code] & kKeyDown;
        if (down && !key.wasDown && key.pending < kMaxPendingPresses) ++key.pending;
        if (!down) key.holding = false;
        bool show = false;
        if (key.scansLeft > 0) {
            show = true;
            --key.scansLeft;
        } else if (key.pending > 0) {
            // After a press the key is seen up for a frame before the next one.
            if (!key.shownLast) {
                --key.pending;
                show = true;
                key.scansLeft = kMinimumScansDown - 1;
                key.holding = down;
            }
        } else {
            show = key.holding;
        }
        key.wasDown = down;
        key.shownLast = show;
    }
    BuildMatrix();
}

void HostInput::BuildMatrix() {
    matrix_.fill(0);
    for (const MatrixKey& key : kMatrixKeys)
        for (std::uint8_t code : key.pcKeys)
            if (code && keys_[code].shownLast) matrix_[key.column] |= static_cast<std::uint8_t>(1u << key.row);
}

}  // namespace kestrove
