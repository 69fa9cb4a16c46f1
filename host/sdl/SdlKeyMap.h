#pragma once

#include <SDL.h>

#include <cstdint>
#include <span>

#include "host/HostKeyboard.h"

namespace kestrove {

// The PC set-1 scan code (extended keys + 0x80) of the key at an SDL scancode's position; 0 for
// a key the PC keyboard does not have. Scancodes name physical positions, as set-1 codes do, so
// the Electron keyboard stays where it is whatever layout the host uses.
std::uint8_t PcKeyForScancode(SDL_Scancode scancode);

// Rebuilds all 256 key-state bytes from SDL's keyboard state array (one byte per scancode,
// non-zero when down).
void KeyStateFromSdl(std::span<const Uint8> sdlState, KeyState& keys);

}  // namespace kestrove
