#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>

#include "host/HostKeyboard.h"

namespace kestrove {

// The Electron keyboard: 14 columns (address lines A0-A13), bits 0-3 the rows D0-D3, 1 = down.
using KeyboardMatrix = std::array<std::uint8_t, 14>;

// The key held with another to type a character.
enum class Modifier : std::uint8_t { kNone, kShift, kCtrl };

// How a character is typed on the Electron keyboard: the PC key of its Electron key, and the
// modifier held with it. Letters assume CAPS LOCK is on, as it is after power-on: capitals come
// unshifted, small letters with SHIFT.
struct TypedKey {
    std::uint8_t pcKey = 0;
    Modifier modifier = Modifier::kNone;
    bool operator==(const TypedKey&) const = default;
};

// PC set-1 scan codes the emulator itself acts on.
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

// How the PC keyboard presses the Electron's keys.
enum class KeyMap : std::uint8_t {
    // By position: each PC key presses the Electron key in its place, whatever its legend.
    kElectron,
    // By character: a character typed on the PC (in the host's own layout) presses the Electron
    // key that carries it, with SHIFT or CTRL where the Electron needs them. The PC's Shift
    // reaches the Electron only with keys that type no character (the cursor keys, COPY).
    kPcSymbols,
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
    // True when `code` is down now and was up at the poll before.
    bool WentDown(std::uint8_t code) const { return IsDown(code) && !(previousPoll_[code] & kKeyDown); }
    // Every key down now reads as up until it has been released: a key that chose something in
    // the menu, or the host's own keys (F1, Alt+Return), never reaches the Electron, and the F1
    // that opened the menu does not close it again.
    void IgnoreHeldKeys();
    // True when a key with a code below 0x54 went down since the previous call.
    bool NewKeyPressed();
    // The character of the highest-coded character key held, shifted if Shift is; 0 for none.
    std::uint8_t KeyToChar() const;
    // Once per frame: reads the keys and rebuilds the matrix from them.
    void ScanFrame();
    bool AltDown() const { return IsDown(kPcLeftAlt) || IsDown(kPcRightAlt); }
    bool ShiftDown() const { return IsDown(kPcLeftShift) || IsDown(kPcRightShift); }
    bool CtrlDown() const { return IsDown(kPcLeftCtrl) || IsDown(kPcRightCtrl); }

    void SetKeyMap(KeyMap map);
    KeyMap keyMap() const { return keyMap_; }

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
    // Frames a key pressed even for an instant stays down in the matrix, and the presses of one
    // key that may wait their turn.
    static constexpr std::uint8_t kMinimumScansDown = 2;
    static constexpr std::uint8_t kMaxPendingPresses = 16;

    // How one key's presses are spread over the frames.
    struct KeyTiming {
        bool wasDown = false;        // down at the previous scan
        bool shownLast = false;      // in the matrix at the previous scan
        bool holding = false;        // the press shown is still held on the host
        std::uint8_t scansLeft = 0;  // scans the press shown must still last
        std::uint8_t pending = 0;    // presses waiting to be shown
    };

    // Characters typed under the PC symbols map: each shown alone, with its modifier, for
    // kTypedScans scans, then nothing typed for kTypedGapScans (twice that before the same key
    // again, so that the Electron sees it go up).
    static constexpr std::uint8_t kTypedScans = 2;
    static constexpr std::uint8_t kTypedGapScans = 2;
    static constexpr std::size_t kMaxTypedKeys = 64;

    // The matrix from the keys shown at the last scan.
    void BuildMatrix();
    // Under the PC symbols map, a key whose character comes from the host's text instead.
    bool TypesCharacter(std::uint8_t code) const;
    // Under the PC symbols map, the Electron key (by its Electron-layout PC key) that a key
    // without a character presses when it waits its turn behind typed characters; 0 for none.
    std::uint8_t QueuedKeyOf(std::uint8_t code) const;
    // The next typed character's turn.
    void ScanTyped();

    bool open_ = false;
    HostKeyboard& keyboard_;
    KeyState keyState_{};
    std::array<KeyTiming, 256> keys_{};
    KeyState previousPoll_{};
    std::array<bool, 256> queued_{};    // held, its press gone behind typed characters
    std::array<bool, 256> scripted_{};  // down at the last poll by a script's doing
    std::array<bool, 256> ignored_{};  // held when IgnoreHeldKeys ran and not yet released
    std::array<std::uint8_t, kCharacterKeyCount> previousKeyState_{};
    KeyboardMatrix matrix_{};

    KeyMap keyMap_ = KeyMap::kElectron;
    std::deque<TypedKey> typed_;     // waiting their turn
    std::optional<TypedKey> typedShown_;  // in the matrix at the last scan
    TypedKey lastTyped_{};
    std::uint8_t typedScansLeft_ = 0;
    std::uint8_t typedGapLeft_ = 0;
};

}  // namespace kestrove
