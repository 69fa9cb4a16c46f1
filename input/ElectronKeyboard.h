#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <utility>

#include "core/KeyboardMatrix.h"
#include "host/HostKeyboard.h"
#include "input/KeyTables.h"

namespace kestrove {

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

// The Electron's keyboard matrix as the ULA reads it, pressed by the PC keyboard's events and by
// keys typed for the user. The events are taken in the order they happened; once a frame the
// keyboard is scanned, and what the scan finds is what the Electron reads until the next one.
//
// However briefly a key was down, the Electron sees it for at least two scans, and sees it up
// for a scan before it goes down again: its OS scans the keyboard from the frame interrupt and
// takes a key only once it has seen it go down. Presses that come faster wait their turn; a key
// held longer is released when it is.
//
// Typed keys (Type, and the characters of the PC symbols map) go down one at a time, in order.
// The OS scans the keyboard from an interrupt, which does not come while software has
// interrupts off (a disc filing system moving a sector, say), so a typed key is held until the
// software has read its columns, and kept up until it has read them again: nothing typed is
// lost however long the interrupts stay off. Keys the user presses while typing goes on wait
// their turn behind it.
class ElectronKeyboard {
public:
    // One event, after those taken before it.
    void Take(const KeyEvent& event);
    void Take(std::span<const KeyEvent> events) {
        for (const KeyEvent& event : events) Take(event);
    }
    // Once per frame: the presses waiting take their turns and the matrix is rebuilt. `reads`
    // are the columns the machine read since the last scan, with the matrix the last scan built.
    void Scan(const KeyboardReads& reads);
    // The keys in `keys` are up at once, their presses forgotten, and characters the host typed
    // that wait are dropped: keys that were the emulator's (the menu's, Alt+Return) never reach
    // the Electron. Keys given to Type stay.
    void Forget(const PcKeySet& keys);

    // Types `keys` after everything waiting to be typed: each down (with its modifier) for at
    // least kTypedScans scans and until the software has read it, then up for kTypedGapScans
    // (twice that before the same key again) and until the software has read it up. Neither
    // wait lasts past kMaxTypedWait of the machine's time, so software that never reads the
    // keyboard holds nothing up for long. Beyond kMaxQueuedKeys waiting, keys are dropped.
    void Type(std::span<const TypedKey> keys);
    // Keys are being typed, or wait to be.
    bool Typing() const { return typedShown_ || typedGap_ || !typed_.empty(); }
    // True once when a typed key with BREAK has gone down at the last scan: the BREAK is due, and
    // whoever drives the machine resets its processor.
    bool TakeBreak() { return std::exchange(breakDue_, false); }

    void SetKeyMap(KeyMap map);
    KeyMap keyMap() const { return keyMap_; }

    // The byte the ULA reads at `address` while ROM 8 or 9 is paged: the rows of every column
    // whose address line is low.
    std::uint8_t ReadKeyboard(std::uint16_t address) const { return ReadKeyboardMatrix(matrix_, address); }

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

public:
    // Typed keys: the least scans down and up, the extra scans up before the same key again,
    // and the most scans either waits for the software to read the key.
    static constexpr std::uint32_t kTypedScans = 2;
    static constexpr std::uint32_t kTypedGapScans = 2;
    static constexpr std::uint32_t kRepeatExtraScans = 2;
    static constexpr Cycles kMaxTypedWait = 10 * kCyclesPerSecond;
    // A key typed with BREAK is held this many scans at least: the filing systems look at the
    // keys while they start, after the OS has.
    static constexpr std::uint32_t kBreakHoldScans = 25;
    // A read in the last this many cycles before a scan counts at the next: the software's scan
    // may have begun just before and read the rest after.
    static constexpr Cycles kReadSettleCycles = 4096;
    // Typed keys waiting: from Type, and (fewer, so that a key the host repeats does not run far
    // ahead) typed by the host under the PC symbols map.
    static constexpr std::size_t kMaxQueuedKeys = 1u << 16;
    static constexpr std::size_t kMaxHostTypedKeys = 64;

private:
    // A typed key and where it came from.
    struct Queued {
        TypedKey key;
        bool byHost = false;  // a character the host typed, or a key the user pressed
    };

    void TakePress(const KeyEvent& event);
    // Under the PC symbols map, as a character comes: keys without a character whose presses
    // have not been shown yet take their turns in the typed queue before it.
    void QueueWaitingPresses();
    // The matrix from the keys shown at the last scan.
    void BuildMatrix();
    bool Held(std::uint8_t code) const { return keys_[code].held; }
    bool ShiftHeld() const { return Held(kPcLeftShift) || Held(kPcRightShift); }
    bool CtrlHeld() const { return Held(kPcLeftCtrl) || Held(kPcRightCtrl); }
    // Under the PC symbols map, a key whose character comes from the host's text instead.
    bool TypesCharacter(std::uint8_t code) const;
    // The Electron key (by its Electron-layout PC key) that a key presses when it waits its turn
    // behind typed keys (under the PC symbols map, only a key without a character); 0 for none.
    std::uint8_t QueuedKeyOf(std::uint8_t code) const;
    // The typed keys' turns.
    void ScanTyped(const KeyboardReads& reads);
    // The modifier the user holds, for a key of theirs that waits its turn.
    Modifier HeldModifier() const {
        return ShiftHeld() ? Modifier::kShift : CtrlHeld() ? Modifier::kCtrl : Modifier::kNone;
    }

    std::array<KeyTiming, 256> keys_{};
    KeyboardMatrix matrix_{};

    KeyMap keyMap_ = KeyMap::kElectron;
    std::deque<Queued> typed_;         // waiting their turn
    std::optional<Queued> typedShown_;  // in the matrix at the last scan
    std::optional<TypedKey> typedGap_;  // the last one typed, while it is kept up
    std::uint32_t typedScans_ = 0;      // scans the key shown, or the gap, has lasted
    Cycles typedSince_ = 0;             // the machine's time when it began
    bool typedRead_ = false;            // the software has read the key shown, or read it up
    bool breakDue_ = false;
};

}  // namespace kestrove
