#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Machine.h"
#include "core/Result.h"
#include "input/ElectronKeyboard.h"
#include "media/TapePlayer.h"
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

    // The tape in the deck: its blocks (none without a tape), the place in the file of the
    // chunk playing (nothing when no tape chunk plays), and where it plays from next.
    virtual std::vector<TapeBlock> TapeBlocks() const = 0;
    virtual std::optional<std::size_t> TapePosition() const = 0;
    virtual void PlayTapeFrom(std::size_t chunk) = 0;
    virtual void RewindTape() = 0;
    // Whether the machine runs at full speed while the tape moves; the choice is kept.
    virtual bool TapeFastLoading() const = 0;
    virtual void SetTapeFastLoading(bool on) = 0;
    // Records what the Electron saves to tape into `path` from now on; fails when its
    // directory cannot take a new file.
    [[nodiscard]] virtual Status RecordTape(const std::string& path) = 0;
    // A message for the menu from outside it (a recording that could not be written), once.
    virtual std::string TakeNotice() = 0;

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
    // Between full screen and a window.
    virtual void ToggleFullScreen() = 0;
    // Full screen the picture is scaled by a whole number; filtered, a scale that leaves too
    // much border is replaced by a smoothed one that fits.
    virtual bool FilteredScaling() const = 0;
    virtual void SetFilteredScaling(bool filtered) = 0;

    // The message line over the Electron's picture: a text for it, shown once the menu has
    // closed, and whether it is shown at all.
    virtual void ShowMessageLine(const std::string& text) = 0;
    virtual bool MessageLineEnabled() const = 0;
    virtual void EnableMessageLine(bool enabled) = 0;

    // The machine stopped with its picture kept and its sound silent.
    virtual bool Paused() const = 0;
    virtual void SetPaused(bool paused) = 0;

    // The sound: switched on or off, and its volume in percent of full, from kMinSoundVolume
    // to 100 in steps of kSoundVolumeStep.
    static constexpr int kMinSoundVolume = 10;
    static constexpr int kSoundVolumeStep = 10;
    virtual bool SoundOn() const = 0;
    virtual void SetSoundOn(bool on) = 0;
    virtual int SoundVolume() const = 0;
    virtual void SetSoundVolume(int percent) = 0;

    // How the PC keyboard presses the Electron's keys.
    virtual KeyMap CurrentKeyMap() const = 0;
    virtual void SelectKeyMap(KeyMap map) = 0;

    // The machine at real speed, or as fast as the host allows with one frame in ten shown.
    virtual bool UnlimitedSpeed() const = 0;
    virtual void SetUnlimitedSpeed(bool unlimited) = 0;
};

}  // namespace kestrove
