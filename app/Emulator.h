#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/FramePacer.h"
#include "app/Legacy.h"
#include "app/Options.h"
#include "app/SettingsFile.h"
#include "core/Machine.h"
#include "expansion/FirstByteJoystick.h"
#include "expansion/Plus1.h"
#include "expansion/Plus3.h"
#include "expansion/RomSockets.h"
#include "expansion/SidewaysRam.h"
#include "gui/GuiScreen.h"
#include "gui/MenuMode.h"
#include "gui/MenuServices.h"
#include "gui/MessageLine.h"
#include "host/Platform.h"
#include "input/ElectronKeyboard.h"
#include "input/Joystick.h"
#include "input/PcKeyboard.h"
#include "media/TapeDeck.h"
#include "sound/SoundStream.h"
#include "sound/ToneGenerator.h"
#include "video/Display.h"
#include "video/HostScreen.h"

namespace kestrove {

inline constexpr char kFatalErrorTitle[] = "Kestrove beta 1b FATAL ERROR";

// The whole emulator: every subsystem once, built in this order and torn down in reverse, wired
// to each other by reference, and the frame loop that drives them. The program has one; tests,
// benchmarks and fuzzers make as many as they like and drive the same loop.
//
// The frame loop: the machine runs until its scanline clock completes a frame and returns; then
// the finished picture is shown (with the message line over it), the pacer holds real time, the
// keyboard is scanned (F1 opens the menu, Page Up resets, F12 quits, Pause pauses, Alt+Return
// switches between full screen and a window, F9 held runs the machine unpaced) and every waiting host message is taken. While
// paused no machine time passes: each pass shows the picture, takes the keys and the host
// messages, and sleeps for a frame's time.
class Emulator final : public MenuServices {
public:
    explicit Emulator(const Platform& platform);
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // Start-up, the run and shutdown; returns the process exit code.
    int Main();

    // Opens the log, loads the ROMs, opens display, input and sound, puts the options in force
    // and resets the machine. 0, or 1 after a fatal error has been shown.
    int StartUp();
    // Runs frames until the user leaves or `frameLimit` frames have run.
    void Run();
    // One frame of the machine, then the frame loop's work; while paused, one paused pass.
    void RunFrame();
    // Up to `frames` frames, stopping early as Run does.
    void RunFrames(int frames);
    // One instruction; when it completes a frame, the frame loop's work follows. Returns the
    // ticks it took, charged through the wait tables or, with `reference`, by the tick-by-tick
    // walk of its access pattern.
    int StepInstruction(bool reference = false);
    // RunFrame and StepInstruction with the monitor's breakpoints and watchpoints (see
    // Machine::RunFrameWatched): the frame loop's work follows when the frame ends, even at a
    // stop. While paused, RunFrameWatched makes one paused pass.
    DebugStop RunFrameWatched(const DebugHooks& hooks, bool passBreakpoint);
    DebugStop StepInstructionWatched(const DebugHooks& hooks);
    void ShutDown();
    // The window at 320x256, the GUI's resources, the palette, the first renderer and the
    // pacer: the part of start-up that needs no ROM. The resources are "data.uef" in the
    // current directory or, failing that, in programDirectory.
    [[nodiscard]] Status SetUpDisplay();

    bool Running() const { return !exitRequested_; }
    // True once after each frame end at which F11 asked for the monitor.
    bool TakeMonitorRequest() { return std::exchange(monitorRequested_, false); }
    std::uint32_t FramesRun() const { return framesRun_; }
    // Leaves after this many frames in all, as F12 would.
    void SetFrameLimit(std::uint32_t frames) { frameLimit_ = frames; }

