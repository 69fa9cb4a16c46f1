/*
 * Turns text into the sequence of Electron key presses that types it, and gives the fewest
 * keyboard scans that sequence takes. KeysForText reads backslash escapes and fails on the first
 * character or escape it cannot type; KeysForPlainText maps characters only. Both look up each
 * character with KeyForCharacter.
 */
#include "input/Typing.h"

#include <cstdio>
#include <string>

#include "input/ElectronKeyboard.h"
#include "input/KeyTables.h"

namespace kestrove {

namespace {

// The keys named by the escapes after a backslash.
std::optional<TypedKey> EscapedKey(char name) {
    switch (name) {
        case 'n': return TypedKey{kPcReturn};
        case 'e': return TypedKey{kPcEscape};
        case 'b': return TypedKey{kPcBackspace};
        case 'c': return TypedKey{kPcInsert};
        case 'u': return TypedKey{kPcUp};
        case 'd': return TypedKey{kPcDown};
        case 'l': return TypedKey{kPcLeft};
        case 'r': return TypedKey{kPcRight};
        // A backslash has no key of its own; KeyForCharacter gives the right arrow key with CTRL.
        case '\\': return KeyForCharacter('\\');
        default: return std::nullopt;
    }
}

std::string Shown(char c) {
    if (c >= 0x20 && c < 0x7F) return std::string(1, c);
    char text[8];
    // Characters outside printable ASCII are shown as \x and two hex digits, a tab for instance as
    // \x09.
    std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned char>(c));
    return text;
}

}  // namespace

Result<std::vector<TypedKey>> KeysForText(std::string_view text) {
    std::vector<TypedKey> typed;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            const std::optional<TypedKey> key = KeyForCharacter(text[i]);
            if (!key) return Error{"the Electron keyboard has no key for '" + Shown(text[i]) + "'"};
            typed.push_back(*key);
            continue;
        }
        // A lone backslash at the end is an error rather than a literal.
        if (i + 1 >= text.size()) return Error{"a backslash ends the text (\\\\ types one)"};
        const char name = text[++i];
        if (name == '^') {
            // CTRL with the key that types the next character unshifted.
            const std::optional<TypedKey> key = i + 1 < text.size() ? KeyForCharacter(text[i + 1]) : std::nullopt;
            if (!key || key->modifier == Modifier::kCtrl)
                return Error{"\\^ needs a key to hold CTRL with"};
            typed.push_back({key->pcKey, Modifier::kCtrl});
            // Steps over the character CTRL was paired with.
            ++i;
            continue;
        }
        const std::optional<TypedKey> key = EscapedKey(name);
        if (!key) return Error{"unknown escape '\\" + Shown(name) + "' (see --help)"};
        typed.push_back(*key);
    }
    return typed;
}

std::optional<std::vector<TypedKey>> KeysForPlainText(std::string_view text, char* badCharacter) {
    std::vector<TypedKey> typed;
    for (const char c : text) {
        const std::optional<TypedKey> key = KeyForCharacter(c);
        if (!key) {
            // Only the first untypable character is reported, and the keys found before it are
            // dropped.
            if (badCharacter) *badCharacter = c;
            return std::nullopt;
        }
        typed.push_back(*key);
    }
    return typed;
}

std::uint32_t LeastTypingScans(const std::vector<TypedKey>& typed) {
    std::uint32_t scans = 0;
    std::optional<std::uint8_t> previous;
    for (const TypedKey& key : typed) {
        // The same key twice in a row costs kRepeatExtraScans more, so "AA" takes more scans than
        // "AB".
        if (previous == key.pcKey) scans += ElectronKeyboard::kRepeatExtraScans;
        // Each key costs its press, the longer BREAK hold when `withBreak` is set, and a gap after
        // it.
        scans += (key.withBreak ? ElectronKeyboard::kBreakHoldScans : ElectronKeyboard::kTypedScans) +
                 ElectronKeyboard::kTypedGapScans;
        previous = key.pcKey;
    }
    return scans;
}

}  // namespace kestrove
