#include "app/Emulator.h"

#include <cstdio>

#include "gui/GuiResources.h"
#include "host/HostAlert.h"
#include "media/Snapshot.h"
#include "media/UefFile.h"
#include "video/HostPalette.h"
#include "video/ScreenGrab.h"

namespace kestrove {

namespace {

constexpr int kLinesPerSecond = kFrameLines * 50;
constexpr char kWindowTitle[] = "Electron Emulator";
constexpr char kGuiResourceFile[] = "data.uef";
constexpr int kBasicSlot = 10;
constexpr int kPlus1Slot = 15;
constexpr int kAdfsSlot = 4;

// The picture each renderer draws.
struct FrameFormat {
    int width;
    int height;
};

FrameFormat FormatOf(RendererKind kind) {
    switch (kind) {
        case RendererKind::kDoubled: return {640, 512};
        case RendererKind::kWide: return {640, 256};
        default: return {320, 256};
    }
}

}  // namespace

Emulator::Emulator(const Platform& platform)
    : host(platform),
      pacer(platform.clock),
      input(platform.keyboard),
      screen(platform.display),
      display(machine, tape),
      sound(platform.audio),
      machine(sound, display, tape, disc, input),
      tape(machine),
      gui(screen),
      menu(gui, input, platform.clock, *this) {}

int Emulator::Main() {
    if (const int code = StartUp(); code != 0) return code;
    Run();
    ShutDown();
    return 0;
}

int Emulator::StartUp() {
    // Nothing is taken from the settings file; a missing one changes nothing.
    (void)config.Open("test.cfg", "r");
    // Created (or emptied) at every start, even when nothing is written to them.
    cpuLog_.reset(std::fopen("6502.log", "w"));
    discLog_.reset(std::fopen("disk.log", "w"));
    machine.AttachLog(cpuLog_.get());

    // The Load UEF dialog starts at its list of roots; the cheat finder empty and decimal.
    menu.browser.InitFileBrowser(FileBrowser::HostRoots());
    menu.cheats.InitCheatFinder();

    if (Status os = machine.LoadRom(kOsSlot, "roms/os.rom"); !os)
        return Fatal("Cannot load operating system rom (should be roms/os.[rom|rgz|rom.gz])", "roms/os.rom: " + os.reason());
    if (Status basic = machine.LoadRom(kBasicSlot, "roms/basic.rom"); !basic)
        return Fatal("Cannot load BASIC rom (should be roms/basic.[rom|rgz|rom.gz])", "roms/basic.rom: " + basic.reason());
    // The Plus 1 and ADFS are optional: their slots simply stay empty.
    (void)machine.LoadRom(kPlus1Slot, "roms/plus1.rom");
    (void)machine.LoadRom(kAdfsSlot, "roms/adfs.rom");

    if (Status video = SetUpDisplay(); !video) return Fatal("Cannot setup graphics subsystem", video.reason());
    if (!input.Open()) return Fatal("Cannot setup input devices", "no keyboard could be opened");

    // Without an audio device the machine runs silent.
    (void)sound.Open();
    sound.Mute();
    sound.SetVolume(1.0f);

    LoadSettings();
    ApplyTiming();
    (void)tape.Insert(defaultTape);
    machine.Reset();
    return 0;
}

void Emulator::ApplyTiming() {
    machine.SetTiming(chosenTiming_);
    // The tape's real rate follows the timing.
}

void Emulator::SuperHardReset() {
    ApplyTiming();
    machine.SuperHardReset();
}

void Emulator::ChooseTiming(TimingModel timing) {
    chosenTiming_ = timingSetting_ = timing;
    SaveSettings();
}

void Emulator::StartWithTiming(TimingModel timing) {
    chosenTiming_ = timing;
    ApplyTiming();
}

void Emulator::LoadSettings() {
    if (!settings_) return;
    settings_->Load();
    // Read before anything saves the settings again.
    timingSetting_ = settings_->GetChoice("machine.timing", "described", {"described", "hardware"}) == "hardware"
                         ? TimingModel::kHardware
                         : TimingModel::kDescribed;
    chosenTiming_ = timingSetting_;
    const DisplaySettings display{settings_->GetBool("display.high-resolution", false),
                                  settings_->GetInt("display.scale-when", kNoScaling, kNoScaling, kAlwaysScale),
                                  settings_->GetChoice("display.scaling", "half-multiple", {"half-multiple", "any"}) == "any"
                                      ? kScaleAny
                                      : kScaleHalfMultiple};
    if (display != CurrentDisplaySettings()) {
        ApplyDisplaySettings(display);
        (void)screen.RestorePictureMode();
    }
    if (const std::string warning = settings_->Warning(); !warning.empty())
        std::fprintf(stderr, "kestrove: %s\n", warning.c_str());
}

void Emulator::SaveSettings() {
    if (!settings_) return;
    const DisplaySettings display = CurrentDisplaySettings();
    settings_->SetBool("display.high-resolution", display.highResolution);
    settings_->SetInt("display.scale-when", display.scaleWhen);
    settings_->Set("display.scaling", display.scalingType == kScaleAny ? "any" : "half-multiple");
    settings_->Set("machine.timing", timingSetting_ == TimingModel::kHardware ? "hardware" : "described");
    if (const Status saved = settings_->Save(); !saved)
        std::fprintf(stderr, "kestrove: cannot save the settings to %s: %s\n", settings_->path().c_str(),
                     saved.reason().c_str());
}

Status Emulator::SetUpDisplay() {
    if (Status opened = screen.Open(320, 256, kWindowTitle); !opened) return opened;
    Result<GuiResources> resources = LoadGuiResources(kGuiResourceFile);
    if (!resources) return Error{std::string(kGuiResourceFile) + ": " + resources.reason()};

    screen.SetPalette(BuildHostPalette());
    gui.UseResources(std::move(resources.value()));
    display.SetUp(RendererKind::kNarrow);
    screen.SetPictureFormat(320, 256, kNoScaling, kScaleHalfMultiple);
    screen.Refresh();
    pacer.Start(kLinesPerSecond);
    return Ok();
}

void Emulator::Run() {
    while (Running()) RunFrame();
}

void Emulator::RunFrames(int frames) {
    for (int i = 0; i < frames && Running(); ++i) RunFrame();
}

void Emulator::RunFrame() {
    machine.RunFrame();
    ++framesRun_;
    EndFrame();
}

int Emulator::StepInstruction(bool reference) {
    const int ticks = reference ? machine.StepReference() : machine.Step();
    if (machine.AtFrameEnd()) {
        ++framesRun_;
        EndFrame();
    }
    return ticks;
}

void Emulator::EndFrame() {
    if (display.TakeFinishedFrame())
        if (const FrameSurface* frame = display.Frame()) screen.Present(*frame);
    pacer.Pace(display.TakePacedLines());

    input.ScanFrame();
    // The menu runs to completion here, with the machine frozen; the keys tested after it are the
    // ones its last poll saw.
    if (input.IsDown(kPcF1)) menu.EnterMenuMode();
    if (input.IsDown(kPcPageUp)) machine.Reset();
    if (input.IsDown(kPcF12)) RequestExit();

    for (HostEvent event = screen.PumpOneMessage(); event != HostEvent::kNone; event = screen.PumpOneMessage())
        if (event == HostEvent::kQuit) RequestExit();

    if (frameLimit_ && framesRun_ >= *frameLimit_) RequestExit();
}

void Emulator::ShutDown() {
    menu.browser.FreeFileBrowser();
    menu.cheats.FreeCheatFinder();
    display.ShutDown();
    screen.Close();
    config.Close();
}

Result<int> Emulator::InspectMedia(const std::string& path) { return InspectUefFile(path); }

Status Emulator::LoadMedia(const std::string& path, int kinds) {
    Status loaded = Ok();
    auto keepFirstError = [&loaded](Status status) {
        if (loaded && !status) loaded = std::move(status);
    };
    if (kinds & kUefClassTape) keepFirstError(tape.Insert(path));
    if (kinds & kUefClassDisc) keepFirstError(disc.LoadImage(path));
    if (kinds & kUefClassSnapshot) keepFirstError(LoadSnapshot(machine, path));
    return loaded;
}

Status Emulator::SaveState(const std::string& path) { return SaveSnapshot(machine, path); }

Status Emulator::LoadState(const std::string& path) { return LoadSnapshot(machine, path); }

Status Emulator::GrabScreen(const std::string& path) {
    const FrameSurface* frame = display.Frame();
    if (!frame) return Error{"there is no picture to grab"};
    return WritePcx(*frame, screen.palette(), path);
}

DisplaySettings Emulator::CurrentDisplaySettings() const {
    const RendererKind kind = display.Renderer();
    return {kind == RendererKind::kDoubled || kind == RendererKind::kWide, screen.scaleWhen(), screen.scalingType()};
}

void Emulator::ApplyDisplaySettings(const DisplaySettings& settings) {
    // At 640 pixels, stretching always takes the 640x256 frame and stretches its rows too.
    const RendererKind kind = !settings.highResolution            ? RendererKind::kNarrow
                              : settings.scaleWhen > kWorstCaseScaling ? RendererKind::kWide
                                                                       : RendererKind::kDoubled;
    const FrameFormat format = FormatOf(kind);
    screen.SetPictureFormat(format.width, format.height, settings.scaleWhen, settings.scalingType);
    display.SelectRenderer(kind);
    SaveSettings();
}

int Emulator::Fatal(const char* message, const std::string& detail) {
    host.alert.ShowFatalError(kFatalErrorTitle, std::string(message) + "\n" + detail);
    config.Close();
    return 1;
}

}  // namespace kestrove
