/*
 * Turns the program's arguments into a CommandLine record, or into a one-line message about the
 * first argument that is wrong, and builds the --help text. ParseCommandLine reads the arguments
 * once, left to right. A flag that takes a value consumes the next argument through one shared
 * lambda. Flags found in EmulatorOptions() are stored as index and value pairs, which OptionValue
 * later looks up by key. The one argument not starting with '-' becomes FILE. SplitCartridgeFiles
 * separates an UPPER+LOWER cartridge argument when it is needed.
 */
#include "app/CommandLine.h"

#include <charconv>
#include <filesystem>
#include <system_error>
#include <string_view>

#include "app/Options.h"
#include "input/Typing.h"

namespace kestrove {

namespace {

// The flags that are not options, before and after the options' own.
constexpr char kUsageHead[] =
    "usage: kestrove [options] [FILE]\n"
    "  FILE             the software to run, as its owner would start it (the Load UEF dialog's\n"
    "                   Okay does the same): a disc image (.ssd .dsd .adf .adm .adl, or a UEF\n"
    "                   holding only a disc) goes into drive 0 and boots with SHIFT+BREAK once the\n"
    "                   OS has started (a DFS disc needs dfs.rom, else it is only inserted and a\n"
    "                   message says why); a tape (.uef, .csw) starts its first program: *TAPE\n"
    "                   while a disc filing system is in use, then CHAIN \"\" for a BASIC program or\n"
    "                   *RUN for machine code; a snapshot is restored; a UEF holding a tape and a\n"
    "                   disc inserts both and boots the disc; a ROM image (.rom .bin, 16 KB or\n"
    "                   less) goes into the first free sideways bank from 15 down and the machine\n"
    "                   restarts. With --insert-only (or Start software when loading off) discs\n"
    "                   and tapes are only inserted. A relative or absolute host path\n"
    "  --headless       no window, no sound device, no pacing: run as fast as the host allows\n"
    "  --windowed       a window (the screen mode scaled by a whole number to fit the desktop)\n"
    "                   instead of full screen\n"
    "  --frames N       leave after N emulated frames, as F12 does (exit code 0)\n"
    "  --type TEXT      once the machine has run 100 frames, type TEXT on the Electron keyboard:\n"
    "                   each key held for 2 frames and until the Electron has read it, then\n"
    "                   released for 2 (4 before a repeat of the same key) and until it has read\n"
    "                   that too, so no key is lost while a program keeps interrupts off; keys\n"
    "                   pressed meanwhile wait their turn. SHIFT or CTRL held where needed\n"
    "                   (^ ~ | \\ ` { } _ [ ] are SHIFT or CTRL with a cursor key or COPY).\n"
    "                   Escapes: \\n RETURN, \\e ESCAPE, \\b DELETE, \\c COPY, \\u \\d \\l \\r the\n"
    "                   cursor keys, \\\\ a backslash, \\^X CTRL with the key of X\n"
    "  --wav FILE       record what the Electron plays to FILE (WAV, 44.1 kHz, 16-bit mono),\n"
    "                   written when the program ends; headless too\n"
    "  --sound-report   at the end of the run say on stderr what the sound device did: its rate,\n"
    "                   the emulated time played and the samples it took, the rate control's\n"
    "                   range, the underruns while playing, how far the sound is behind the picture\n"
    "  --grab FILE      at the end of the run write the Electron's screen as it stands as a PCX\n"
    "                   file to FILE (the quick grab's format), or as a PNG file when FILE ends\n"
    "                   in .png\n"
    "  --roms DIR       the directory holding os.rom and basic.rom (and plus1.rom, adfs.rom and\n"
    "                   dfs.rom, if you have them); by default roms/ in the first of: the current\n"
    "                   directory, the program's directory, $XDG_DATA_HOME/kestrove\n"
    "                   (~/.local/share/kestrove), the install prefix's share/kestrove\n"
    "  --record FILE    record what the Electron saves to tape (SAVE, *SAVE) to FILE, a tape UEF\n"
    "                   written whole each time the cassette motor stops (replacing FILE)\n"
    "  --cart FILE      a cartridge for the Plus 1 (16 or 32 KB; given twice, the second goes in\n"
    "                   slot 2); the configuration gains a Plus 1 when it has none. UPPER+LOWER:\n"
    "                   a cartridge of two 16 KB ROM files, the upper ROM's first\n"
    "  --rom BANK=FILE  a sideways ROM image (16 KB or less, with a ROM header) in a ROM socket of\n"
    "                   bank BANK (0-7 or 12-15; the keyboard and BASIC have 8-11), for this run;\n"
    "                   may be given for several banks. A bank a device holds (the Plus 1's ROM\n"
    "                   12, a cartridge's 0-3, ADFS 4, the DFS's RAM 3) is refused; into a\n"
    "                   sideways RAM bank (--sideways-ram) the image is loaded into the RAM\n"
    "  --printer FILE   what the Electron prints on the Plus 1's printer port is added to FILE\n"
    "  --disc0 FILE     a disc image for the Plus 3's drive 0, inserted without booting; the\n"
    "                   configuration gains a Plus 3 when it has none\n"
    "  --disc1 FILE     the same for drive 1\n";
// Ends with a colon and a line break because Usage appends SettingsFileHelp() directly after it,
// so the settings list continues this sentence.
constexpr char kUsageTail[] =
    "  --debug          start the monitor on the terminal: the machine stops at the reset vector\n"
    "                   and commands are read from standard input, one a line (h lists them);\n"
    "                   in the window F11 stops the machine and hands control back to it\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "Keys: F1 opens the menu (Escape or F1 again leaves it), Page Up is BREAK, Pause stops and\n"
    "starts the Electron, Alt+Return switches between full screen and a window, F9 held runs\n"
    "the Electron as fast as the PC allows, F12 quits.\n"
    "The menus' choices are kept in $XDG_CONFIG_HOME/kestrove/kestrove.cfg (~/.config/kestrove/)\n"
    "except with --headless, one \"name = value\" line each:\n";

// The index of the option whose flag is `argument`; the table's size for none.
std::size_t FlagOption(std::string_view argument) {
    // A linear search over the option table; the table's size is the "not found" result that
    // ParseCommandLine compares against.
    const std::span<const EmulatorOption> rows = EmulatorOptions();
    // An option without a flag has an empty name, and the emptiness check stops an empty argument
    // ("") from matching it.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].option.flag.name.empty() && rows[i].option.flag.name == argument) return i;
    return rows.size();
}

}  // namespace

// Splits at the first '+' only, so "a+b+c" gives upper "a" and lower "b+c". "a.rom+b.rom" gives
// "a.rom" and "b.rom". A '+' at the start or the end, or no '+' at all, keeps the text as one
// file.
CartridgeFiles SplitCartridgeFiles(const std::string& text) {
    const std::size_t plus = text.find('+');
    std::error_code error;
    // exists takes an error_code and so does not throw; when it fails it returns false and the
    // text is split.
    if (plus == std::string::npos || plus == 0 || plus + 1 == text.size() || std::filesystem::exists(text, error))
        return {text, std::nullopt};
    return {text.substr(0, plus), text.substr(plus + 1)};
}

// Head, then each option's flag help, then the tail, then the settings file's lines.
std::string Usage() { return kUsageHead + OptionFlagsHelp() + kUsageTail + SettingsFileHelp(); }

// Every given entry is scanned, and a later one overwrites an earlier one, so a flag given twice
// yields the last value.
std::optional<int> CommandLine::OptionValue(std::string_view key) const {
    std::optional<int> value;
    const std::size_t wanted = OptionIndex(key);
    for (const RunOption& given : options)
        if (given.option == wanted) value = given.value;
    return value;
}

// Index 0 is parsed like every other argument, so the span must start after the program's own
// name, or that name would become FILE.
std::variant<CommandLine, std::string> ParseCommandLine(std::span<const char* const> arguments) {
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // Advances i so that the consumed value is not parsed again as a flag. At the end of the
        // arguments it returns nothing and leaves i alone. The next argument is taken even if it
        // starts with '-': "--wav --headless" records to a file named "--headless".
        auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= arguments.size()) return std::nullopt;
            return std::string_view(arguments[++i]);
        };

        // These fixed flags are tested before the option table, so a table entry with one of these
        // names would never be reached.
        if (argument == "--help" || argument == "-h") {
            line.help = true;
        } else if (argument == "--version") {
            line.version = true;
        } else if (argument == "--headless") {
            line.headless = true;
        } else if (argument == "--windowed") {
            line.windowed = true;
        } else if (const std::size_t option = FlagOption(argument); option < EmulatorOptions().size()) {
            const Option& o = EmulatorOptions()[option].option;
            // A flag without an argument stores the fixed value its table row gives.
            if (o.flag.argument.empty()) {
                line.options.push_back({option, o.flag.value});
                continue;
            }
            const auto text = value();
            // A missing value and a value FlagValue rejects both produce the message. The rejected
            // text is quoted only when there was one.
            const std::optional<int> given = text ? FlagValue(o, *text) : std::nullopt;
            if (!given) {
                return "kestrove: " + std::string(o.flag.name) + " needs " + FlagWords(o) +
                       (text ? ", not '" + std::string(*text) + "'" : std::string());
            }
            // Repeats are appended, not replaced; OptionValue resolves them to the last one.
            line.options.push_back({option, *given});
        } else if (argument == "--debug") {
            line.debug = true;
        } else if (argument == "--frames") {
            const auto text = value();
            if (!text) return "kestrove: --frames needs a number of frames";
            std::uint32_t frames = 0;
            // The whole text must be digits: "50x" stops before 'x' and fails the end check. A
            // sign is refused. A value above the uint32_t range gives result_out_of_range. "0" is
            // refused separately.
            const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), frames);
            if (error != std::errc() || end != text->data() + text->size() || frames == 0)
                return "kestrove: --frames needs a whole number above 0, not '" + std::string(*text) + "'";
            line.frames = frames;
        } else if (argument == "--type") {
            const auto text = value();
            if (!text) return "kestrove: --type needs the text to type";
            // KeysForText handles the escapes listed in the usage text; its failure reason is
            // passed on as it stands. A second --type replaces the first.
            Result<std::vector<TypedKey>> keys = KeysForText(*text);
            if (!keys) return "kestrove: --type: " + keys.reason();
            line.type = std::move(keys.value());
        } else if (argument == "--wav") {
            const auto text = value();
            // An empty file name is refused. Giving the flag again overwrites the earlier name, as
            // with --grab, --roms, --record and --printer.
            if (!text || text->empty()) return "kestrove: --wav needs a file name";
            line.wav = std::string(*text);
        } else if (argument == "--sound-report") {
            line.soundReport = true;
        } else if (argument == "--grab") {
            const auto text = value();
            if (!text || text->empty()) return "kestrove: --grab needs a file name";
            line.grab = std::string(*text);
        } else if (argument == "--roms") {
            const auto text = value();
            if (!text || text->empty()) return "kestrove: --roms needs a directory";
            line.roms = std::string(*text);
        } else if (argument == "--record") {
            const auto text = value();
            if (!text || text->empty()) return "kestrove: --record needs a file name";
            line.record = std::string(*text);
        } else if (argument == "--cart") {
            const auto text = value();
            if (!text || text->empty()) return "kestrove: --cart needs a cartridge image";
            // Checked before adding, so only a third --cart is refused. The text is stored as
            // given, with any UPPER+LOWER form still joined.
            if (line.cartridges.size() == 2) return "kestrove: --cart may be given twice, for the Plus 1's two slots";
            line.cartridges.emplace_back(*text);
        } else if (argument == "--rom") {
            const auto text = value();
            // The first '=' separates the parts, so the path may itself contain '='.
            // "12=hello.rom" gives bank 12 and path "hello.rom".
            const std::size_t equals = text ? text->find('=') : std::string_view::npos;
            // "3=" (nothing after the '=') is refused here. "=x.rom" passes this check but fails
            // below, because an empty number does not parse.
            if (!text || equals == std::string_view::npos || equals + 1 == text->size())
                return "kestrove: --rom needs BANK=FILE (a bank 0-15 and a ROM image)";
            const std::string_view number = text->substr(0, equals);
            int bank = -1;
            const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), bank);
            // from_chars accepts a '-' for int, so "-1=x.rom" parses and is then refused by the
            // range check.
            if (error != std::errc() || end != number.data() + number.size() || bank < 0 || bank > 15)
                return "kestrove: --rom " + std::string(*text) + ": the bank is a number from 0 to 15";
            // Only the fixed banks 8-11 are refused here. Banks held by expansions depend on the
            // configuration and are not checked at this point.
            if (bank >= 8 && bank <= 11)
                return "kestrove: --rom " + std::string(*text) + ": bank " + std::to_string(bank) +
                       " is the keyboard's or BASIC's (8-11)";
            // Each bank may appear at most once in romImages.
            for (const CommandLine::RomImage& given : line.romImages)
                if (given.bank == bank) return "kestrove: --rom gives bank " + std::to_string(bank) + " twice";
            line.romImages.push_back({bank, std::string(text->substr(equals + 1))});
        } else if (argument == "--printer") {
            const auto text = value();
            if (!text || text->empty()) return "kestrove: --printer needs a file name";
            line.printer = std::string(*text);
        } else if (argument == "--disc0" || argument == "--disc1") {
            const auto text = value();
            if (!text || text->empty()) return "kestrove: " + std::string(argument) + " needs a disc image";
            // --disc0 fills slot 0 and --disc1 slot 1; repeating a flag overwrites its slot.
            line.discs[argument == "--disc0" ? 0 : 1] = std::string(*text);
        } else if (argument.size() > 1 && argument[0] == '-') {
            return "kestrove: unknown option '" + std::string(argument) + "' (see --help)";
        } else if (line.file) {
            return "kestrove: only one FILE may be given ('" + std::string(argument) + "')";
        } else {
            line.file = std::string(argument);
        }
    }
    // --help and --version do not stop parsing, so a bad argument after them still returns an
    // error.
    return line;
}

}  // namespace kestrove