    // MenuServices.
    Result<int> InspectMedia(const std::string& path) override;
    // With Start software when loading on, a tape or a disc the file holds is started as the
    // menu closes (see RunFile); a snapshot loads as it always did; a ROM image goes into a bank.
    Status LoadMedia(const std::string& path, int kinds) override;
    void EjectTape() override { tape.Eject(); }
    void EjectDisc() override { EjectDisc(0); }
    // Discs: into drive 0 or 1 (adding a Plus 3 for the run when the configuration has none),
    // out of it (its writes saved first), its write-protect switch, and a new empty disc file.
    Status InsertDisc(int drive, const std::string& path) override;
    void EjectDisc(int drive) override;
    void SetDiscWriteProtect(int drive, bool on) override;
    bool DiscWriteProtect(int drive) const override;
    bool HasDisc(int drive) const override;
    Status MakeBlankDisc(const std::string& path) override;
    Result<DiscCatalogue> DiscCatalogueOf(int drive) const override;
    Status OpenPrinterFile(const std::string& path) override;
    // The sideways banks: what holds each, a ROM image into one (kept in the settings file for
    // the next start) and out of it; each switches the machine off and on.
    std::string BankHolder(int bank) const override;
    Status LoadRomIntoBank(int bank, const std::string& path) override;
    Status RemoveRomFromBank(int bank) override;
    Status AddLowerRom(int slot, const std::string& path) override;
    Status SaveState(const std::string& path) override;
    Status LoadState(const std::string& path) override;
    // Applies the chosen timing, then resets the machine as at power-on.
    void SuperHardReset() override;
    // The machine's configuration (an index of kMachineConfigurations): plugs in its devices
    // and switches the machine off and on, as changing what is in the expansion port does; before
    // start-up, only chosen.
    void UseConfiguration(int configuration);
    // The timing the next super-hard reset puts in force (the start is one).
    void SetNextTiming(TimingModel timing) { chosenTiming_ = timing; }
    // The timing from the start of the run, without keeping it in the settings file (as
    // --timing gives it); call before the first frame.
    void StartWithTiming(TimingModel timing);
    void RequestExit() override { exitRequested_ = true; }
    std::span<const std::uint8_t, kRamSize> Ram() const override { return machine.Ram(); }
    Status GrabScreen(const std::string& path) override;
    DisplaySettings CurrentDisplaySettings() const override;
    // Puts the settings in force and keeps them, as the three screen mode options.
    void ApplyDisplaySettings(const DisplaySettings& settings) override;
    // Puts the settings in force, keeping nothing.
    void UseDisplaySettings(const DisplaySettings& settings);
    void ToggleFullScreen() override;
    void ShowMessageLine(const std::string& text) override { messageLine.Show(text); }
    bool Paused() const override { return paused_; }
    void SetPaused(bool paused) override;
    std::vector<TapeBlock> TapeBlocks() const override;
    std::optional<std::size_t> TapePosition() const override;
    void PlayTapeFrom(std::size_t chunk) override { tape.PlayFrom(chunk); }
    void RewindTape() override { tape.Rewind(); }
    Status RecordTape(const std::string& path) override;
    Status RecordSound(const std::string& path) override;
    Status StopSoundRecording() override;
    bool RecordingSound() const override { return sound.Recorder().Recording(); }
    std::string TakeNotice() override;

    // The options (app/Options.h), by their index in EmulatorOptions(). The value in force is
    // the one given for this run, else the one kept. ChooseOption puts a value in force, keeps
    // it in the settings file and says what it did (or nothing); UseOptionForRun puts a value in
    // force for this run only, from StartUp on when given before it.
    std::vector<Option> Options() const override;
    int OptionValue(std::size_t option) const override;
    std::string ChooseOption(std::size_t option, int value) override;
    void UseOptionForRun(std::size_t option, int value);
    // The value in force of the option whose key is `key`.
    int InForce(std::string_view key) const { return OptionValue(OptionIndex(key)); }

    // Run at the host's full speed, one frame in kUnpacedShowEvery shown.
    void SetUnlimitedSpeed(bool unlimited) { unlimitedSpeed_ = unlimited; }
    // How the PC keyboard presses the Electron's keys; the PC symbols map types the characters the
    // host composes.
    void UseKeyMap(KeyMap map) {
        electronKeyboard.SetKeyMap(map);
        pcKeyboard.WantText(map == KeyMap::kPcSymbols);
    }
    // Types `keys` on the Electron keyboard after everything waiting to be typed (see
    // ElectronKeyboard::Type); keys the user presses meanwhile wait behind them. Within
    // kOsStartFrames of the machine's power-on they wait for the OS to have started.
    void Type(const std::vector<TypedKey>& keys);
    static constexpr std::uint32_t kOsStartFrames = 100;
    // The OS has had kOsStartFrames since the machine's power-on to start.
    bool OsStarted() const { return framesRun_ - poweredOnAt_ >= kOsStartFrames; }
    // Keys are being typed, or wait to be.
    bool Typing() const { return !waitingForStart_.empty() || electronKeyboard.Typing(); }

    // Unpaced, this frame: the speed chosen, or F9 held.
    bool Unpaced() const { return unlimitedSpeed_ || warpHeld_; }

    // Unpaced, one frame in this many is shown.
    static constexpr std::uint32_t kUnpacedShowEvery = 10;
    // While a tape loads at full speed, the longest wall time between pictures shown.
    static constexpr std::uint32_t kLoadingPictureMilliseconds = 40;

