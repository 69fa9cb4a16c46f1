#include "input/Typing.h"

#include <vector>

#include "host/KeyScript.h"
#include "input/KeyTables.h"

namespace kestrove {

namespace {

constexpr std::uint32_t kHoldPolls = 2;
constexpr std::uint32_t kReleasePolls = 2;
constexpr std::uint32_t kRepeatExtraPolls = 2;

}  // namespace

std::optional<std::uint32_t> ScheduleTyping(KeyScript& keys, std::string_view text, std::uint32_t startPoll,
                                            char* badCharacter) {
    std::vector<TypedKey> typed;
    for (char c : text) {
        const std::optional<TypedKey> key = KeyForCharacter(c);
        if (!key) {
            if (badCharacter) *badCharacter = c;
            return std::nullopt;
        }
        typed.push_back(*key);
    }

    std::uint32_t at = startPoll;
    std::optional<std::uint8_t> previous;
    for (const TypedKey& key : typed) {
        if (previous == key.pcKey) at += kRepeatExtraPolls;
        const std::uint32_t release = at + kHoldPolls;
        if (key.shift) keys.At(at, kPcLeftShift, true);
        keys.At(at, key.pcKey, true);
        keys.At(release, key.pcKey, false);
        if (key.shift) keys.At(release, kPcLeftShift, false);
        at = release + kReleasePolls;
        previous = key.pcKey;
    }
    return at - startPoll;
}

}  // namespace kestrove
