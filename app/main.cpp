// The program: reads the command line, builds the host (SDL2, or in memory for --headless) and
// the one Emulator, and runs it.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>
#include <variant>

#include "app/CommandLine.h"
#include "app/StartSoftware.h"
#include "app/Emulator.h"
#include "app/EmulatorDebugTarget.h"
#include "debug/Monitor.h"
#include "host/headless/Headless.h"
#include "host/sdl/SdlHost.h"
#include "media/DiscImage.h"
#include "media/UefFile.h"

namespace kestrove {
namespace {

constexpr char kVersion[] = "Kestrove 0.1 (an Acorn Electron emulator)";

// A disc image file by its name (a UEF holding a disc is loaded as UEF files are).
bool IsDiscImageName(const std::string& path) {
    const std::optional<DiscFormat> format = DiscFormatForName(path);
    return format && *format != DiscFormat::kUef;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 2;
}

int Run(const CommandLine& line, int kinds, Platform platform) {
    Emulator emulator(platform);
    // Scripts and tests run with the built-in settings; a user's session keeps its own.
    if (!line.headless) emulator.UseSettingsFile(SettingsFile::DefaultPath());
    if (line.roms) emulator.romDirectory = *line.roms;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) emulator.programDirectory = program.parent_path().string();
    // The options' flags count for this run only: the kept choices stay as they are.
    for (const CommandLine::RunOption& option : line.options) emulator.UseOptionForRun(option.option, option.value);
    if (const int code = emulator.StartUp(); code != 0) return code;

    if (line.file) {
        // A disc boots and a tape starts its first program, once the OS has started; a file
        // that holds more (a snapshot with its tape) is loaded. The file was inspected before
        // start-up; what it holds may still fail to load.
        const bool disc = IsDiscImageName(*line.file) || kinds == kUefClassDisc;
        if (disc || kinds == kUefClassTape) {
            const char* what = disc ? "boot" : "start";
            const Result<std::string> started = disc ? BootDisc(emulator, *line.file) : StartTape(emulator, *line.file);
            if (started) {
                emulator.ShowMessageLine(*started);
            } else {
                std::fprintf(stderr, "kestrove: cannot %s '%s': %s\n", what, line.file->c_str(), started.reason().c_str());
                emulator.ShowMessageLine("Cannot " + std::string(what) + " " + *line.file + ": " + started.reason());
            }
        } else if (const Status loaded = emulator.LoadMedia(*line.file, kinds); !loaded) {
            std::fprintf(stderr, "kestrove: cannot open '%s': %s\n", line.file->c_str(), loaded.reason().c_str());
        }
    }
    for (int drive = 0; drive < 2; ++drive) {
        const std::optional<std::string>& disc = line.discs[static_cast<std::size_t>(drive)];
        if (!disc) continue;
        if (const Status inserted = emulator.InsertDisc(drive, *disc); !inserted)
            std::fprintf(stderr, "kestrove: cannot put '%s' in drive %d: %s\n", disc->c_str(), drive,
                         inserted.reason().c_str());
    }
    if (line.record) emulator.tape.recorder().Start(*line.record);
    if (line.wav) {
        if (const Status started = emulator.RecordSound(*line.wav); !started)
        {
            std::fprintf(stderr, "kestrove: cannot record sound to '%s': %s\n", line.wav->c_str(), started.reason().c_str());
            emulator.ShutDown();
            return 1;
        }
    }
    for (std::size_t i = 0; i < line.cartridges.size(); ++i)
        if (const Status inserted = emulator.InsertCartridge(static_cast<int>(i) + 1, line.cartridges[i]); !inserted)
            std::fprintf(stderr, "kestrove: cannot use the cartridge '%s': %s\n", line.cartridges[i].c_str(),
                         inserted.reason().c_str());
    if (line.printer) {
        emulator.EnsurePlus1();
        if (const Status opened = emulator.plus1->printer().Open(*line.printer); !opened)
            std::fprintf(stderr, "kestrove: cannot print to '%s': %s\n", line.printer->c_str(), opened.reason().c_str());
    }
    if (line.type) emulator.Type(*line.type);
    if (line.frames) emulator.SetFrameLimit(*line.frames);

    if (line.debug) {
        // The monitor drives the machine until the user quits or its input ends, which ends the run.
        EmulatorDebugTarget target(emulator);
        Monitor monitor(target, std::cin, std::cout);
        (void)monitor.Session();
    }
    emulator.Run();
    if (line.soundReport) std::fprintf(stderr, "kestrove: sound: %s\n", emulator.sound.Report().c_str());
    int code = 0;
    if (line.grab) {
        if (const Status grabbed = emulator.GrabScreen(*line.grab); !grabbed) {
            std::fprintf(stderr, "kestrove: cannot write the grab to '%s': %s\n", line.grab->c_str(),
                         grabbed.reason().c_str());
            code = 1;
        }
    }
    emulator.ShutDown();
    return code;
}

int Main(int argc, const char* const* argv) {
    const auto parsed = ParseCommandLine(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
    if (const auto* error = std::get_if<std::string>(&parsed)) return Fail(*error);
    const CommandLine& line = std::get<CommandLine>(parsed);
    if (line.help) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    if (line.version) {
        std::puts(kVersion);
        return 0;
    }

    // Everything that can be refused is refused before anything starts.
    if (line.roms) {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(*line.roms, error);
        if (error || !std::filesystem::is_directory(status))
            return Fail("kestrove: --roms '" + *line.roms + "': " + (error ? error.message() : "not a directory"));
    }
    int kinds = 0;
    if (line.file && !IsDiscImageName(*line.file)) {
        const Result<int> inspected = InspectUefFile(*line.file);
        if (!inspected) return Fail("kestrove: cannot open '" + *line.file + "': " + inspected.reason());
        kinds = *inspected;
    }

    if (line.headless) {
        HeadlessHost host;
        host.audio.present = false;
        return Run(line, kinds, host.platform());
    }
    SdlHost sdl(SdlHostOptions{line.windowed});
    Platform platform = sdl.platform();
    return Run(line, kinds, platform);
}

}  // namespace
}  // namespace kestrove

int main(int argc, char** argv) { return kestrove::Main(argc, argv); }
