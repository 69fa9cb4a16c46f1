#pragma once

// What tests of the whole emulator share: an emulator on in-memory hosts, typing, running frames,
// and the text on its screen.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/Emulator.h"
#include "host/headless/Headless.h"
#include "tests/support/MachineRig.h"
#include "tests/support/ScreenText.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {

// A resource file with the identity, a font of empty glyphs and a 1x1 backdrop: enough to start.
void WriteMinimalGuiResources(const std::filesystem::path& file);

// Makes `directory` a place the real program can run in: roms/ linked to the shared ROMs and the
// build's data.uef (a minimal resource file when the build has none).
void PrepareProgramDirectory(const std::filesystem::path& directory);

// An emulator on in-memory hosts, in its own working directory.
struct TestEmulator {
    ScratchDirectory directory;
    HeadlessHost host;
    Emulator emu{host.platform()};

    // Links the real ROMs into roms/, writes a resource file and starts up; false on failure.
    bool Boot();
    // Only the display: writes a resource file and sets the video up, with no ROMs.
    bool StartDisplay();
};

// TokenisedBasic is the machine rig's (MachineRig.h).

// Runs until `frames` more keyboard scans (frame ends) have happened.
void RunFrames(Emulator& emu, int frames);
// Types text on the Electron keyboard through Emulator::Type (before the OS has started, from
// when it has): each key held 2 frames and released 2 (4 before a repeat of the same key), each
// longer while the software does not read it. Returns the frames typing takes at the least.
int TypeText(Emulator& emu, const std::string& text);

// The text on the emulator's Electron screen (see ScreenText.h).
std::vector<std::string> ScreenLines(Emulator& emu);
std::string ScreenText(Emulator& emu);

}  // namespace kestrove::test
