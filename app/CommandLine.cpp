#include "app/CommandLine.h"

#include <charconv>
#include <string_view>

namespace kestrove {

const char kUsage[] =
    "usage: kestrove [options] [FILE]\n"
    "  FILE             a UEF file to use at start, as the Load UEF dialog's Okay does with it:\n"
    "                   inserted as the tape, loaded as the disc and/or the snapshot, by the\n"
    "                   chunk classes it holds; a relative or absolute host path\n"
    "  --headless       no window, no sound device, no pacing: run as fast as the host allows\n"
    "  --windowed       a window (the screen mode scaled by a whole number to fit the desktop)\n"
    "                   instead of full screen\n"
    "  --frames N       leave after N emulated frames, as F12 does (exit code 0)\n"
    "  --type TEXT      once the machine has run 100 frames, type TEXT on the Electron keyboard:\n"
    "                   each character pressed for 2 frames and released for 2 (4 before a repeat\n"
    "                   of the same key), SHIFT held where the Electron keyboard needs it,\n"
    "                   \"\\n\" (backslash n) for RETURN\n"
    "  --grab FILE      at the end of the run write the last frame as a PCX file to FILE (the\n"
    "                   quick grab's format)\n"
    "  --timing T       the machine's timing for this run: described (the default: each\n"
    "                   instruction charged as a fixed pattern of cycles) or hardware (every bus\n"
    "                   cycle at the chip's own tick, RAM reached in 1 MHz slots beside the\n"
    "                   display, the interrupts on a real Electron's lines); the Options menu\n"
    "                   sets it from the next super-hard reset and keeps it\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "Keys: F1 opens the menu, Page Up is BREAK, F12 quits.\n";

namespace {

// "\n" in the text typed is RETURN.
std::string ExpandReturns(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::variant<CommandLine, std::string> ParseCommandLine(std::span<const char* const> arguments) {
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= arguments.size()) return std::nullopt;
            return std::string_view(arguments[++i]);
        };

        if (argument == "--help" || argument == "-h") {
            line.help = true;
        } else if (argument == "--version") {
            line.version = true;
        } else if (argument == "--headless") {
            line.headless = true;
        } else if (argument == "--windowed") {
            line.windowed = true;
        } else if (argument == "--frames") {
            const auto text = value();
            if (!text) return "kestrove: --frames needs a number of frames";
            std::uint32_t frames = 0;
            const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), frames);
            if (error != std::errc() || end != text->data() + text->size() || frames == 0)
                return "kestrove: --frames needs a whole number above 0, not '" + std::string(*text) + "'";
            line.frames = frames;
        } else if (argument == "--type") {
            const auto text = value();
            if (!text) return "kestrove: --type needs the text to type";
            line.type = ExpandReturns(*text);
        } else if (argument == "--grab") {
            const auto text = value();
            if (!text || text->empty()) return "kestrove: --grab needs a file name";
            line.grab = std::string(*text);
        } else if (argument == "--timing") {
            const auto text = value();
            if (text == "described") line.timing = TimingModel::kDescribed;
            else if (text == "hardware") line.timing = TimingModel::kHardware;
            else return "kestrove: --timing needs described or hardware" + (text ? ", not '" + std::string(*text) + "'" : std::string());
        } else if (argument.size() > 1 && argument[0] == '-') {
            return "kestrove: unknown option '" + std::string(argument) + "' (see --help)";
        } else if (line.file) {
            return "kestrove: only one FILE may be given ('" + std::string(argument) + "')";
        } else {
            line.file = std::string(argument);
        }
    }
    return line;
}

}  // namespace kestrove
