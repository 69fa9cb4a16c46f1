/*
 * Keeps the PC key state from the host's events, with the user's and a script's presses tracked
 * apart, and filters the events it passes on. Poll rebuilds the event list and the set of keys
 * that went down; ScanFrame polls and hands the events to the Electron keyboard before its scan;
 * IgnoreHeldKeys hides the keys down now until each is released.
 */
#include "input/PcKeyboard.h"

namespace kestrove {

bool PcKeyboard::Open() {
    open_ = host_.Open();
    return open_;
}

void PcKeyboard::Poll() {
    // Cleared even when closed, so a closed keyboard reports no events and no new keys.
    events_.clear();
    pressed_.reset();
    if (!open_) return;
    incoming_.clear();
    host_.Poll(incoming_);
    for (const KeyEvent& event : incoming_) {
        if (event.kind == KeyEvent::Kind::kText) {
            events_.push_back(event);
            continue;
        }
        const std::uint8_t code = event.key;
        const bool wasDown = Held(code);
        (event.scripted ? byScript_ : byUser_)[code] = event.kind == KeyEvent::Kind::kPress;
        const bool down = Held(code);
        if (down == wasDown) continue;
        if (!down && ignored_[code]) {
            // The release of a key the emulator took: nobody sees it.
            ignored_[code] = false;
            continue;
        }
        if (down) pressed_[code] = true;
        events_.push_back(event);
    }
}

void PcKeyboard::ScanFrame(const KeyboardReads& reads) {
    Poll();
    electronKeyboard_.Take(events_);
    electronKeyboard_.Scan(reads);
}

void PcKeyboard::IgnoreHeldKeys() {
    PcKeySet taken;
    for (std::size_t code = 0; code < taken.size(); ++code) {
        if (!IsDown(static_cast<std::uint8_t>(code))) continue;
        taken[code] = true;
        // A key tapped since the poll before has been released already.
        if (Held(static_cast<std::uint8_t>(code))) ignored_[code] = true;
    }
    // Keys just taken must not also count as new presses.
    pressed_.reset();
    electronKeyboard_.Forget(taken);
}

bool PcKeyboard::NewKeyPressed() const {
    // Codes from kCharacterKeyCount up, such as the extended keys, are not looked at.
    for (int code = 0; code < kCharacterKeyCount; ++code)
        if (pressed_[code]) return true;
    return false;
}

std::uint8_t PcKeyboard::KeyToChar() const {
    const auto& table = ShiftDown() ? kKeyCharsShifted : kKeyCharsPlain;
    // From the highest code down, so with 0x1E and 0x1F both down the table gives 's', or 'S' with
    // Shift; codes whose table entry is 0 are passed over.
    for (int code = kCharacterKeyCount - 1; code >= 0; --code)
        if (IsDown(static_cast<std::uint8_t>(code)) && table[code]) return table[code];
    return 0;
}

}  // namespace kestrove
