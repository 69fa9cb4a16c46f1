#pragma once

#include <optional>
#include <string>

#include "core/FramePacer.h"
#include "core/Machine.h"
#include "gui/ConfigFile.h"
#include "gui/MenuMode.h"
#include "host/Platform.h"
#include "input/HostInput.h"
#include "media/DiscController.h"
#include "media/TapeDeck.h"
#include "sound/SoundOutput.h"
#include "video/Display.h"
#include "video/HostScreen.h"

namespace kestrove {

inline constexpr char kFatalErrorTitle[] = "Kestrove beta 1b FATAL ERROR";

// The whole emulator: every subsystem once, built in this order and torn down in reverse, wired
// to each other by reference. The program has one; tests make as many as they like.
class Emulator {
public:
    explicit Emulator(const Platform& platform);
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // Start-up, the run and shutdown; returns the process exit code.
    int Main();

    // Loads the ROMs, opens display, input and sound, inserts the default tape and resets the
    // machine. 0, or 1 after a fatal error has been shown.
    int StartUp();
    // Runs the machine until something sets its stop flag.
    void Run() { machine.Run(); }
    // Runs until `frames` more frames have ended (keyboard scans), or the machine stops, an
    // instruction at a time: what tests, benchmarks and fuzzers use to bring a machine to a state.
    void RunFrames(int frames);
    void ShutDown();

    // What a UEF file holds, as a set of chunk classes (kUefClassTape, kUefClassDisc,
    // kUefClassSnapshot); nothing when it cannot be opened as a UEF file.
    static std::optional<int> InspectMedia(const std::string& name);
    // Hands a file to every medium it holds: the tape deck, then the disc, then the snapshot.
    void LoadMedia(const std::string& name, int kinds);

    Platform host;
    FramePacer pacer;
    HostInput input;
    HostScreen screen;
    Display display;
    SoundOutput sound;
    Machine machine;
    DiscController disc;
    TapeDeck tape;
    MenuMode menu;
    ConfigFile config;

    // The tape inserted at start-up; a missing file leaves the deck empty.
    std::string defaultTape = "/d:/electape/starcmmd.uef";

private:
    int Fatal(const char* message);
};

}  // namespace kestrove
