#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/Result.h"
#include "input/KeyTables.h"

namespace kestrove {

class KeyScript;

// The keys that type `text` on the Electron keyboard, with these escapes for keys that have no
// character: \n RETURN, \e ESCAPE, \b DELETE, \c COPY, \u \d \l \r the cursor keys, \\ a
// backslash, and \^X CTRL with the key of X. Fails naming the first character or escape the
// Electron keyboard cannot type.
[[nodiscard]] Result<std::vector<TypedKey>> KeysForText(std::string_view text);

// Schedules the keys to be typed from poll `startPoll`: each held for 2 frames and released for
// 2 (4 before a repeat of the same key, so the keyboard sees it go up), SHIFT or CTRL held with
// it where needed. Returns the polls from `startPoll` to the last release.
std::uint32_t ScheduleTyping(KeyScript& keys, const std::vector<TypedKey>& typed, std::uint32_t startPoll);

// The same for plain text, each character as it is (no escapes; a newline is RETURN). Nothing
// (and nothing scheduled) when the Electron has no key for some character; `badCharacter` then
// receives it.
std::optional<std::uint32_t> ScheduleTyping(KeyScript& keys, std::string_view text, std::uint32_t startPoll,
                                            char* badCharacter = nullptr);

}  // namespace kestrove
