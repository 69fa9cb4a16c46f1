#include "input/HostInput.h"

#include "core/Machine.h"
#include "gui/MenuMode.h"
#include "input/KeyTables.h"
#include "video/HostScreen.h"

namespace kestrove {

namespace {

// Host messages are let through one every this many frames.
constexpr std::uint32_t kFramesPerMessage = 16;

}  // namespace

int HostInput::Open() {
    if (!keyboard_.Open()) return 1;
    open_ = true;
    return 0;
}

int HostInput::Poll() {
    if (!open_) return 0;
    if (!keyboard_.Read(keyState)) return 1;
    for (std::uint8_t& key : keyState) key &= kKeyDown;
    return 0;
}

bool HostInput::NewKeyPressed() {
    bool pressed = false;
    for (int code = kCharacterKeyCount - 1; code >= 0; --code) {
        const std::uint8_t old = previousKeyState[code];
        previousKeyState[code] = keyState[code];
        if (keyState[code] & ~old) pressed = true;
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
    matrix.fill(0);
    Poll();
    for (const MatrixKey& key : kMatrixKeys)
        for (std::uint8_t code : key.pcKeys)
            if (code && IsDown(code)) matrix[key.column] |= static_cast<std::uint8_t>(1u << key.row);

    // The menu runs to completion here, with the machine frozen; the keys tested below are the
    // ones its last poll saw.
    if (IsDown(kPcF1)) menu_.EnterMenuMode();
    if (IsDown(kPcPageUp)) machine_.Reset();
    if (IsDown(kPcF12)) machine_.stop = 1;

    if (++frameCounter % kFramesPerMessage == 0 && screen_.PumpOneMessage() == HostEvent::kQuit)
        machine_.stop = 1;
}

}  // namespace kestrove
