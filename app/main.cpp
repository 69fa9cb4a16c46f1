// The program: reads the command line, builds the host (SDL2, or in memory for --headless) and
// the one Emulator, and runs it.
#include <cstdio>
#include <optional>
#include <variant>

#include "app/CommandLine.h"
#include "core/Emulator.h"
#include "host/KeyScript.h"
#include "host/headless/Headless.h"
#include "host/sdl/SdlHost.h"
#include "input/HostInput.h"
#include "input/KeyTables.h"
#include "input/Typing.h"

namespace kestrove {
namespace {

constexpr char kVersion[] = "Kestrove 0.1 (an Acorn Electron emulator)";
constexpr std::uint32_t kTypingStartFrame = 100;

int Fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 2;
}

int Run(const CommandLine& line, int kinds, Platform platform, KeyScript& keys) {
    Emulator emulator(platform);
    if (const int code = emulator.StartUp(); code != 0) return code;

    // File names the user gives are host paths: the leading "/" keeps an absolute one whole.
    if (line.file) emulator.LoadMedia("/" + *line.file, kinds);
    if (line.type) ScheduleTyping(keys, *line.type, kTypingStartFrame);
    if (line.frames) keys.At(*line.frames - 1, kPcF12, true);

    emulator.Run();
    if (line.grab) emulator.display.GrabScreen(*line.grab);
    emulator.ShutDown();
    return 0;
}

int Main(int argc, const char* const* argv) {
    const auto parsed = ParseCommandLine(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
    if (const auto* error = std::get_if<std::string>(&parsed)) return Fail(*error);
    const CommandLine& line = std::get<CommandLine>(parsed);
    if (line.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (line.version) {
        std::puts(kVersion);
        return 0;
    }

    // Everything that can be refused is refused before anything starts.
    if (line.type) {
        for (const char c : *line.type)
            if (!KeyForCharacter(c))
                return Fail(std::string("kestrove: --type: the Electron keyboard has no key for '") + c + "'");
    }
    int kinds = 0;
    if (line.file) {
        const std::optional<int> inspected = Emulator::InspectMedia("/" + *line.file);
        if (!inspected) return Fail("kestrove: cannot open '" + *line.file + "' as a UEF file");
        kinds = *inspected;
    }

    if (line.headless) {
        HeadlessHost host;
        host.audio.present = false;
        return Run(line, kinds, host.platform(), host.keys);
    }
    SdlHost sdl(SdlHostOptions{line.windowed});
    Platform platform = sdl.platform();
    KeyScript keys(platform.keyboard);
    return Run(line, kinds, {platform.display, keys, platform.audio, platform.clock, platform.alert}, keys);
}

}  // namespace
}  // namespace kestrove

int main(int argc, char** argv) { return kestrove::Main(argc, argv); }
