#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/Result.h"
#include "input/KeyTables.h"

namespace kestrove {

// The keys that type `text` on the Electron keyboard, with these escapes for keys that have no
// character: \n RETURN, \e ESCAPE, \b DELETE, \c COPY, \u \d \l \r the cursor keys, \\ a
// backslash, and \^X CTRL with the key of X. Fails naming the first character or escape the
// Electron keyboard cannot type.
[[nodiscard]] Result<std::vector<TypedKey>> KeysForText(std::string_view text);

// The keys that type `text` as it is (no escapes; a newline is RETURN). Nothing when the
// Electron has no key for some character; `badCharacter` then receives it.
std::optional<std::vector<TypedKey>> KeysForPlainText(std::string_view text, char* badCharacter = nullptr);

// The keyboard scans (frames) typing `typed` takes at the least, when the software reads every
// key as soon as it is down and up (see ElectronKeyboard::Type).
std::uint32_t LeastTypingScans(const std::vector<TypedKey>& typed);

}  // namespace kestrove
