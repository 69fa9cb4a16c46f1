#include "input/ElectronKeyboard.h"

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

void ElectronKeyboard::Take(const KeyEvent& event) {
    switch (event.kind) {
        case KeyEvent::Kind::kText: {
            if (keyMap_ != KeyMap::kPcSymbols) return;
            // A character the Electron cannot type (a byte of one beyond ASCII, say) types nothing.
            const std::optional<TypedKey> key = KeyForCharacter(event.character);
            if (!key) return;
            QueueWaitingPresses();
            if (typed_.size() < kMaxTypedKeys) typed_.push_back(*key);
            return;
        }
        case KeyEvent::Kind::kPress: TakePress(event); return;
        case KeyEvent::Kind::kRelease: {
            KeyTiming& key = keys_[event.key];
            if (!key.held) return;
            // A press already shown still lasts its scans; one waiting still gets its turn.
            key.held = false;
            key.holding = false;
            key.queued = false;
            return;
        }
    }
}

void ElectronKeyboard::TakePress(const KeyEvent& event) {
    KeyTiming& key = keys_[event.key];
    if (key.held) return;
    key.held = true;
    key.scripted = event.scripted;
    // Under the PC symbols map a key without a character pressed while typed characters wait
    // (Return after a line typed fast) takes its turn behind them.
    if (keyMap_ == KeyMap::kPcSymbols && !event.scripted && Typing() && typed_.size() < kMaxTypedKeys) {
        if (const std::uint8_t electronKey = QueuedKeyOf(event.key)) {
            typed_.push_back({electronKey, ShiftHeld() ? Modifier::kShift : CtrlHeld() ? Modifier::kCtrl : Modifier::kNone});
            key = {};
            key.held = true;
            key.queued = true;
            return;
        }
    }
    if (key.pending < kMaxPendingPresses) ++key.pending;
}

void ElectronKeyboard::QueueWaitingPresses() {
    // Pressed before the character came and not shown yet: typed first, so that nothing is
    // shown together with the character and the order stays as it was.
    for (std::size_t code = 0; code < keys_.size(); ++code) {
        KeyTiming& key = keys_[code];
        if (key.pending == 0 || key.shownLast || key.scansLeft > 0 || key.scripted || key.queued) continue;
        const std::uint8_t electronKey = QueuedKeyOf(static_cast<std::uint8_t>(code));
        if (!electronKey) continue;
        const Modifier modifier = ShiftHeld() ? Modifier::kShift : CtrlHeld() ? Modifier::kCtrl : Modifier::kNone;
        for (; key.pending > 0 && typed_.size() < kMaxTypedKeys; --key.pending) typed_.push_back({electronKey, modifier});
        const bool held = key.held;
        key = {};
        key.held = held;
        key.queued = held;
    }
}

void ElectronKeyboard::SetKeyMap(KeyMap map) {
    keyMap_ = map;
    typed_.clear();
}

void ElectronKeyboard::Forget(const PcKeySet& keys) {
    for (std::size_t code = 0; code < keys_.size(); ++code)
        if (keys[code]) keys_[code] = {};
    // Characters typed at the menu are the menu's too.
    typed_.clear();
    typedShown_.reset();
    typedScansLeft_ = 0;
    BuildMatrix();
}

void ElectronKeyboard::Scan() {
    for (KeyTiming& key : keys_) {
        if (key.queued) continue;
        bool show = false;
        if (key.scansLeft > 0) {
            show = true;
            --key.scansLeft;
        } else if (key.pending > 0) {
            // After a press the key is seen up for a scan before the next one.
            if (!key.shownLast) {
                --key.pending;
                show = true;
                key.scansLeft = kMinimumScansDown - 1;
                key.holding = key.held;
            }
        } else {
            show = key.holding;
        }
        key.shownLast = show;
    }
    ScanTyped();
    BuildMatrix();
}

void ElectronKeyboard::ScanTyped() {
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

std::uint8_t ElectronKeyboard::QueuedKeyOf(std::uint8_t code) const {
    if (code == kPcLeftShift || code == kPcRightShift || code == kPcLeftCtrl || code == kPcRightCtrl ||
        code == kPcCapsLock || TypesCharacter(code))
        return 0;
    for (const ExtraKey& extra : kPcSymbolsExtraKeys)
        if (extra.pcKey == code) return extra.pressesKeyOf;
    for (const MatrixKey& key : kMatrixKeys)
        if (key.pcKeys[0] == code) return code;
    return 0;
}

bool ElectronKeyboard::TypesCharacter(std::uint8_t code) const {
    // With Ctrl held the host composes no character: the key goes by position, for CTRL codes.
    if (CtrlHeld()) return false;
    constexpr std::uint8_t kPcBackslashIso = 0x56, kPcKeypadDivide = 0xB5;
    if (code == kPcBackslashIso || code == kPcKeypadDivide) return true;
    return code < kCharacterKeyCount && kKeyCharsPlain[code] >= ' ';
}

void ElectronKeyboard::BuildMatrix() {
    matrix_.fill(0);
    const bool bySymbol = keyMap_ == KeyMap::kPcSymbols;
    for (const MatrixKey& key : kMatrixKeys)
        for (std::uint8_t code : key.pcKeys) {
            if (!code || !keys_[code].shownLast) continue;
            if (bySymbol && !keys_[code].scripted) {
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
