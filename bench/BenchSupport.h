#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "app/Emulator.h"
#include "host/headless/Headless.h"

namespace kestrove::bench {

// An emulator on in-memory hosts, unpaced (its clock only moves when the pacer waits), started in
// a scratch working directory holding the real ROMs and the built data.uef.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Puts the ROMs and data.uef in the directory; false (with a message on stderr) when they
    // are missing.
    bool Prepare();
    // Prepares the directory and starts the emulator up; false when either fails.
    bool Boot();
    // Runs `frames` more frames through the frame loop.
    void RunFrames(int frames) { emu->RunFrames(frames); }
    // The same, as a measured run: a function of its own, out of line, so that a profiler can be
    // told to count inside it alone (valgrind --toggle-collect='kestrove::bench::Session::Run*').
    [[gnu::noinline]] void Run(int frames);
    // Draws with the 320-pixel renderer, as leaving the menu with those settings does.
    void UseNarrowRenderer();
    // Types text on the Electron keyboard from the next frame; returns the frames it takes at
    // the least.
    int Type(const std::string& text);

    HeadlessHost host;
    std::unique_ptr<Emulator> emu;

private:
    std::filesystem::path directory_;
    std::filesystem::path previous_;
};

// Host seconds since `start`.
inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Emulated seconds of a number of frames: 50 frames per second.
inline double FramesToSeconds(double frames) { return frames / 50.0; }

}  // namespace kestrove::bench
