// uefmaketape: makes a tape UEF from host files, each saved as the cassette filing system
// saves a file, with carrier tone between the blocks.
//
//   uefmaketape OUT.uef NAME:LOAD:EXEC:HOSTFILE ...
//   uefmaketape --time TAPE.uef
//
// LOAD and EXEC are hexadecimal (an "&" or "0x" in front is allowed). --time prints how long a
// tape (any tape UEF) plays at its real rate, in seconds. Exit status: 0 written (or timed), 1
// the UEF could not be written (or read), 2 bad arguments.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "media/CassetteFile.h"
#include "media/TapePlayer.h"
#include "media/UefFile.h"

namespace {

constexpr int kExitWriteFailed = 1;
constexpr int kExitBadArguments = 2;
constexpr char kUsage[] =
    "usage: uefmaketape OUT.uef NAME:LOAD:EXEC:HOSTFILE ...  (LOAD and EXEC in hex, e.g. "
    "PROG:FFFF0E00:FFFF8023:prog.bin)\n"
    "       uefmaketape --time TAPE.uef  (how long the tape plays, in seconds)";

std::optional<std::uint32_t> ParseHex(std::string text) {
    if (text.rfind("&", 0) == 0) text.erase(0, 1);
    else if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) text.erase(0, 2);
    if (text.empty() || text.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

int BadArgument(const std::string& message) {
    std::fprintf(stderr, "uefmaketape: %s\n", message.c_str());
    return kExitBadArguments;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--time") {
        kestrove::UefFile tape;
        if (const kestrove::Status opened = tape.OpenForReading(argv[2]); !opened) {
            std::fprintf(stderr, "uefmaketape: cannot read '%s': %s\n", argv[2], opened.reason().c_str());
            return kExitWriteFailed;
        }
        std::printf("%.1f\n", kestrove::TapePlayingSeconds(tape));
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "%s\n", kUsage);
        return kExitBadArguments;
    }
    std::vector<kestrove::CassetteFile> files;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        // The host file is everything after the third colon, so it may hold colons itself.
        const std::size_t c1 = argument.find(':');
        const std::size_t c2 = c1 == std::string::npos ? c1 : argument.find(':', c1 + 1);
        const std::size_t c3 = c2 == std::string::npos ? c2 : argument.find(':', c2 + 1);
        if (c3 == std::string::npos || c3 + 1 >= argument.size())
            return BadArgument("'" + argument + "' is not NAME:LOAD:EXEC:HOSTFILE");
        kestrove::CassetteFile file;
        file.name = argument.substr(0, c1);
        if (!kestrove::ValidCassetteName(file.name))
            return BadArgument("'" + file.name + "' is not a cassette file name (1-10 characters, no spaces)");
        const std::optional<std::uint32_t> load = ParseHex(argument.substr(c1 + 1, c2 - c1 - 1));
        const std::optional<std::uint32_t> exec = ParseHex(argument.substr(c2 + 1, c3 - c2 - 1));
        if (!load || !exec) return BadArgument("'" + argument + "': LOAD and EXEC must be hexadecimal, at most 8 digits");
        file.load = *load;
        file.exec = *exec;

        const std::string hostFile = argument.substr(c3 + 1);
        std::ifstream in(hostFile, std::ios::binary);
        if (!in) return BadArgument("cannot read '" + hostFile + "'");
        // One byte past the limit is enough to know the file is too long.
        std::istreambuf_iterator<char> it(in), end;
        while (it != end && file.bytes.size() <= kestrove::kCassetteFileMax)
            file.bytes.push_back(static_cast<std::uint8_t>(*it++));
        if (in.bad()) return BadArgument("cannot read '" + hostFile + "'");
        if (file.bytes.size() > kestrove::kCassetteFileMax)
            return BadArgument("'" + hostFile + "' is longer than a cassette file can be (16 MiB)");
        files.push_back(std::move(file));
    }

    if (const kestrove::Status written = kestrove::WriteCassetteTape(argv[1], files); !written) {
        std::fprintf(stderr, "uefmaketape: cannot write '%s': %s\n", argv[1], written.reason().c_str());
        return kExitWriteFailed;
    }
    return 0;
}
