#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "host/HostKeyboard.h"
#include "input/KeyTables.h"

namespace kestrove {

// The Electron keyboard: 14 columns (address lines A0-A13), bits 0-3 the rows D0-D3, 1 = down.
using KeyboardMatrix = std::array<std::uint8_t, 14>;

// A set of PC keys, by set-1 code.
using PcKeySet = std::bitset<256>;

// How the PC keyboard presses the Electron's keys.
enum class KeyMap : std::uint8_t {
    // By position: each PC key presses the Electron key in its place, whatever its legend.
    kElectron,
    // By character: a character typed on the PC (in the host's own layout) presses the Electron
    // key that carries it, with SHIFT or CTRL where the Electron needs them. The PC's Shift
    // reaches the Electron only with keys that type no character (the cursor keys, COPY).
    kPcSymbols,
};

// The Electron's keyboard matrix as the ULA reads it, pressed by the PC keyboard's events. The
// events are taken in the order they happened; once a frame the keyboard is scanned, and what
// the scan finds is what the Electron reads until the next one.
//
// However briefly a key was down, the Electron sees it for at least two scans, and sees it up
// for a scan before it goes down again: its OS scans the keyboard from the frame interrupt and
// takes a key only once it has seen it go down. Presses that come faster wait their turn; a key
// held longer is released when it is.
class ElectronKeyboard {
public:
    // One event, after those taken before it.
    void Take(const KeyEvent& event);
    void Take(std::span<const KeyEvent> events) {
        for (const KeyEvent& event : events) Take(event);
    }
    // Once per frame: the presses waiting take their turns and the matrix is rebuilt.
    void Scan();
    // The keys in `keys` are up at once, their presses forgotten, and characters waiting to be
    // typed are dropped: keys that were the emulator's (the menu's, Alt+Return) never reach the
    // Electron.
    void Forget(const PcKeySet& keys);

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

    // True when the last scan found a key down.
    bool AnyKeyDown() const {
        for (const std::uint8_t rows : matrix_)
            if (rows) return true;
        return false;
    }

    const KeyboardMatrix& matrix() const { return matrix_; }

private:
    // Scans a key pressed even for an instant stays down, and the presses of one key that may
    // wait their turn.
    static constexpr std::uint8_t kMinimumScansDown = 2;
    static constexpr std::uint8_t kMaxPendingPresses = 16;

    // One PC key: how its presses are spread over the scans.
    struct KeyTiming {
        bool held = false;           // down on the PC, by the events taken
        bool scripted = false;       // its last press came from a script
        bool queued = false;         // held, its press gone behind typed characters
        bool shownLast = false;      // in the matrix at the last scan
        bool holding = false;        // the press shown is still held on the PC
        std::uint8_t scansLeft = 0;  // scans the press shown must still last
        std::uint8_t pending = 0;    // presses waiting to be shown
    };

    // Characters typed under the PC symbols map: each shown alone, with its modifier, for
    // kTypedScans scans, then nothing typed for kTypedGapScans (twice that before the same key
    // again, so that the Electron sees it go up).
    static constexpr std::uint8_t kTypedScans = 2;
    static constexpr std::uint8_t kTypedGapScans = 2;
    static constexpr std::size_t kMaxTypedKeys = 64;

    void TakePress(const KeyEvent& event);
    // Under the PC symbols map, as a character comes: keys without a character whose presses
    // have not been shown yet take their turns in the typed queue before it.
    void QueueWaitingPresses();
    // The matrix from the keys shown at the last scan.
    void BuildMatrix();
    bool Held(std::uint8_t code) const { return keys_[code].held; }
    bool ShiftHeld() const { return Held(kPcLeftShift) || Held(kPcRightShift); }
    bool CtrlHeld() const { return Held(kPcLeftCtrl) || Held(kPcRightCtrl); }
    // Under the PC symbols map: characters are being typed, or wait to be.
    bool Typing() const { return typedShown_ || typedGapLeft_ > 0 || !typed_.empty(); }
    // Under the PC symbols map, a key whose character comes from the host's text instead.
    bool TypesCharacter(std::uint8_t code) const;
    // Under the PC symbols map, the Electron key (by its Electron-layout PC key) that a key
    // without a character presses when it waits its turn behind typed characters; 0 for none.
    std::uint8_t QueuedKeyOf(std::uint8_t code) const;
    // The next typed character's turn.
    void ScanTyped();

    std::array<KeyTiming, 256> keys_{};
    KeyboardMatrix matrix_{};

    KeyMap keyMap_ = KeyMap::kElectron;
    std::deque<TypedKey> typed_;          // waiting their turn
    std::optional<TypedKey> typedShown_;  // in the matrix at the last scan
    TypedKey lastTyped_{};
    std::uint8_t typedScansLeft_ = 0;
    std::uint8_t typedGapLeft_ = 0;
};

}  // namespace kestrove
