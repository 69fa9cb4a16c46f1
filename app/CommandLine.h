#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "input/ElectronKeyboard.h"
#include "input/KeyTables.h"

namespace kestrove {

// What the user asked for on the command line. With no arguments the program starts as it
// always has: full screen, the default tape, real time.
struct CommandLine {
    std::optional<std::string> file;     // a UEF to use at start, as the Load UEF dialog's Okay does
    bool headless = false;               // no window, no sound device, no pacing
    bool windowed = false;
    std::optional<std::uint32_t> frames;  // leave after this many frames
    std::optional<std::vector<TypedKey>> type;  // typed once the machine has run 100 frames
    std::optional<std::string> wav;      // what the Electron plays, as a 44.1 kHz WAV file
    bool soundReport = false;            // the sound device's figures on stderr at the end
    std::optional<std::string> grab;     // the last frame, as a PCX or PNG file, at the end of the run
    std::optional<std::string> roms;     // the directory holding the ROM images
    std::optional<std::string> record;   // a UEF that what the Electron saves to tape goes to
    std::vector<std::string> cartridges;  // for the Plus 1's slots 1 and 2, in that order (see CartridgeFiles)
    // ROM images for sideways banks (--rom BANK=FILE), in the order given.
    struct RomImage {
        int bank;
        std::string path;
    };
    std::vector<RomImage> romImages;
    std::optional<std::string> printer;  // the file the Plus 1's printer port writes to
    std::array<std::optional<std::string>, 2> discs;  // for the Plus 3's drives 0 and 1, not booted
    // Options given by their flags (app/Options.h) for this run, in the order given.
    struct RunOption {
        std::size_t option;  // index in EmulatorOptions()
        int value;
    };
    std::vector<RunOption> options;
    bool debug = false;                  // the monitor on the terminal, the machine stopped at reset
    bool help = false;
    bool version = false;

    // The value the command line gives the option whose key is `key` (the last, when given twice).
    std::optional<int> OptionValue(std::string_view key) const;
};

// The command line, or a one-line message naming the option that is wrong.
std::variant<CommandLine, std::string> ParseCommandLine(std::span<const char* const> arguments);

// The files of a --cart: one image, or UPPER+LOWER, two 16 KB ROM files. A name holding "+" is
// one file when a file of that whole name exists.
struct CartridgeFiles {
    std::string upper;
    std::optional<std::string> lower;
};
CartridgeFiles SplitCartridgeFiles(const std::string& text);

// What --help shows.
std::string Usage();

}  // namespace kestrove
