#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrove {

class KeyScript;

// Schedules `text` to be typed on the Electron keyboard from poll `startPoll`: each key held for
// 2 frames and released for 2 (4 before a repeat of the same key, so the keyboard sees it go up),
// SHIFT held with it where the Electron's legend needs it. Returns the polls from `startPoll` to
// the last release, or nothing (and schedules nothing) when the Electron has no key for some
// character; `badCharacter` then receives it.
std::optional<std::uint32_t> ScheduleTyping(KeyScript& keys, std::string_view text, std::uint32_t startPoll,
                                            char* badCharacter = nullptr);

}  // namespace kestrove
