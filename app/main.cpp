// The program: reads the command line, builds the host (SDL2, or in memory for --headless) and
// the one Emulator, and runs it.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>
#include <variant>

#include "app/CommandLine.h"
#include "app/Emulator.h"
#include "app/EmulatorDebugTarget.h"
#include "debug/Monitor.h"
#include "host/headless/Headless.h"
#include "host/sdl/SdlGameControllers.h"
#include "host/sdl/SdlHost.h"
#include "media/DiscImage.h"
#include "media/UefFile.h"
#include "expansion/Cartridge.h"
#include "expansion/RomSockets.h"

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

// Why a file given for the run cannot be used, checked before anything starts: a ROM image's
// size and header, a disc image's contents, a UEF's chunks, a cartridge's size.
Status CheckFile(const std::string& path) {
    if (IsRomImageName(path)) {
        if (const Result<SidewaysRomImage> image = ReadSidewaysRom(path); !image) return image.error();
        return Ok();
    }
    if (IsDiscImageName(path)) {
        if (const Result<DiscImage> disc = DiscImage::Open(path); !disc) return disc.error();
        return Ok();
    }
    if (const Result<int> inspected = InspectUefFile(path); !inspected) return inspected.error();
    return Ok();
}

// The reason names the file when it does not already.
std::string Refusal(const std::string& what, const std::string& path, const std::string& where, const std::string& reason) {
    const bool named = reason.rfind(path + ": ", 0) == 0;
    return "kestrove: " + what + " '" + path + "'" + where + ": " + (named ? reason.substr(path.size() + 2) : reason);
}

int Run(const CommandLine& line, Platform platform) {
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

    // What only the machine as configured can refuse (a bank a device holds) ends the run before
    // its first frame, as the checks before start-up do.
    auto refuse = [&emulator](const std::string& message) {
        std::fprintf(stderr, "%s\n", message.c_str());
        emulator.ShutDown();
        return 2;
    };
    // The slots and the sockets first: each switches the machine off and on, which a disc's boot
    // must come after; a socket is refused a bank a cartridge holds.
    for (std::size_t i = 0; i < line.cartridges.size(); ++i) {
        const int slot = static_cast<int>(i) + 1;
        const CartridgeFiles files = SplitCartridgeFiles(line.cartridges[i]);
        const Status inserted = files.lower ? emulator.InsertCartridgePair(slot, files.upper, *files.lower)
                                            : emulator.InsertCartridge(slot, files.upper);
        if (!inserted) return refuse(Refusal("cannot use the cartridge", line.cartridges[i], "", inserted.reason()));
    }
    for (const CommandLine::RomImage& rom : line.romImages) {
        const Result<SidewaysRomImage> image = ReadSidewaysRom(rom.path);
        const Status placed = image ? emulator.InsertRom(rom.bank, *image, rom.path, false) : Status(image.error());
        if (!placed) return refuse(Refusal("cannot put", rom.path, " in bank " + std::to_string(rom.bank), placed.reason()));
    }
    if (line.printer) {
        if (const Status opened = emulator.OpenPrinterFile(*line.printer); !opened)
            std::fprintf(stderr, "kestrove: cannot print to '%s': %s\n", line.printer->c_str(), opened.reason().c_str());
    }
    for (int drive = 0; drive < 2; ++drive) {
        const std::optional<std::string>& disc = line.discs[static_cast<std::size_t>(drive)];
        if (!disc) continue;
        if (const Status inserted = emulator.InsertDisc(drive, *disc); !inserted)
            return refuse(Refusal("cannot put", *disc, " in drive " + std::to_string(drive), inserted.reason()));
    }
    if (line.file) {
        // The file was checked before start-up; a ROM may still find no bank free.
        const Result<std::string> ran = emulator.RunFile(*line.file);
        if (!ran) return refuse(Refusal("cannot open", *line.file, "", ran.reason()));
        emulator.messageLine.Show(*ran);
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
    if (line.file)
        if (const Status usable = CheckFile(*line.file); !usable) return Fail(Refusal("cannot open", *line.file, "", usable.reason()));
    for (const CommandLine::RomImage& rom : line.romImages)
        if (const Result<SidewaysRomImage> image = ReadSidewaysRom(rom.path); !image)
            return Fail(Refusal("cannot put", rom.path, " in bank " + std::to_string(rom.bank), image.reason()));
    for (const std::string& cartridge : line.cartridges) {
        const CartridgeFiles files = SplitCartridgeFiles(cartridge);
        const Result<Cartridge> opened = files.lower ? Cartridge::Open(files.upper, *files.lower) : Cartridge::Open(files.upper);
        if (!opened) return Fail(Refusal("cannot use the cartridge", cartridge, "", opened.reason()));
    }
    for (int drive = 0; drive < 2; ++drive) {
        const std::optional<std::string>& disc = line.discs[static_cast<std::size_t>(drive)];
        if (!disc) continue;
        if (const Result<DiscImage> image = DiscImage::Open(*disc); !image)
            return Fail(Refusal("cannot put", *disc, " in drive " + std::to_string(drive), image.reason()));
    }

    if (line.headless) {
        HeadlessHost host;
        host.audio.present = false;
        // No window, but the game controllers all the same: SDL's controller support starts
        // alone, at the first poll, and only when a joystick interface reads them.
        SdlGameControllers controllers;
        Platform platform = host.platform();
        platform.joysticks = &controllers;
        return Run(line, platform);
    }
    SdlHost sdl(SdlHostOptions{line.windowed});
    return Run(line, sdl.platform());
}

}  // namespace
}  // namespace kestrove

int main(int argc, char** argv) { return kestrove::Main(argc, argv); }
