#pragma once

#include <string>

#include "core/Result.h"

namespace kestrove {

class Emulator;

// Starts the software on a disc or a tape as its owner would. Each answers what the message
// line says of it ("Disc: SHIFT+BREAK"), or why it could not.
//
// BootDisc puts the disc into drive 0 and boots it; StartTape puts the tape in the deck and
// starts its first program. Call after start-up, between frames.
[[nodiscard]] Result<std::string> BootDisc(Emulator& emulator, const std::string& path);
[[nodiscard]] Result<std::string> StartTape(Emulator& emulator, const std::string& path);

}  // namespace kestrove
