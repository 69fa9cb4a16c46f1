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

// TokenisedBasic, and typing through a key script, are the machine rig's (MachineRig.h).

// Runs until `frames` more keyboard scans (frame ends) have happened.
void RunFrames(Emulator& emu, int frames);
// Types text on the Electron keyboard through the key script, from poll `startPoll` (the next
// frame by default): each key held 2 frames and released 2 (4 before a repeat of the same key).
// Returns the frames from now until the last release; run at least that many.
int TypeText(HeadlessHost& host, const std::string& text, std::optional<std::uint32_t> startPoll = std::nullopt);

// The text on the emulator's Electron screen (see ScreenText.h).
std::vector<std::string> ScreenLines(Emulator& emu);
std::string ScreenText(Emulator& emu);

}  // namespace kestrove::test
