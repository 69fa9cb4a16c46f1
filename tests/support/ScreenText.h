#pragma once

// The text on the Electron's screen, read straight from screen memory.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Machine.h"
#include "video/Display.h"

namespace kestrove::test {

// The characters on the Electron screen, read from screen memory in the current mode by
// matching each character cell against the font in the OS ROM. Unknown cells read as '?'.
std::vector<std::string> ScreenLines(const Machine& machine, const Display& display);
std::string ScreenText(const Machine& machine, const Display& display);

// The character whose 8x8 glyph in `font` (96 characters from the space on, 8 bytes each, as at
// the start of the OS ROM) is `shape` or its inverse; '?' when none is.
char MatchCharacter(const std::array<std::uint8_t, 8>& shape, const std::uint8_t* font);

// A line holding exactly `text`, apart from indentation and the flashing cursor after it.
bool HasLine(const std::vector<std::string>& lines, const std::string& text);
// The lines for a failure message, each marked at its start.
std::string Joined(const std::vector<std::string>& lines);

}  // namespace kestrove::test
