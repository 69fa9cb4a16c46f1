#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "host/HostKeyboard.h"

namespace kestrove {

// The PC set-1 scan code (extended keys + 0x80) of the key at an SDL scancode's position; 0 for
// a key the PC keyboard does not have. Scancodes name physical positions, as set-1 codes do, so
// the Electron keyboard stays where it is whatever layout the host uses. Taken as an int: a
// number outside SDL_Scancode's range is no value of that type.
std::uint8_t PcKeyForScancode(int scancode);

// Appends what an SDL event says the keyboard did: a key pressed (not the repeats of one held) or
// released, by its PC key, or each byte of the text composed; nothing for a key the PC keyboard
// does not have, or an event of another kind. Each event keeps the SDL event's timestamp.
void KeyEventsFromSdl(const SDL_Event& event, std::vector<KeyEvent>& events);

}  // namespace kestrove
