#pragma once

#include <cstdint>
#include <string>

#include "core/Result.h"

namespace kestrove {

class Emulator;
class KeyScript;

// SHIFT is held this many keyboard scans after the BREAK, long enough for the filing system
// ROMs to see it as they start.
inline constexpr std::uint32_t kBootShiftPolls = 50;

// Puts a disc image into drive 0 and boots it as the Electron boots a disc: SHIFT held down
// through a BREAK. The Plus 3 is added for the run when the configuration has none. ADFS, in the
// higher bank, takes the BREAK first and boots an ADFS disc; a DFS disc also has D held, the
// key that asks for the DFS over ADFS. Call after start-up; the key script must be the one the
// emulator's keyboard reads.
[[nodiscard]] Status BootFromDisc(Emulator& emulator, KeyScript& keys, const std::string& path);

}  // namespace kestrove
