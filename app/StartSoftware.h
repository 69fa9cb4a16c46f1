#pragma once

#include <string>

#include "core/Result.h"

namespace kestrove {

class Emulator;

// Puts a disc image into drive 0 and boots it as SHIFT+BREAK boots a disc on a Plus 3 (which is
// added for the run when the configuration has none), once the OS has started: ADFS boots an
// ADFS disc (.adf .adm .adl, or one in a UEF file), the DFS a DFS disc (.ssd .dsd), with D held
// too, the key that makes ADFS leave the boot to the DFS. SHIFT (and D) stay down until the
// filing systems have read them. Without the DFS ROM a DFS disc is inserted but not booted, and
// the failure says so. Returns the message line's text: "Disc: SHIFT+BREAK".
[[nodiscard]] Result<std::string> BootDisc(Emulator& emulator, const std::string& path);

// Puts a tape (UEF or CSW) into the deck and starts its first program: *TAPE first while a disc
// filing system is active, then CHAIN "" when the first file is a BASIC program (BASIC's SAVE
// gives it the execution address &..8023) or *RUN when it is machine code. Returns the message
// line's text: "Tape: *TAPE, CHAIN """ and the like.
[[nodiscard]] Result<std::string> StartTape(Emulator& emulator, const std::string& path);

}  // namespace kestrove