    Platform host;
    FramePacer pacer;
    ElectronKeyboard electronKeyboard;
    PcKeyboard pcKeyboard;
    HostScreen screen;
    Display display;
    // The ULA's tone, every change stamped with its cycle, and its way to the host and recordings.
    ToneGenerator tone;
    SoundStream sound;
    Machine machine;
    TapeDeck tape;
    // The expansions, while the configuration has them.
    std::optional<Plus1> plus1;
    std::optional<Plus3> plus3;
    std::optional<FirstByteJoystick> firstByte;
    // The joysticks as the host last gave them (the chosen interface reads these), and a port
    // with nothing in it (what an interface not chosen reads).
    JoystickState joysticks;
    JoystickFeed joystickFeed;
    // ROM images in sockets, and the sideways RAM board while the sideways-ram option asks for
    // banks (SidewaysRam::CommonBanks). The RAM keeps its bytes through BREAK and power-on, and
    // through a rebuild of the configuration that keeps its banks.
    RomSockets romSockets;
    std::optional<SidewaysRam> sidewaysRam;
    // The number of sideways RAM banks (0-4); takes effect with the next configuration (at once
    // when the machine runs, switching it off and on).
    void UseSidewaysRam(int banks);
    // Puts a ROM image into a bank: a sideways RAM bank takes it into its RAM (as *SRLOAD
    // does), any other free bank into a socket. A bank a device holds is refused, naming it.
    // The machine is switched off and on when it runs, so that the OS finds the ROM; `keep`
    // keeps the file's path in the settings file, for the next start.
    [[nodiscard]] Status InsertRom(int bank, const SidewaysRomImage& image, const std::string& path, bool keep);
    // The highest bank from 15 down that nothing holds, or -1.
    int FirstFreeBank() const;
    // A file to run: a ROM image goes into the first free bank and the machine restarts; a disc
    // boots; a tape starts; a snapshot is restored (with the tape and disc it holds inserted).
    // With Start software when loading off, discs and tapes are only inserted and a ROM waits
    // for the next BREAK. A UEF holding a tape and a disc inserts both and boots the disc.
    // Returns what the message line says of it.
    [[nodiscard]] Result<std::string> RunFile(const std::string& path);
    // RunFile at the start of the next frame (a dropped file, the Load UEF dialog): the menu or
    // the host's messages are not run from inside themselves.
    void RunFileAtNextFrame(const std::string& path) { pendingRun_ = path; }

    // Chooses the interface the joysticks are plugged into; it takes effect with the next
    // configuration (at once when the machine runs).
    void UseJoystickInterface(JoystickInterface interface);
    JoystickInterface JoystickInterfaceInUse() const { return joystickInterface_; }
    // Puts a cartridge into slot 1 or 2 of the Plus 1 (kept for the run, through changes of
    // configuration) or takes it out; the machine is switched off and on, as on the real slot.
    // Without a Plus 1 the cartridge waits for one.
    [[nodiscard]] Status InsertCartridge(int slot, const std::string& path) override;
    void RemoveCartridge(int slot) override;
    // Adds a Plus 1 to the configuration for this run when it has none (a cartridge or the
    // printer asked for one); the machine is switched off and on when it changes.
    void EnsurePlus1();
    // The same for a Plus 3 (a disc asked for one).
    void EnsurePlus3();
    // Puts a cartridge of two 16 KB ROM files (the upper one first) into a slot.
    [[nodiscard]] Status InsertCartridgePair(int slot, const std::string& upper, const std::string& lower);
    // A disc's writes reach its file this long (emulated time) after the last of them.
    static constexpr Cycles kDiscSaveDelay = 2 * kCyclesPerSecond;
    GuiScreen guiScreen;
    MenuMode menu;
    MessageLine messageLine;

    // Where the ROM images are (--roms); empty: roms/ in the first of the data directories
    // (app/DataFiles.h) that has os.rom. The directory the program itself is in (where the build
    // puts data.uef); empty for none.
    std::string romDirectory;
    std::string programDirectory;

    // Keeps the menus' choices in `path` between runs: read at start-up, written when they
    // change. Without it (tests, scripts) nothing is read or written.
    void UseSettingsFile(std::string path) { settings_.emplace(std::move(path)); }
    SettingsFile* settings() { return settings_ ? &*settings_ : nullptr; }

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    using LogFile = std::unique_ptr<std::FILE, FileCloser>;

