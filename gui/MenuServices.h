#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/Machine.h"
#include "core/Result.h"
#include "video/HostScreen.h"

namespace kestrove {

// The display settings the Graphics Setup dialog edits.
struct DisplaySettings {
    bool highResolution = false;  // 640 pixels wide, else 320
    int scaleWhen = kNoScaling;
    ScalingType scalingType = kScaleHalfMultiple;
    bool operator==(const DisplaySettings&) const = default;
};

// What the menu may ask of the emulator beneath it, and nothing more: media, snapshots, the
// machine's reset and memory, and the screen.
class MenuServices {
public:
    virtual ~MenuServices() = default;

    // What a UEF file holds, as a set of chunk classes (kUefClassTape | kUefClassDisc |
    // kUefClassSnapshot).
    [[nodiscard]] virtual Result<int> InspectMedia(const std::string& path) = 0;
    // Hands a file to every medium it holds: the tape deck, the disc drive, the snapshot.
    [[nodiscard]] virtual Status LoadMedia(const std::string& path, int kinds) = 0;
    virtual void EjectTape() = 0;
    virtual void EjectDisc() = 0;

    [[nodiscard]] virtual Status SaveState(const std::string& path) = 0;
    [[nodiscard]] virtual Status LoadState(const std::string& path) = 0;

    virtual void SuperHardReset() = 0;
    // The machine's timing: the one in force, and the one the next super-hard reset applies (the
    // choice is kept between runs).
    virtual TimingModel TimingInForce() const = 0;
    virtual TimingModel ChosenTiming() const = 0;
    virtual void ChooseTiming(TimingModel timing) = 0;
    // Ends the run once the menu has closed.
    virtual void RequestExit() = 0;
    virtual std::span<const std::uint8_t, kRamSize> Ram() const = 0;

    // Writes the Electron's picture as a PCX file.
    [[nodiscard]] virtual Status GrabScreen(const std::string& path) = 0;
    virtual DisplaySettings CurrentDisplaySettings() const = 0;
    // Takes effect at once for the machine; the screen mode follows when the menu closes.
    virtual void ApplyDisplaySettings(const DisplaySettings& settings) = 0;
};

}  // namespace kestrove
