#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Machine.h"
#include "core/Result.h"
#include "gui/Option.h"
#include "input/ElectronKeyboard.h"
#include "media/DiscCatalogue.h"
#include "media/TapePlayer.h"
#include "video/HostScreen.h"

namespace kestrove {

// What InspectMedia answers for a sideways ROM image file (.rom, .bin), beside the UEF chunk
// classes.
inline constexpr int kMediaRomImage = 0x100;

// The display settings the Graphics Setup dialog edits.
struct DisplaySettings {
    bool highResolution = false;  // 640 pixels wide, else 320
    int scaleWhen = kNoScaling;
    ScalingType scalingType = kScaleHalfMultiple;
    bool operator==(const DisplaySettings&) const = default;
};

// What the menu may ask of the emulator beneath it, and nothing more: media, snapshots, the
// machine's reset and memory, the screen, and the options.
class MenuServices {
public:
    virtual ~MenuServices() = default;

    // What a UEF file holds, as a set of chunk classes (kUefClassTape | kUefClassDisc |
    // kUefClassSnapshot), or kMediaRomImage for a ROM image.
    [[nodiscard]] virtual Result<int> InspectMedia(const std::string& path) = 0;
    // Hands a file to every medium it holds: the tape deck, the disc drive, the snapshot.
    [[nodiscard]] virtual Status LoadMedia(const std::string& path, int kinds) = 0;
    virtual void EjectTape() = 0;
    virtual void EjectDisc() = 0;
    // The Plus 3's drives (0 or 1): a disc image file into one (a Plus 3 is added for the run when
    // the machine has none), out of one (its writes saved), the write-protect switch, whether a
    // disc is in, and the files on it. MakeBlankDisc makes an empty formatted image of the kind
    // the name's extension gives, never replacing a file.
    [[nodiscard]] virtual Status InsertDisc(int drive, const std::string& path) = 0;
    virtual void EjectDisc(int drive) = 0;
    virtual void SetDiscWriteProtect(int drive, bool on) = 0;
    virtual bool DiscWriteProtect(int drive) const = 0;
    virtual bool HasDisc(int drive) const = 0;
    [[nodiscard]] virtual Status MakeBlankDisc(const std::string& path) = 0;
    [[nodiscard]] virtual Result<DiscCatalogue> DiscCatalogueOf(int drive) const = 0;
    // The Plus 1 (added for the run when the machine has none): a cartridge into slot 1 or 2 or
    // out of it (each resets the machine, as on the real slot), and the file the printer port
    // adds to.
    [[nodiscard]] virtual Status InsertCartridge(int slot, const std::string& path) = 0;
    virtual void RemoveCartridge(int slot) = 0;
    [[nodiscard]] virtual Status OpenPrinterFile(const std::string& path) = 0;
    // A two-ROM cartridge: the 16 KB file at `path` becomes the lower ROM beside the 16 KB one in
    // the slot.
    [[nodiscard]] virtual Status AddLowerRom(int slot, const std::string& path) = 0;

    // The sideways banks (0-15): what holds one ("BASIC", "ROM: TITLE"; empty when free), a ROM
    // image file into one (kept for the next start) and out of it again. Each switches the
    // machine off and on.
    virtual std::string BankHolder(int bank) const = 0;
    [[nodiscard]] virtual Status LoadRomIntoBank(int bank, const std::string& path) = 0;
    [[nodiscard]] virtual Status RemoveRomFromBank(int bank) = 0;

    // The tape in the deck: its blocks (none without a tape), the place in the file of the
    // chunk playing (nothing when no tape chunk plays), and where it plays from next.
    virtual std::vector<TapeBlock> TapeBlocks() const = 0;
    virtual std::optional<std::size_t> TapePosition() const = 0;
    virtual void PlayTapeFrom(std::size_t chunk) = 0;
    virtual void RewindTape() = 0;
    // Records what the Electron saves to tape into `path` from now on; fails when its
    // directory cannot take a new file.
    [[nodiscard]] virtual Status RecordTape(const std::string& path) = 0;
    // Records what the Electron plays into a WAV file at `path`, written when the recording
    // stops or the program ends; a recording under way is written first.
    [[nodiscard]] virtual Status RecordSound(const std::string& path) {
        (void)path;
        return Error{"no sound recording here"};
    }
    // Ends the sound recording and writes its file (Ok when none ran).
    [[nodiscard]] virtual Status StopSoundRecording() { return Ok(); }
    virtual bool RecordingSound() const { return false; }
    // A message for the menu from outside it (a recording that could not be written), once.
    virtual std::string TakeNotice() = 0;

    [[nodiscard]] virtual Status SaveState(const std::string& path) = 0;
    [[nodiscard]] virtual Status LoadState(const std::string& path) = 0;

    virtual void SuperHardReset() = 0;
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

    // A text for the message line over the Electron's picture, shown once the menu has closed.
    virtual void ShowMessageLine(const std::string& text) = 0;

    // The machine stopped with its picture kept and its sound silent.
    virtual bool Paused() const = 0;
    virtual void SetPaused(bool paused) = 0;

    // The options the settings dialog shows, each with the value in force (by its index in the
    // list). A value chosen is put in force and kept between runs; the answer is what the
    // message line should say of it (empty: nothing).
    virtual std::vector<Option> Options() const = 0;
    virtual int OptionValue(std::size_t option) const = 0;
    virtual std::string ChooseOption(std::size_t option, int value) = 0;
};

}  // namespace kestrove
