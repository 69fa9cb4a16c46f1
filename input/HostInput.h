#pragma once

#include <array>
#include <cstdint>

#include "host/HostKeyboard.h"

namespace kestrove {

// The Electron keyboard: 14 columns (address lines A0-A13), bits 0-3 the rows D0-D3, 1 = down.
using KeyboardMatrix = std::array<std::uint8_t, 14>;

// PC set-1 scan codes the emulator itself acts on.
enum PcKey : std::uint8_t {
    kPcEscape = 0x01,
    kPcBackspace = 0x0E,
    kPcTab = 0x0F,
    kPcReturn = 0x1C,
    kPcLeftCtrl = 0x1D,
    kPcLeftShift = 0x2A,
    kPcRightShift = 0x36,
    kPcCapsLock = 0x3A,
    kPcF1 = 0x3B,
    kPcF12 = 0x58,
    kPcRightCtrl = 0x9D,
    kPcUp = 0xC8,
    kPcPageUp = 0xC9,
    kPcLeft = 0xCB,
    kPcRight = 0xCD,
    kPcDown = 0xD0,
    kPcInsert = 0xD2,
};

// Key codes 0x00-0x53 carry characters for the GUI and take part in new-key detection.
inline constexpr int kCharacterKeyCount = 0x54;

// The PC keyboard as the Electron's keyboard matrix. The emulator's own keys (F1, Page Up, F12)
// are read from the same state by the frame loop.
class HostInput {
public:
    explicit HostInput(HostKeyboard& keyboard) : keyboard_(keyboard) {}

    // False when there is no keyboard to read.
    [[nodiscard]] bool Open();
    // Reads the host key state; false when it could not be read (the old state is kept).
    bool Poll();
    // True when a key with a code below 0x54 went down since the previous call.
    bool NewKeyPressed();
    // The character of the highest-coded character key held, shifted if Shift is; 0 for none.
    std::uint8_t KeyToChar() const;
    // Once per frame: reads the keys and rebuilds the matrix from them.
    void ScanFrame();

    // The byte the ULA reads at `address` while ROM 8 or 9 is paged: the rows of every column
    // whose address line is low.
    std::uint8_t ReadKeyboard(std::uint16_t address) const {
        std::uint8_t rows = 0;
        for (int column = 0; column < static_cast<int>(matrix_.size()); ++column)
            if (!(address & (1u << column))) rows |= matrix_[column];
        return rows;
    }

    bool IsDown(std::uint8_t code) const { return keyState_[code] & kKeyDown; }
    // True when the last scan found a key of the Electron's keyboard down.
    bool ElectronKeyDown() const {
        for (const std::uint8_t rows : matrix_)
            if (rows) return true;
        return false;
    }

    const KeyboardMatrix& matrix() const { return matrix_; }
    const KeyState& keyState() const { return keyState_; }

private:
    bool open_ = false;
    HostKeyboard& keyboard_;
    KeyState keyState_{};
    std::array<std::uint8_t, kCharacterKeyCount> previousKeyState_{};
    KeyboardMatrix matrix_{};
};

}  // namespace kestrove
