#include "input/Typing.h"

#include <cstdio>
#include <string>

#include "host/KeyScript.h"
#include "input/KeyTables.h"

namespace kestrove {

namespace {

constexpr std::uint32_t kHoldPolls = 2;
constexpr std::uint32_t kReleasePolls = 2;
constexpr std::uint32_t kRepeatExtraPolls = 2;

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
        case '\\': return KeyForCharacter('\\');
        default: return std::nullopt;
    }
}

std::string Shown(char c) {
    if (c >= 0x20 && c < 0x7F) return std::string(1, c);
    char text[8];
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
        if (i + 1 >= text.size()) return Error{"a backslash ends the text (\\\\ types one)"};
        const char name = text[++i];
        if (name == '^') {
            // CTRL with the key that types the next character unshifted.
            const std::optional<TypedKey> key = i + 1 < text.size() ? KeyForCharacter(text[i + 1]) : std::nullopt;
            if (!key || key->modifier == Modifier::kCtrl)
                return Error{"\\^ needs a key to hold CTRL with"};
            typed.push_back({key->pcKey, Modifier::kCtrl});
            ++i;
            continue;
        }
        const std::optional<TypedKey> key = EscapedKey(name);
        if (!key) return Error{"unknown escape '\\" + Shown(name) + "' (see --help)"};
        typed.push_back(*key);
    }
    return typed;
}

std::uint32_t ScheduleTyping(KeyScript& keys, const std::vector<TypedKey>& typed, std::uint32_t startPoll) {
    std::uint32_t at = startPoll;
    std::optional<std::uint8_t> previous;
    for (const TypedKey& key : typed) {
        if (previous == key.pcKey) at += kRepeatExtraPolls;
        const std::uint32_t release = at + kHoldPolls;
        const std::uint8_t modifier = key.modifier == Modifier::kShift ? kPcLeftShift
                                      : key.modifier == Modifier::kCtrl ? kPcLeftCtrl
                                                                        : 0;
        if (modifier) keys.At(at, modifier, true);
        keys.At(at, key.pcKey, true);
        keys.At(release, key.pcKey, false);
        if (modifier) keys.At(release, modifier, false);
        at = release + kReleasePolls;
        previous = key.pcKey;
    }
    return at - startPoll;
}

std::optional<std::uint32_t> ScheduleTyping(KeyScript& keys, std::string_view text, std::uint32_t startPoll,
                                            char* badCharacter) {
    std::vector<TypedKey> typed;
    for (const char c : text) {
        const std::optional<TypedKey> key = KeyForCharacter(c);
        if (!key) {
            if (badCharacter) *badCharacter = c;
            return std::nullopt;
        }
        typed.push_back(*key);
    }
    return ScheduleTyping(keys, typed, startPoll);
}

}  // namespace kestrove
