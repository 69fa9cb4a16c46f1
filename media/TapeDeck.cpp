#include "media/TapeDeck.h"

#include "core/Machine.h"

namespace kestrove {

TapeDeck::TapeDeck(Machine& machine) : machine_(machine) {}

// Tape playing is not built yet: an inserted tape stays silent.
int TapeDeck::Insert(const std::string& name) {
    file.Open(name, "r", kUefMinorVersion, kUefMajorVersion);
    fastLoad = 0;
    return 0;
}

void TapeDeck::Eject() {
    file.Close();
    fastLoad = 0;
}

void TapeDeck::Step() {
    if (!file.IsOpen()) dataByte = 0xFF;
}

void TapeDeck::LoadNextChunk() {}

}  // namespace kestrove