    // The frame loop's work once the machine has completed a frame.
    void EndFrame();
    // Shows the frame just drawn, or while a tape loads at full speed a picture of the screen at
    // least every kLoadingPictureMilliseconds; chooses whether the next frames are drawn.
    void ShowPicture(bool frameDrawn);
    // A pass of the loop while paused.
    void PausedPass();
    // The keys the emulator itself acts on, and the host messages.
    void HostWork();
    // The machine switched off and on, the keyboard's typing waiting for the OS to start again.
    void PowerOn();
    // Hands the keys waiting for the OS to start to the keyboard once it has.
    void TypeOnceStarted();
    // The frame's keyboard scan with what the machine read of the keyboard; a typed BREAK.
    void ScanKeyboard();
    // The joysticks as the host's controllers and the chosen stand-in give them now.
    void ReadJoysticks();
    // A file dropped on the window, used as FILE on the command line is; what became of it on
    // the message line.
    void OpenDroppedFile(const std::string& path);
    // The tape's progress on the message line while its motor runs.
    void ReportTape();
    // Shows the last frame again when the message line over it has changed.
    void RefreshMessageLine();
    // Reads the settings file (when there is one) for the options' kept values and puts each
    // option in force; says on stderr what it could not use.
    void LoadOptions();
    // A value the menu chose: in force and kept, not yet written.
    void Keep(std::size_t option, int value);
    // Writes the settings file after a choice changed; a failure is said on stderr.
    void SaveSettings();
    // Writes the tape recorded so far; a failure is said on stderr and to the menu.
    void SaveRecording();
    // Puts the chosen timing in force.
    void ApplyTiming();
    // Unplugs every device and plugs in the chosen configuration's, with their ROMs.
    void ApplyConfiguration();
    // Reads the expansions' ROM images from the ROM directory: each optional, empty when absent.
    void LoadExpansionRoms(const std::string& roms);
    // The devices' banks (not the sockets'): what holds a bank, or empty.
    std::string DeviceHolder(int bank) const;
    // Puts a ROM image into the bank's RAM or socket, without replugging or resetting.
    [[nodiscard]] Status PlaceRom(int bank, const SidewaysRomImage& image);
    // Puts the ROMs the settings file keeps in their banks; what cannot be used is a warning.
    void LoadKeptRoms();
    // After a rebuild of the configuration: a socket whose bank a device took says so.
    void ReportCoveredSockets();
    // RunFile for a file whose kinds are known.
    [[nodiscard]] Result<std::string> RunMedia(const std::string& path, int kinds);
    // The file waiting for RunFileAtNextFrame, run now; what became of it on the message line.
    void RunPendingFile();
    // Writes every disc's changes to its file; a failure is said on stderr and the message line.
    void FlushDiscs();
    // Saves each disc whose last write is kDiscSaveDelay old; checked once a frame.
    void SaveSettledDiscs();
    // The drive at work on the message line while the disc motor runs.
    void ReportDisc();
    int Fatal(const char* message, const std::string& detail);

    bool exitRequested_ = false;
    bool monitorRequested_ = false;
    bool paused_ = false;
    bool unlimitedSpeed_ = false;
    bool warpHeld_ = false;  // F9, at the last scan of the keyboard
    std::uint32_t unpacedFrames_ = 0;
    std::uint32_t lastPictureShown_ = 0;  // host milliseconds
    std::string tapeReport_;  // what the message line last said of the tape
    std::string discReport_;  // and of the disc drive
    std::uint32_t framesRun_ = 0;
    std::uint32_t poweredOnAt_ = 0;           // framesRun_ at the last power-on
    std::vector<TypedKey> waitingForStart_;  // typed before the OS had started
    std::optional<std::uint32_t> frameLimit_;
    std::optional<SettingsFile> settings_;
    std::vector<int> kept_;                   // each option's kept value, as the settings file holds it
    std::vector<std::optional<int>> forRun_;  // each option's value for this run only
    bool optionsInForce_ = false;             // StartUp has put them in force
    std::string notice_;  // for the menu, the next time it opens
    bool overflowReported_ = false;
    TimingModel chosenTiming_ = TimingModel::kCycle;
    int chosenConfiguration_ = kDefaultConfiguration;
    JoystickInterface joystickInterface_ = JoystickInterface::kPlus1;
    bool pointerDown_ = false;  // the mouse's button, for the mouse as a joystick
    const JoystickState noJoysticks_{};
    std::array<std::optional<Cartridge>, Plus1::kSlots> cartridges_;
    int sidewaysRamBanks_ = 0;
    std::string printerPath_;  // the printer's file, opened again when the Plus 1 is rebuilt
    std::optional<std::string> pendingRun_;
    // The expansions' ROMs as read at start-up.
    std::vector<std::uint8_t> plus1Rom_;
    std::vector<std::uint8_t> adfsRom_;
    std::vector<std::uint8_t> dfsRom_;
    LogFile cpuLog_;  // "6502.log"
    Legacy legacy_;
};

}  // namespace kestrove
