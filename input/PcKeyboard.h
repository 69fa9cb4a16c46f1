#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/HostKeyboard.h"
#include "input/ElectronKeyboard.h"
#include "input/KeyTables.h"

namespace kestrove {

// The PC's keyboard as the emulator sees it: the host's key events, taken at each poll; the PC
// keys they leave down, which the emulator's own keys (F1, Page Up, F12...) and the menu read;
// and the Electron keyboard they type on, which takes them once per frame.
class PcKeyboard {
public:
    PcKeyboard(HostKeyboard& host, ElectronKeyboard& electronKeyboard) : host_(host), electronKeyboard_(electronKeyboard) {}

    // False when there is no keyboard to read.
    [[nodiscard]] bool Open();
    // Takes the events since the last poll; the keys down follow them. The Electron keyboard
    // does not see them: the menu polls so.
    void Poll();
    // Once per frame: a poll whose events go on to the Electron keyboard, in order, and its scan
    // (`reads`: the keyboard columns the machine read since the last).
    void ScanFrame(const KeyboardReads& reads);
    // The last poll's events, less those of keys the emulator has taken (see IgnoreHeldKeys).
    std::span<const KeyEvent> Events() const { return events_; }

    // True when `code` was down at the last poll or went down since the one before, so that a
    // tap between two polls counts.
    bool IsDown(std::uint8_t code) const { return (Held(code) && !ignored_[code]) || pressed_[code]; }
    // True when `code` went down since the poll before the last.
    bool WentDown(std::uint8_t code) const { return pressed_[code]; }
    // Every key down now reads as up until it has been released, and the Electron loses it at
    // once: a key that chose something in the menu, or the host's own keys (F1, Alt+Return),
    // never reaches the Electron, and the F1 that opened the menu does not close it again.
    void IgnoreHeldKeys();
    // True when a key with a code below 0x54 went down since the poll before the last.
    bool NewKeyPressed() const;
    // The character of the highest-coded character key down, shifted if Shift is; 0 for none.
    std::uint8_t KeyToChar() const;
    bool AltDown() const { return IsDown(kPcLeftAlt) || IsDown(kPcRightAlt); }
    bool ShiftDown() const { return IsDown(kPcLeftShift) || IsDown(kPcRightShift); }
    bool CtrlDown() const { return IsDown(kPcLeftCtrl) || IsDown(kPcRightCtrl); }

    // Asks the host for composed characters (the PC symbols key map) or stops it.
    void WantText(bool wanted) { host_.WantText(wanted); }

private:
    bool Held(std::uint8_t code) const { return byUser_[code] || byScript_[code]; }

    HostKeyboard& host_;
    ElectronKeyboard& electronKeyboard_;
    bool open_ = false;
    std::vector<KeyEvent> incoming_;  // as the host gave them
    std::vector<KeyEvent> events_;
    // A key is down while the user or a script holds it: each source reports its own presses.
    PcKeySet byUser_;
    PcKeySet byScript_;
    PcKeySet pressed_;  // went down at the last poll
    PcKeySet ignored_;  // held when IgnoreHeldKeys ran and not yet released
};

}  // namespace kestrove
