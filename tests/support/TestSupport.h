#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/Emulator.h"
#include "host/headless/Headless.h"

namespace kestrove::test {

// ../shared beside the checkout: the real ROMs and the CPU test programs.
std::filesystem::path SharedDir();
std::filesystem::path BuildDir();
bool HaveRoms();

#define KESTROVE_REQUIRE_ROMS() \
    if (!::kestrove::test::HaveRoms()) GTEST_SKIP() << "needs the Electron ROMs in " << ::kestrove::test::SharedDir() / "roms"

// A fresh working directory for one test; the process works inside it until it is removed.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// A resource file with the identity, a font of empty glyphs and a 1x1 backdrop: enough to start.
void WriteMinimalGuiResources(const std::filesystem::path& file);

// Makes `directory` a place the real program can run in: roms/ linked to the shared ROMs and the
// build's data.uef (a minimal resource file when the build has none).
void PrepareProgramDirectory(const std::filesystem::path& directory);

// An option the table may gain: the machine's configuration, a choice among four named values on
// the Machine page, with a flag of its own.
Option MachineConfigurationOption();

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

// A PCX file as the screen grab writes it.
struct PcxImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width x height palette indices
    Palette palette{};
    std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
// Nothing when the file is missing or malformed.
std::optional<PcxImage> ReadPcx(const std::filesystem::path& file);

// A picture as colours.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    const Rgb& At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
// A PNG file, read with libpng; nothing when the file is missing or not a PNG.
std::optional<RgbImage> ReadPng(const std::filesystem::path& file);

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
