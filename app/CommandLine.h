#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/Machine.h"
#include "input/ElectronKeyboard.h"

namespace kestrove {

// What the user asked for on the command line. With no arguments the program starts as it
// always has: full screen, the default tape, real time.
struct CommandLine {
    std::optional<std::string> file;     // a UEF to use at start, as the Load UEF dialog's Okay does
    bool headless = false;               // no window, no sound device, no pacing
    bool windowed = false;
    std::optional<std::uint32_t> frames;  // leave after this many frames
    std::optional<std::vector<TypedKey>> type;  // typed once the machine has run 100 frames
    std::optional<std::string> grab;     // the last frame, as a PCX or PNG file, at the end of the run
    std::optional<std::string> roms;     // the directory holding the ROM images
    std::optional<std::string> record;   // a UEF that what the Electron saves to tape goes to
    std::optional<bool> fastTape;        // --tape-speed: fast (true) or real (false)
    std::optional<TimingModel> timing;   // the machine's timing for this run
    std::optional<KeyMap> keyMap;        // how the PC keyboard presses the Electron's keys
    bool mute = false;                   // no sound this run
    bool debug = false;                  // the monitor on the terminal, the machine stopped at reset
    bool help = false;
    bool version = false;
};

// The command line, or a one-line message naming the option that is wrong.
std::variant<CommandLine, std::string> ParseCommandLine(std::span<const char* const> arguments);

extern const char kUsage[];

}  // namespace kestrove
