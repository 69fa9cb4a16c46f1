/*
 * Builds every subsystem and drives its life: StartUp loads ROMs and opens the host devices, Run
 * hands control to the machine, and ShutDown releases what StartUp opened. A UEF file is inspected
 * for its chunk classes, kept as bit flags, and LoadMedia routes them to the tape, the disc and
 * the snapshot loader.
 */
#include "core/Emulator.h"

#include "host/HostAlert.h"
#include "media/Snapshot.h"
#include "media/UefFile.h"

namespace kestrove {

// Members are built in their declaration order in Emulator.h, whatever order this list shows, so
// input and display are handed references to members built after them.
Emulator::Emulator(const Platform& platform)
    : host(platform),
      pacer(platform.clock),
      input(platform.keyboard, screen, machine, menu),
      screen(platform.display),
      display(screen, machine, tape, input, pacer),
      sound(platform.audio),
      machine(sound, display, tape, disc, input),
      tape(machine),
      menu(*this) {}

int Emulator::Main() {
    // A failed start-up returns its code without calling ShutDown; Fatal has already closed the
    // settings file.
    if (const int code = StartUp(); code != 0) return code;
    Run();
    ShutDown();
    return 0;
}

int Emulator::StartUp() {
    // Nothing is taken from the settings file; a missing one changes nothing.
    config.Open("test.cfg", "r");
    // The Load UEF dialog starts at its list of roots; the cheat finder empty and decimal.
    menu.browser.InitFileBrowser(FileBrowser::HostRoots());
    menu.cheats.InitCheatFinder();

    // LoadRom returns nonzero on failure; only the operating system and BASIC ROMs stop start-up.
    if (machine.LoadRom(kOsSlot, "roms/os.rom"))
        return Fatal("Cannot load operating system rom (should be roms/os.[rom|rgz|rom.gz])");
    if (machine.LoadRom(10, "roms/basic.rom"))
        return Fatal("Cannot load BASIC rom (should be roms/basic.[rom|rgz|rom.gz])");
    // The Plus 1 and ADFS are optional: their slots simply stay empty.
    machine.LoadRom(15, "roms/plus1.rom");
    machine.LoadRom(4, "roms/adfs.rom");

    if (display.SetUpDisplay()) return Fatal("Cannot setup graphics subsystem");
    if (input.Open() != 0) return Fatal("Cannot setup input devices");

    // Without an audio device the machine runs silent.
    sound.Open();
    sound.Mute();
    sound.SetVolume(1.0f);

    tape.Insert(defaultTape);
    machine.Reset();
    return 0;
}

void Emulator::RunFrames(int frames) {
    // The counter is unsigned and compared with !=, so wrapping does no harm: at 0xFFFFFFFE, three
    // frames give a target of 1. Zero frames returns at once.
    const std::uint32_t target = input.frameCounter + static_cast<std::uint32_t>(frames);
    while (input.frameCounter != target && !machine.stop) machine.StepFast();
}

void Emulator::ShutDown() {
    menu.browser.FreeFileBrowser();
    menu.cheats.FreeCheatFinder();
    display.ShutDownDisplay();
    config.Close();
}

std::optional<int> Emulator::InspectMedia(const std::string& name) {
    UefFile file;
    if (file.Open(name, "r", kUefMinorVersion, kUefMajorVersion) != 0) return std::nullopt;
    int kinds = 0;
    // Each class found is ORed in as a flag; a file that opens but holds none of them gives 0, not
    // nullopt.
    for (const std::uint8_t chunkClass : {kUefClassTape, kUefClassDisc, kUefClassSnapshot})
        if (file.FindChunkClass(chunkClass)) kinds |= chunkClass;
    return kinds;
}

void Emulator::LoadMedia(const std::string& name, int kinds) {
    if (kinds & kUefClassTape) tape.Insert(name);
    if (kinds & kUefClassDisc) disc.LoadImage(name);
    if (kinds & kUefClassSnapshot) LoadSnapshot(machine, name);
}

int Emulator::Fatal(const char* message) {
    host.alert.ShowFatalError(kFatalErrorTitle, message);
    config.Close();
    return 1;
}

}  // namespace kestrove
