#pragma once

#include <cstdint>
#include <string>

#include "media/UefFile.h"

namespace kestrove {

class Machine;

// Plays a UEF tape into the ULA's cassette interface a byte at a time: data blocks deliver one
// byte per step into &FE04, carrier tones raise the high-tone interrupt, gaps are silence.
// The scanline clock steps it every 256 lines.
class TapeDeck {
public:
    explicit TapeDeck(Machine& machine);

    // Opens a tape (a missing or unreadable file leaves the deck empty). Always 0.
    int Insert(const std::string& name);
    void Eject();
    void Step();
    void LoadNextChunk();

    std::uint8_t motorOn = 0;    // &FE07 bit 6
    std::uint8_t fastLoad = 0;   // a data block reached during play is current
    std::uint8_t dataByte = 0;   // what &FE04 reads
    std::uint8_t chunkKind = 0;  // low byte of the current tape chunk's id
    std::uint32_t stepCount = 0;
    std::uint32_t stepLimit = 0;
    UefFile file;

private:
    Machine& machine_;
};

}  // namespace kestrove
