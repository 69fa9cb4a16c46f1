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

// A BASIC program as BASIC stores it (PAGE to TOP): typed into a freshly booted machine, which
// tokenises it, and copied out of RAM. `lines` are typed as they are, "\n" ending each line.
std::vector<std::uint8_t> TokenisedBasic(const std::string& lines);

// Runs until `frames` more keyboard scans (frame ends) have happened.
void RunFrames(Emulator& emu, int frames);
// Types text on the Electron keyboard through the key script, from poll `startPoll` (the next
// frame by default): each key held 2 frames and released 2 (4 before a repeat of the same key).
// Returns the frames from now until the last release; run at least that many.
int TypeText(HeadlessHost& host, const std::string& text, std::optional<std::uint32_t> startPoll = std::nullopt);

// The characters on the Electron screen, read from screen memory in the current mode by
// matching each character cell against the font in the OS ROM. Unknown cells read as '?'.
std::vector<std::string> ScreenLines(Emulator& emu);
std::string ScreenText(Emulator& emu);

// The character whose 8x8 glyph in `font` (96 characters from the space on, 8 bytes each, as at
// the start of the OS ROM) is `shape` or its inverse; '?' when none is.
char MatchCharacter(const std::array<std::uint8_t, 8>& shape, const std::uint8_t* font);

// A line holding exactly `text`, apart from indentation and the flashing cursor after it.
bool HasLine(const std::vector<std::string>& lines, const std::string& text);
// The lines for a failure message, each marked at its start.
std::string Joined(const std::vector<std::string>& lines);

}  // namespace kestrove::test
