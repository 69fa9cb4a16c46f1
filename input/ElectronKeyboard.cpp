#include "input/ElectronKeyboard.h"

#include <algorithm>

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

std::uint8_t ModifierKey(Modifier modifier) {
    return modifier == Modifier::kShift ? kPcLeftShift : modifier == Modifier::kCtrl ? kPcLeftCtrl : 0;
}

// The matrix columns (bit n for column n) a typed key presses.
std::uint16_t ColumnsOf(const TypedKey& typed) {
    std::uint16_t columns = 0;
    const std::uint8_t modifier = ModifierKey(typed.modifier);
    for (const MatrixKey& key : kMatrixKeys)
        if (key.pcKeys[0] != 0 && (key.pcKeys[0] == typed.pcKey || key.pcKeys[0] == modifier))
            columns |= static_cast<std::uint16_t>(1u << key.column);
    return columns;
}

bool AllRead(std::uint16_t read, std::uint16_t columns) { return (read & columns) == columns; }

}  // namespace

void ElectronKeyboard::Take(const KeyEvent& event) {
    switch (event.kind) {
        case KeyEvent::Kind::kText: {
            if (keyMap_ != KeyMap::kPcSymbols) return;
            // A character the Electron cannot type (a byte of one beyond ASCII, say) types nothing.
            const std::optional<TypedKey> key = KeyForCharacter(event.character);
            if (!key) return;
            QueueWaitingPresses();
            const auto byHost = [](const Queued& queued) { return queued.byHost; };
            if (static_cast<std::size_t>(std::count_if(typed_.begin(), typed_.end(), byHost)) < kMaxHostTypedKeys)
                typed_.push_back({*key, true});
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
    // A key pressed while typed keys wait (Return after a line typed fast) takes its turn
    // behind them; under the PC symbols map, a key without a character.
    if (!event.scripted && Typing() && typed_.size() < kMaxQueuedKeys) {
        if (const std::uint8_t electronKey = QueuedKeyOf(event.key)) {
            typed_.push_back({{electronKey, HeldModifier()}, true});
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
        const Modifier modifier = HeldModifier();
        for (; key.pending > 0 && typed_.size() < kMaxQueuedKeys; --key.pending) typed_.push_back({{electronKey, modifier}, true});
        const bool held = key.held;
        key = {};
        key.held = held;
        key.queued = held;
    }
}

void ElectronKeyboard::SetKeyMap(KeyMap map) {
    keyMap_ = map;
    std::erase_if(typed_, [](const Queued& queued) { return queued.byHost; });
}

void ElectronKeyboard::Forget(const PcKeySet& keys) {
    for (std::size_t code = 0; code < keys_.size(); ++code)
        if (keys[code]) keys_[code] = {};
    // Characters typed at the menu are the menu's too; what the emulator types goes on.
    std::erase_if(typed_, [](const Queued& queued) { return queued.byHost; });
    if (typedShown_ && typedShown_->byHost) {
        typedGap_ = typedShown_->key;
        typedShown_.reset();
        typedScans_ = 0;
        typedRead_ = false;
    }
    BuildMatrix();
}

void ElectronKeyboard::Type(std::span<const TypedKey> keys) {
    for (const TypedKey& key : keys) {
        if (typed_.size() >= kMaxQueuedKeys) return;
        typed_.push_back({key, false});
    }
}

void ElectronKeyboard::Scan(const KeyboardReads& reads) {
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
    ScanTyped(reads);
    BuildMatrix();
}

void ElectronKeyboard::ScanTyped(const KeyboardReads& reads) {
    const std::uint16_t read = reads.ColumnsReadBy(kReadSettleCycles);
    // Waited long enough for the software to read: it may never.
    const bool waitedLongest = reads.takenAt - typedSince_ >= kMaxTypedWait;
    if (typedShown_) {
        // Down through the frame just run: taken once the software has read it.
        ++typedScans_;
        if (AllRead(read, ColumnsOf(typedShown_->key))) typedRead_ = true;
        const std::uint32_t least = typedShown_->key.withBreak ? kBreakHoldScans : kTypedScans;
        if (typedScans_ < least || (!typedRead_ && !waitedLongest)) return;
        typedGap_ = typedShown_->key;
        typedShown_.reset();
        typedScans_ = 0;
        typedSince_ = reads.takenAt;
        typedRead_ = false;
        return;
    }
    if (typedGap_) {
        // Up through the frame just run: the next may go down once the software has read it up,
        // the same key again only after longer, for the OS to count two presses.
        ++typedScans_;
        if (AllRead(read, ColumnsOf(*typedGap_))) typedRead_ = true;
        const bool repeat = !typed_.empty() && typed_.front().key.pcKey == typedGap_->pcKey && typedGap_->pcKey != 0;
        const std::uint32_t least = kTypedGapScans + (repeat ? kRepeatExtraScans : 0);
        if (typedScans_ < least || (!typedRead_ && !waitedLongest)) return;
        typedGap_.reset();
        typedScans_ = 0;
        typedRead_ = false;
    }
    if (typed_.empty()) return;
    typedShown_ = typed_.front();
    typed_.pop_front();
    typedSince_ = reads.takenAt;
    if (typedShown_->key.withBreak) breakDue_ = true;
}

std::uint8_t ElectronKeyboard::QueuedKeyOf(std::uint8_t code) const {
    if (code == kPcLeftShift || code == kPcRightShift || code == kPcLeftCtrl || code == kPcRightCtrl ||
        code == kPcCapsLock)
        return 0;
    if (keyMap_ == KeyMap::kPcSymbols) {
        if (TypesCharacter(code)) return 0;
        for (const ExtraKey& extra : kPcSymbolsExtraKeys)
            if (extra.pcKey == code) return extra.pressesKeyOf;
    }
    for (const MatrixKey& key : kMatrixKeys)
        for (const std::uint8_t pcKey : key.pcKeys)
            if (pcKey != 0 && pcKey == code) return key.pcKeys[0];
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
            if (!keys_[code].scripted) {
                if (bySymbol && TypesCharacter(code)) continue;
                // The PC's Shift and Ctrl stay away from a typed key: the key says which it wants.
                if (typedShown_ && (code == kPcLeftShift || code == kPcRightShift || code == kPcLeftCtrl ||
                                    code == kPcRightCtrl || code == kPcCapsLock))
                    continue;
            }
            matrix_[key.column] |= static_cast<std::uint8_t>(1u << key.row);
        }
    if (bySymbol)
        for (const ExtraKey& extra : kPcSymbolsExtraKeys)
            if (keys_[extra.pcKey].shownLast) Press(matrix_, extra.pressesKeyOf);
    if (typedShown_) {
        Press(matrix_, typedShown_->key.pcKey);
        Press(matrix_, ModifierKey(typedShown_->key.modifier));
    }
}

}  // namespace kestrove
