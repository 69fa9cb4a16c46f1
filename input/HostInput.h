#pragma once

#include <array>
#include <cstdint>

#include "host/HostKeyboard.h"

namespace kestrove {

class HostScreen;
class Machine;
class MenuMode;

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

// The PC keyboard as the Electron's keyboard, plus the emulator's own keys: F1 opens the menu,
// Page Up is BREAK and F12 quits.
class HostInput {
public:
    HostInput(HostKeyboard& keyboard, HostScreen& screen, Machine& machine, MenuMode& menu)
        : keyboard_(keyboard), screen_(screen), machine_(machine), menu_(menu) {}

    // 0 on success.
    int Open();
    // Reads the host key state; 1 when it could not be read (the old state is kept).
    int Poll();
    // True when a key with a code below 0x54 went down since the previous call.
    bool NewKeyPressed();
    // The character of the highest-coded character key held, shifted if Shift is; 0 for none.
    std::uint8_t KeyToChar() const;
    // Once per frame: rebuild the matrix, act on F1, Page Up and F12, pump one host message
    // every 16th frame.
    void ScanFrame();

    // The byte the ULA reads at `address` while ROM 8 or 9 is paged: the rows of every column
    // whose address line is low.
    std::uint8_t ReadKeyboard(std::uint16_t address) const {
        std::uint8_t rows = 0;
        for (int column = 0; column < static_cast<int>(matrix.size()); ++column)
            if (!(address & (1u << column))) rows |= matrix[column];
        return rows;
    }

    bool IsDown(std::uint8_t code) const { return keyState[code] & kKeyDown; }

    KeyState keyState{};
    std::array<std::uint8_t, kCharacterKeyCount> previousKeyState{};
    KeyboardMatrix matrix{};
    std::uint32_t frameCounter = 0;

private:
    bool open_ = false;
    HostKeyboard& keyboard_;
    HostScreen& screen_;
    Machine& machine_;
    MenuMode& menu_;
};

}  // namespace kestrove
