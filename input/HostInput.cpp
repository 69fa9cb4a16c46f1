#include "input/HostInput.h"

#include <string>

#include "input/KeyTables.h"

namespace kestrove {

namespace {

// Keys of the PC symbols map that have no place on the Electron keyboard, and the PC key (of the
// Electron layout) whose Electron key they press.
struct ExtraKey {
    std::uint8_t pcKey;
    std::uint8_t pressesKeyOf;
};
constexpr ExtraKey kPcSymbolsExtraKeys[] = {
    {kPcDelete, kPcBackspace},    // DELETE
    {kPcHome, kPcInsert},         // COPY
    {kPcKeypadEnter, kPcReturn},  // RETURN
};

void Press(KeyboardMatrix& matrix, std::uint8_t pcKey) {
    for (const MatrixKey& key : kMatrixKeys)
        if (key.pcKeys[0] == pcKey) matrix[key.column] |= static_cast<std::uint8_t>(1u << key.row);
}

}  // namespace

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
        scripted_[code] = (keyState_[code] & kKeyScripted) != 0;
        keyState_[code] &= kKeyDown;
        if (!ignored_[code]) continue;
        if (keyState_[code]) keyState_[code] = 0;
        else ignored_[code] = false;
    }
    const std::string text = keyboard_.TakeText();
    if (keyMap_ == KeyMap::kPcSymbols) {
        // A character the Electron cannot type (one beyond ASCII, say) types nothing.
        for (const char character : text)
            if (const std::optional<TypedKey> key = KeyForCharacter(character); key && typed_.size() < kMaxTypedKeys)
                typed_.push_back(*key);
    }
    return true;
}

void HostInput::SetKeyMap(KeyMap map) {
    keyMap_ = map;
    typed_.clear();
    keyboard_.WantText(map == KeyMap::kPcSymbols);
}

void HostInput::IgnoreHeldKeys() {
    for (std::size_t code = 0; code < keyState_.size(); ++code) {
        if (!keyState_[code]) continue;
        ignored_[code] = true;
        keyState_[code] = 0;
        keys_[code] = {};
    }
    // Characters typed at the menu are the menu's too.
    typed_.clear();
    typedShown_.reset();
    typedScansLeft_ = 0;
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
    // Under the PC symbols map a key without a character pressed while typed characters wait
    // (Return after a line typed fast) takes its turn behind them.
    const bool typing = typedShown_ || typedGapLeft_ > 0 || !typed_.empty();
    // However briefly a key was down, the Electron sees it for at least kMinimumScansDown frames,
    // and sees it up for a frame before it goes down again: its OS scans the keyboard from the
    // frame interrupt and takes a key only once it has seen it go down. Presses that come faster
    // wait their turn; a key held longer is released when it is.
    for (int code = 0; code < static_cast<int>(keyState_.size()); ++code) {
        KeyTiming& key = keys_[code];
        const bool down = keyState_[code] & kKeyDown;
        if (!down) queued_[code] = false;
        if (keyMap_ == KeyMap::kPcSymbols && typing && down && !key.wasDown && !scripted_[code] &&
            typed_.size() < kMaxTypedKeys) {
            if (const std::uint8_t electronKey = QueuedKeyOf(static_cast<std::uint8_t>(code))) {
                typed_.push_back({electronKey, ShiftDown() ? Modifier::kShift : CtrlDown() ? Modifier::kCtrl : Modifier::kNone});
                queued_[code] = true;
            }
        }
        if (queued_[code]) {
            key = {};
            key.wasDown = down;
            continue;
        }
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
    ScanTyped();
    BuildMatrix();
}

void HostInput::ScanTyped() {
    if (typedScansLeft_ > 0) {
        --typedScansLeft_;
    } else if (typedShown_) {
        lastTyped_ = *typedShown_;
        typedShown_.reset();
        typedGapLeft_ = kTypedGapScans;
    }
    if (typedShown_) return;
    if (typedGapLeft_ > 0) {
        --typedGapLeft_;
        return;
    }
    if (typed_.empty()) return;
    // The same key again waits longer, to be seen up in between.
    if (typed_.front().pcKey == lastTyped_.pcKey && lastTyped_.pcKey != 0) {
        lastTyped_ = {};
        typedGapLeft_ = kTypedGapScans - 1;
        return;
    }
    typedShown_ = typed_.front();
    typed_.pop_front();
    typedScansLeft_ = kTypedScans - 1;
}

std::uint8_t HostInput::QueuedKeyOf(std::uint8_t code) const {
    if (code == kPcLeftShift || code == kPcRightShift || code == kPcLeftCtrl || code == kPcRightCtrl ||
        code == kPcCapsLock || TypesCharacter(code))
        return 0;
    for (const ExtraKey& extra : kPcSymbolsExtraKeys)
        if (extra.pcKey == code) return extra.pressesKeyOf;
    for (const MatrixKey& key : kMatrixKeys)
        if (key.pcKeys[0] == code) return code;
    return 0;
}

bool HostInput::TypesCharacter(std::uint8_t code) const {
    // With Ctrl held the host composes no character: the key goes by position, for CTRL codes.
    if (CtrlDown()) return false;
    constexpr std::uint8_t kPcBackslashIso = 0x56, kPcKeypadDivide = 0xB5;
    if (code == kPcBackslashIso || code == kPcKeypadDivide) return true;
    return code < kCharacterKeyCount && kKeyCharsPlain[code] >= ' ';
}


void HostInput::BuildMatrix() {
    matrix_.fill(0);
    const bool bySymbol = keyMap_ == KeyMap::kPcSymbols;
    for (const MatrixKey& key : kMatrixKeys)
        for (std::uint8_t code : key.pcKeys) {
            if (!code || !keys_[code].shownLast) continue;
            if (bySymbol && !scripted_[code]) {
                if (TypesCharacter(code)) continue;
                // The PC's Shift stays away from a typed character: the character says whether
                // SHIFT is wanted.
                if (typedShown_ && (code == kPcLeftShift || code == kPcRightShift)) continue;
            }
            matrix_[key.column] |= static_cast<std::uint8_t>(1u << key.row);
        }
    if (!bySymbol) return;
    for (const ExtraKey& extra : kPcSymbolsExtraKeys)
        if (keys_[extra.pcKey].shownLast) Press(matrix_, extra.pressesKeyOf);
    if (typedShown_) {
        Press(matrix_, typedShown_->pcKey);
        if (typedShown_->modifier == Modifier::kShift) Press(matrix_, kPcLeftShift);
        if (typedShown_->modifier == Modifier::kCtrl) Press(matrix_, kPcLeftCtrl);
    }
}

}  // namespace kestrove
