#include "app/Emulator.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/DataFiles.h"
#include "app/StartSoftware.h"
#include "gui/GuiResources.h"
#include "host/HostAlert.h"
#include "host/HostClock.h"
#include "host/HostDisplay.h"
#include "media/CassetteFile.h"
#include "media/GzipInput.h"
#include "media/Snapshot.h"
#include "media/UefFile.h"
#include "video/HostPalette.h"
#include "video/ScreenGrab.h"

namespace kestrove {

namespace {

constexpr int kFramesPerSecond = 50;
// The instruction timing runs 312-line frames, the cycle timing the chip's fields of 312.5
// lines on average: both 50 a second.
int LinesPerSecond(TimingModel timing) {
    return timing == TimingModel::kCycle ? (kShortFieldLines + kLongFieldLines) * kFramesPerSecond / 2
                                         : kFrameLines * kFramesPerSecond;
}
constexpr char kWindowTitle[] = "Electron Emulator";
constexpr char kGuiResourceFile[] = "data.uef";
constexpr int kBasicSlot = 10;
// The settings file's line for the ROM kept in a bank: "rom.bank15 = /home/u/roms/hello.rom".
std::string KeptRomSetting(int bank) { return "rom.bank" + std::to_string(bank); }
std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }
// A paused pass sleeps for a frame's time.
constexpr std::uint32_t kPausedPassMilliseconds = 20;

// What the user is told when a ROM is missing, before anything opens: where the program looked,
// and how to give it the ROMs.
std::string WhereRomsGo(const std::vector<std::string>& places, const char* name, const char* shortName) {
    std::string where;
    for (const std::string& place : places) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(place, error);
        if (!where.empty()) where += ", ";
        where += error ? place : absolute.lexically_normal().string();
    }
    return std::string("looked for ") + name + ", " + name + ".gz and " + shortName + " in " + where +
           ".\nThe ROM images are not part of Kestrove. Put os.rom (the Acorn Electron OS 1.00, 16 KB) and\n"
           "basic.rom (BBC BASIC II, 16 KB) in one of those directories, or name the directory that\n"
           "holds them with --roms DIR. See roms/README.txt.";
}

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
      pcKeyboard(platform.keyboard, electronKeyboard),
      screen(platform.display),
      // Only a reference to the machine, which is built after the display; the cast keeps GCC
      // from taking it for a use of the machine before it exists.
      display(static_cast<Machine&>(machine)),
      sound(tone, platform.audio),
      machine(tone, display, tape, electronKeyboard.matrix()),
      tape(machine),
      guiScreen(screen),
      menu(guiScreen, pcKeyboard, platform.clock, *this),
      messageLine(guiScreen, platform.clock) {
    screen.SetOverlay(&messageLine);
    for (const EmulatorOption& row : EmulatorOptions()) kept_.push_back(row.option.defaultValue);
    forRun_.resize(kept_.size());
}

int Emulator::Main() {
    if (const int code = StartUp(); code != 0) return code;
    Run();
    ShutDown();
    return 0;
}

int Emulator::StartUp() {
    legacy_.StartUp(tape);
    // Created (or emptied) at every start, even when nothing is written to it.
    cpuLog_.reset(std::fopen("6502.log", "w"));
    machine.AttachLog(cpuLog_.get());

    // The Load UEF dialog starts at its list of roots; the cheat finder empty and decimal.
    menu.browser.InitFileBrowser(FileBrowser::HostRoots());
    menu.cheats.InitCheatFinder();

    // --roms names the one place; else roms/ in each of the places the program's data may be.
    std::vector<std::string> places;
    if (!romDirectory.empty()) places.push_back(romDirectory);
    else
        for (const std::string& directory : DataDirectories(programDirectory)) places.push_back(InDirectory(directory, "roms"));
    std::string roms;
    std::string problem;  // the first place's, or the first where a ROM is there but unusable
    bool problemIsMissing = true;
    for (const std::string& place : places) {
        const Status loaded = machine.LoadRom(kOsSlot, place + "/os.rom");
        if (loaded) {
            roms = place;
            break;
        }
        const bool missing = loaded.reason() == ErrnoReason(ENOENT);
        if (problem.empty() || (problemIsMissing && !missing)) {
            problem = place + "/os.rom: " + loaded.reason();
            problemIsMissing = missing;
        }
    }
    if (roms.empty()) {
        const std::string where = WhereRomsGo(places, "os.rom", "os.rgz");
        return Fatal("Cannot load operating system rom (should be roms/os.[rom|rgz|rom.gz])", problem + "\n" + where);
    }
    const std::string basic = roms + "/basic.rom";
    if (Status loaded = machine.LoadRom(kBasicSlot, basic); !loaded) {
        const std::string where = WhereRomsGo({roms}, "basic.rom", "basic.rgz");
        return Fatal("Cannot load BASIC rom (should be roms/basic.[rom|rgz|rom.gz])", basic + ": " + loaded.reason() + "\n" + where);
    }
    LoadExpansionRoms(roms);

    if (Status video = SetUpDisplay(); !video) return Fatal("Cannot setup graphics subsystem", video.reason());
    if (!pcKeyboard.Open()) return Fatal("Cannot setup input devices", "no keyboard could be opened");

    // Without an audio device the machine runs silent.
    (void)sound.Open();

    LoadOptions();
    ApplyTiming();
    ApplyConfiguration();
    LoadKeptRoms();
    machine.Reset();
    return 0;
}

void Emulator::LoadExpansionRoms(const std::string& roms) {
    // The expansions' ROMs are optional: a configuration whose ROM is missing has the hardware
    // without it.
    auto firstOf = [](std::initializer_list<std::string> names) {
        for (const std::string& name : names)
            if (Result<std::vector<std::uint8_t>> image = ReadRomImage(name)) return std::move(*image);
        return std::vector<std::uint8_t>{};
    };
    plus1Rom_ = firstOf({roms + "/plus1.rom"});
    adfsRom_ = firstOf({roms + "/adfs.rom"});
    dfsRom_ = firstOf({roms + "/dfs.rom"});
}

void Emulator::UseConfiguration(int configuration) {
    chosenConfiguration_ = configuration;
    const MachineConfiguration& chosen = kMachineConfigurations[static_cast<std::size_t>(configuration)];
    if (!optionsInForce_ || &machine.Configuration() == &chosen) return;
    ApplyConfiguration();
    PowerOn();
}

void Emulator::ApplyConfiguration() {
    const MachineConfiguration& configuration = kMachineConfigurations[static_cast<std::size_t>(chosenConfiguration_)];
    // The discs stay in their drives through a change of what else is plugged in (a cartridge
    // put in, the joystick interface changed), as they would on the real Plus 3.
    struct DriveContents {
        std::string path;
        bool writeProtect = false;
    };
    std::array<std::optional<DriveContents>, Plus3::kDrives> kept;
    if (plus3) {
        FlushDiscs();
        for (int drive = 0; drive < Plus3::kDrives; ++drive)
            if (const DiscImage* disc = plus3->Disc(drive))
                kept[static_cast<std::size_t>(drive)] = DriveContents{disc->path(), plus3->WriteProtect(drive)};
    }
    machine.expansion().UnplugAll();
    plus1.reset();
    plus3.reset();
    firstByte.reset();
    // In the order a later claim wins: the ROM sockets (a device's own bank comes before them),
    // the Plus 1, the Plus 3, the sideways RAM, a joystick interface on top.
    machine.expansion().Plug(romSockets);
    if (configuration.plus1) {
        plus1.emplace(joystickInterface_ == JoystickInterface::kPlus1 ? joysticks : noJoysticks_, plus1Rom_);
        for (int slot = 1; slot <= Plus1::kSlots; ++slot)
            if (const auto& cartridge = cartridges_[static_cast<std::size_t>(slot - 1)])
                (void)plus1->InsertCartridge(slot, *cartridge);
        // The printer stays plugged into the new Plus 1's port, printing on into its file.
        if (!printerPath_.empty()) {
            if (const Status opened = plus1->printer().Open(printerPath_); !opened) {
                std::fprintf(stderr, "kestrove: cannot print to '%s': %s\n", printerPath_.c_str(), opened.reason().c_str());
                messageLine.Show("Cannot print to " + printerPath_ + ": " + opened.reason());
                printerPath_.clear();
            }
        }
        machine.expansion().Plug(*plus1);
    }
    if (configuration.plus3) {
        plus3.emplace(adfsRom_, dfsRom_);
        machine.expansion().Plug(*plus3);
        for (int drive = 0; drive < Plus3::kDrives; ++drive) {
            const std::optional<DriveContents>& contents = kept[static_cast<std::size_t>(drive)];
            if (!contents) continue;
            if (const Status inserted = plus3->InsertDisc(drive, contents->path); !inserted)
                messageLine.Show("Cannot keep the disc in drive " + std::to_string(drive) + ": " + inserted.reason());
            plus3->SetWriteProtect(drive, contents->writeProtect);
        }
    }
    // The board keeps its RAM while its banks stay the same.
    const std::vector<int> ramBanks = SidewaysRam::CommonBanks(sidewaysRamBanks_);
    if (ramBanks.empty()) sidewaysRam.reset();
    else if (!sidewaysRam || sidewaysRam->banks() != ramBanks) sidewaysRam.emplace(ramBanks);
    if (sidewaysRam) machine.expansion().Plug(*sidewaysRam);
    if (joystickInterface_ == JoystickInterface::kFirstByte) {
        if (const Status fits = FirstByteFits(configuration.plus3); !fits) {
            std::fprintf(stderr, "kestrove: %s\n", fits.reason().c_str());
            messageLine.Show(fits.reason());
        } else {
            firstByte.emplace(joysticks);
            machine.expansion().Plug(*firstByte);
        }
    }
    machine.SetConfiguration(configuration);
    ReportCoveredSockets();
}

void Emulator::ReportCoveredSockets() {
    for (const int bank : romSockets.Banks()) {
        const std::string holder = DeviceHolder(bank);
        if (holder.empty()) continue;
        const std::string message = "The ROM in bank " + std::to_string(bank) + " (" + romSockets.Title(bank) +
                                    ") is out of use: " + holder + " holds the bank";
        std::fprintf(stderr, "kestrove: %s\n", message.c_str());
        messageLine.Show(message);
    }
}

void Emulator::UseSidewaysRam(int banks) {
    banks = std::clamp(banks, 0, SidewaysRam::kMaxBanks);
    if (banks == sidewaysRamBanks_) return;
    sidewaysRamBanks_ = banks;
    if (!optionsInForce_) return;
    ApplyConfiguration();
    machine.SuperHardReset();
}

std::string Emulator::DeviceHolder(int bank) const {
    if (bank == 8 || bank == 9) return "the keyboard";
    if (bank == kBasicSlot || bank == kBasicSlot + 1) return "BASIC";
    if (plus1) {
        for (int slot = 1; slot <= Plus1::kSlots; ++slot)
            if (plus1->cartridge(slot) && (bank == Plus1::EvenBank(slot) || bank == Plus1::OddBank(slot)))
                return "the cartridge in slot " + std::to_string(slot);
        if (bank == Plus1::kRomBank && !plus1Rom_.empty()) return "the Plus 1's ROM";
    }
    if (plus3) {
        if (bank == Plus3::kAdfsBank && !adfsRom_.empty()) return "the Plus 3's ADFS";
        if (bank == Plus3::kDfsBank && !dfsRom_.empty()) return "the DFS (in the Plus 3's sideways RAM)";
    }
    if (sidewaysRam && sidewaysRam->Has(bank)) return "sideways RAM";
    return {};
}

std::string Emulator::BankHolder(int bank) const {
    if (std::string holder = DeviceHolder(bank); !holder.empty()) return holder;
    if (romSockets.Has(bank)) return "ROM: " + romSockets.Title(bank);
    return {};
}

int Emulator::FirstFreeBank() const {
    for (int bank = kSidewaysBankCount - 1; bank >= 0; --bank)
        if (DeviceMayFillBank(bank) && BankHolder(bank).empty()) return bank;
    return -1;
}

Status Emulator::PlaceRom(int bank, const SidewaysRomImage& image) {
    if (bank < 0 || bank >= kSidewaysBankCount) return Error{"there is no bank " + std::to_string(bank) + " (banks are 0-15)"};
    if (sidewaysRam && sidewaysRam->Has(bank)) return sidewaysRam->Load(bank, image.bytes);
    if (const std::string holder = DeviceHolder(bank); !holder.empty())
        return Error{"bank " + std::to_string(bank) + " holds " + holder};
    return romSockets.Insert(bank, image);
}

Status Emulator::InsertRom(int bank, const SidewaysRomImage& image, const std::string& path, bool keep) {
    if (Status placed = PlaceRom(bank, image); !placed) return placed;
    if (keep && settings_) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(path, error);
        settings_->Set(KeptRomSetting(bank), error ? path : absolute.lexically_normal().string());
        SaveSettings();
    }
    if (!optionsInForce_) return Ok();
    ApplyConfiguration();
    machine.SuperHardReset();
    return Ok();
}

Status Emulator::LoadRomIntoBank(int bank, const std::string& path) {
    Result<SidewaysRomImage> image = ReadSidewaysRom(path);
    if (!image) return image.error();
    return InsertRom(bank, *image, path, true);
}

Status Emulator::RemoveRomFromBank(int bank) {
    const bool kept = settings_ && settings_->GetText(KeptRomSetting(bank));
    if (kept) {
        settings_->Remove(KeptRomSetting(bank));
        SaveSettings();
    }
    if (sidewaysRam && sidewaysRam->Has(bank)) {
        // The RAM is left as a fresh board's.
        const std::span<std::uint8_t> ram = sidewaysRam->Bank(bank);
        std::fill(ram.begin(), ram.end(), std::uint8_t{0xFF});
    } else if (romSockets.Has(bank)) {
        romSockets.Remove(bank);
        ApplyConfiguration();
    } else if (!kept) {
        return Error{"bank " + std::to_string(bank) + " holds no ROM of a socket"};
    }
    machine.SuperHardReset();
    return Ok();
}

void Emulator::LoadKeptRoms() {
    if (!settings_) return;
    bool placed = false;
    for (int bank = 0; bank < kSidewaysBankCount; ++bank) {
        const std::optional<std::string> path = settings_->GetText(KeptRomSetting(bank));
        if (!path) continue;
        Result<SidewaysRomImage> image = ReadSidewaysRom(*path);
        const Status used = image ? PlaceRom(bank, *image) : Status(image.error());
        if (!used) {
            const std::string warning = "the ROM kept for bank " + std::to_string(bank) + " is not loaded: " + used.reason();
            std::fprintf(stderr, "kestrove: %s\n", warning.c_str());
            messageLine.Show("The ROM kept for bank " + std::to_string(bank) + " is not loaded");
            continue;
        }
        placed = true;
    }
    if (placed) ApplyConfiguration();
}

void Emulator::UseJoystickInterface(JoystickInterface interface) {
    if (interface == joystickInterface_) return;
    joystickInterface_ = interface;
    if (!optionsInForce_) return;
    ApplyConfiguration();
    PowerOn();
}

Status Emulator::InsertCartridge(int slot, const std::string& path) {
    if (slot < 1 || slot > Plus1::kSlots) return Error{"the Plus 1 has slots 1 and 2"};
    Result<Cartridge> cartridge = Cartridge::Open(path);
    if (!cartridge) return cartridge.error();
    cartridges_[static_cast<std::size_t>(slot - 1)] = *cartridge;
    if (!kMachineConfigurations[static_cast<std::size_t>(chosenConfiguration_)].plus1) {
        EnsurePlus1();
        return Ok();
    }
    if (!optionsInForce_) return Ok();
    ApplyConfiguration();
    PowerOn();
    return Ok();
}

Status Emulator::InsertCartridgePair(int slot, const std::string& upper, const std::string& lower) {
    if (slot < 1 || slot > Plus1::kSlots) return Error{"the Plus 1 has slots 1 and 2"};
    Result<Cartridge> cartridge = Cartridge::Open(upper, lower);
    if (!cartridge) return cartridge.error();
    cartridges_[static_cast<std::size_t>(slot - 1)] = *cartridge;
    if (!kMachineConfigurations[static_cast<std::size_t>(chosenConfiguration_)].plus1) {
        EnsurePlus1();
        return Ok();
    }
    if (!optionsInForce_) return Ok();
    ApplyConfiguration();
    machine.SuperHardReset();
    return Ok();
}

Status Emulator::AddLowerRom(int slot, const std::string& path) {
    if (slot < 1 || slot > Plus1::kSlots) return Error{"the Plus 1 has slots 1 and 2"};
    const std::optional<Cartridge>& inSlot = cartridges_[static_cast<std::size_t>(slot - 1)];
    if (!inSlot) return Error{"slot " + std::to_string(slot) + " holds no cartridge: put its upper ROM in first"};
    Result<std::vector<std::uint8_t>> lower = ReadGzipFile(path, Cartridge::kMaxFileBytes);
    if (!lower) return Error{path + ": " + lower.reason()};
    Result<Cartridge> cartridge = Cartridge::FromHalves(inSlot->upper(), *lower, inSlot->name());
    if (!cartridge) return Error{path + ": " + cartridge.reason()};
    cartridges_[static_cast<std::size_t>(slot - 1)] = *cartridge;
    if (!optionsInForce_) return Ok();
    ApplyConfiguration();
    machine.SuperHardReset();
    return Ok();
}

void Emulator::EnsurePlus1() {
    const MachineConfiguration& chosen = kMachineConfigurations[static_cast<std::size_t>(chosenConfiguration_)];
    if (chosen.plus1) return;
    UseOptionForRun(OptionIndex(kMachineOption), ConfigurationIndex(true, chosen.plus3));
}

void Emulator::RemoveCartridge(int slot) {
    if (slot < 1 || slot > Plus1::kSlots) return;
    cartridges_[static_cast<std::size_t>(slot - 1)].reset();
    if (!optionsInForce_) return;
    ApplyConfiguration();
    PowerOn();
}

void Emulator::FlushDiscs() {
    if (!plus3) return;
    if (const Status flushed = plus3->FlushAll(); !flushed) {
        std::fprintf(stderr, "kestrove: %s\n", flushed.reason().c_str());
        messageLine.Show("Cannot save the disc: " + flushed.reason());
    }
}

void Emulator::EnsurePlus3() {
    const MachineConfiguration& chosen = kMachineConfigurations[static_cast<std::size_t>(chosenConfiguration_)];
    if (chosen.plus3) return;
    UseOptionForRun(OptionIndex(kMachineOption), ConfigurationIndex(chosen.plus1, true));
}

Status Emulator::InsertDisc(int drive, const std::string& path) {
    if (drive < 0 || drive >= Plus3::kDrives) return Error{"the Plus 3 has drives 0 and 1"};
    EnsurePlus3();
    if (!plus3) return Error{"this Electron has no Plus 3 for the disc"};
    return plus3->InsertDisc(drive, path);
}

void Emulator::EjectDisc(int drive) {
    if (!plus3 || drive < 0 || drive >= Plus3::kDrives) return;
    if (const Status ejected = plus3->Eject(drive); !ejected) messageLine.Show("Cannot save the disc: " + ejected.reason());
}

void Emulator::SetDiscWriteProtect(int drive, bool on) {
    if (plus3 && drive >= 0 && drive < Plus3::kDrives) plus3->SetWriteProtect(drive, on);
}

bool Emulator::DiscWriteProtect(int drive) const {
    return plus3 && drive >= 0 && drive < Plus3::kDrives && plus3->WriteProtect(drive);
}

bool Emulator::HasDisc(int drive) const {
    return plus3 && drive >= 0 && drive < Plus3::kDrives && plus3->Disc(drive) != nullptr;
}

Status Emulator::MakeBlankDisc(const std::string& path) { return kestrove::MakeBlankDisc(path); }

Result<DiscCatalogue> Emulator::DiscCatalogueOf(int drive) const {
    if (!HasDisc(drive)) return Error{"no disc in drive " + std::to_string(drive)};
    return plus3->Catalogue(drive);
}

Status Emulator::OpenPrinterFile(const std::string& path) {
    EnsurePlus1();
    if (!plus1) return Error{"this Electron has no Plus 1 for the printer"};
    if (Status opened = plus1->printer().Open(path); !opened) return opened;
    printerPath_ = path;
    return Ok();
}

void Emulator::SaveSettledDiscs() {
    if (!plus3) return;
    const Cycles now = machine.expansion().Now();
    for (int drive = 0; drive < Plus3::kDrives; ++drive) {
        const std::optional<UnsavedWrites> unsaved = plus3->Unsaved(drive);
        if (!unsaved || now < unsaved->last + kDiscSaveDelay) continue;
        if (const Status flushed = plus3->Flush(drive); !flushed) {
            std::fprintf(stderr, "kestrove: %s\n", flushed.reason().c_str());
            messageLine.Show("Cannot save the disc: " + flushed.reason());
        }
    }
}

void Emulator::ReportDisc() {
    if (!plus3 || !plus3->controller().MotorOn()) {
        discReport_.clear();
        return;
    }
    // The latch selects the drive; with neither or both bits set no drive is at work.
    const std::uint8_t select = plus3->controlLatch() & (Plus3::kLatchDrive0 | Plus3::kLatchDrive1);
    if (select != Plus3::kLatchDrive0 && select != Plus3::kLatchDrive1) return;
    const int drive = select == Plus3::kLatchDrive0 ? 0 : 1;
    const std::string report = "Disc " + std::to_string(drive) + ": track " + std::to_string(plus3->drive(drive).headTrack());
    if (report == discReport_) return;
    discReport_ = report;
    messageLine.Show(report);
}

void Emulator::ApplyTiming() {
    machine.SetTiming(chosenTiming_);
    pacer.Start(LinesPerSecond(chosenTiming_));
}

void Emulator::SuperHardReset() {
    ApplyTiming();
    PowerOn();
}

void Emulator::StartWithTiming(TimingModel timing) {
    UseOptionForRun(OptionIndex(kTimingOption), TimingValue(timing));
    ApplyTiming();
}

std::vector<Option> Emulator::Options() const {
    std::vector<Option> options;
    for (const EmulatorOption& row : EmulatorOptions()) options.push_back(row.option);
    return options;
}

int Emulator::OptionValue(std::size_t option) const {
    if (option >= kept_.size()) return 0;
    return forRun_[option].value_or(kept_[option]);
}

void Emulator::Keep(std::size_t option, int value) {
    if (option >= kept_.size()) return;
    const EmulatorOption& row = EmulatorOptions()[option];
    kept_[option] = ValidOptionValue(row.option, value);
    forRun_[option].reset();
    row.set(*this, kept_[option]);
}

std::string Emulator::ChooseOption(std::size_t option, int value) {
    if (option >= kept_.size()) return {};
    Keep(option, value);
    SaveSettings();
    const EmulatorOption& row = EmulatorOptions()[option];
    return row.said ? row.said(*this, kept_[option]) : std::string();
}

void Emulator::UseOptionForRun(std::size_t option, int value) {
    if (option >= kept_.size()) return;
    const EmulatorOption& row = EmulatorOptions()[option];
    forRun_[option] = ValidOptionValue(row.option, value);
    if (optionsInForce_) row.set(*this, *forRun_[option]);
}

// Each option's kept value is read from the settings file under its settings key; one the file
// does not hold, or holds wrongly, keeps its default. The values given for this run go over them.
void Emulator::LoadOptions() {
    if (settings_) settings_->Load();
    const DisplaySettings before = CurrentDisplaySettings();
    const std::span<const EmulatorOption> rows = EmulatorOptions();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (settings_) kept_[i] = ReadSetting(*settings_, rows[i].option);
        rows[i].set(*this, OptionValue(i));
    }
    optionsInForce_ = true;
    // The host's mode follows a screen mode the file changed.
    if (CurrentDisplaySettings() != before) (void)screen.RestorePictureMode();
    if (!settings_) return;
    if (const std::string warning = settings_->Warning(); !warning.empty())
        std::fprintf(stderr, "kestrove: %s\n", warning.c_str());
}

void Emulator::SaveSettings() {
    if (!settings_) return;
    const std::span<const EmulatorOption> rows = EmulatorOptions();
    for (std::size_t i = 0; i < rows.size(); ++i) WriteSetting(*settings_, rows[i].option, kept_[i]);
    if (const Status saved = settings_->Save(); !saved)
        std::fprintf(stderr, "kestrove: cannot save the settings to %s: %s\n", settings_->path().c_str(),
                     saved.reason().c_str());
}

Status Emulator::SetUpDisplay() {
    if (Status opened = screen.Open(320, 256, kWindowTitle); !opened) return opened;
    // In the directory the program runs in, as it always was; else where the build or the
    // install put it.
    const std::string resourceFile =
        FindDataFile(DataDirectories(programDirectory), kGuiResourceFile).value_or(kGuiResourceFile);
    Result<GuiResources> resources = LoadGuiResources(resourceFile);
    if (!resources) return Error{resourceFile + ": " + resources.reason()};

    screen.SetPalette(BuildHostPalette());
    guiScreen.UseResources(std::move(resources.value()));
    display.SetUp(RendererKind::kNarrow);
    screen.SetPictureFormat(320, 256, kNoScaling, kScaleHalfMultiple);
    screen.Refresh();
    pacer.Start(LinesPerSecond(machine.Timing()));
    return Ok();
}

void Emulator::Run() {
    while (Running()) RunFrame();
}

void Emulator::RunFrames(int frames) {
    for (int i = 0; i < frames && Running(); ++i) RunFrame();
}

void Emulator::RunFrame() {
    if (paused_) {
        PausedPass();
        return;
    }
    RunPendingFile();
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

DebugStop Emulator::RunFrameWatched(const DebugHooks& hooks, bool passBreakpoint) {
    if (paused_) {
        PausedPass();
        return {};
    }
    RunPendingFile();
    const DebugStop stop = machine.RunFrameWatched(hooks, passBreakpoint);
    if (machine.AtFrameEnd()) {
        ++framesRun_;
        EndFrame();
    }
    return stop;
}

DebugStop Emulator::StepInstructionWatched(const DebugHooks& hooks) {
    const DebugStop stop = machine.StepWatched(hooks);
    if (machine.AtFrameEnd()) {
        ++framesRun_;
        EndFrame();
    }
    return stop;
}

void Emulator::EndFrame() {
    ReportTape();
    ReportDisc();
    SaveSettledDiscs();
    const bool unpaced = Unpaced();
    // Unpaced, the host's time goes to the machine: one frame in kUnpacedShowEvery is shown.
    const bool shown = !unpaced || ++unpacedFrames_ % kUnpacedShowEvery == 0;
    ShowPicture(display.TakeFinishedFrame() && shown);
    // A key held while the tape runs at full speed would repeat at that speed: a frame that saw
    // a key down takes its real time. Unpaced (F9, unlimited speed), nothing is paced.
    // A frame that ends with the tape loading fast is not paced.
    const int frameLines = display.LinesInLastFrame();
    const int linesToPace = electronKeyboard.AnyKeyDown() || !tape.FastLoading() ? frameLines : 0;
    // Faster than real time (F9, unlimited speed, a tape loading at speed) the device is left
    // silent; the recording goes on in emulated time all the same.
    sound.SetSilentRun(unpaced || linesToPace < frameLines);
    sound.EndFrame(machine.Now());
    if (!unpaced) pacer.Pace(linesToPace);

    ScanKeyboard();
    HostWork();
    // The cassette motor stopped after a recording: the tape is written now, between frames.
    if (tape.recorder().SaveDue()) SaveRecording();
    if (frameLimit_ && framesRun_ >= *frameLimit_) RequestExit();
}

void Emulator::ShowPicture(bool frameDrawn) {
    const std::uint32_t now = host.clock.Milliseconds();
    // While a tape loads at full speed no frame is drawn, but the screen as it stands is, often
    // enough for a listing or a loading screen to be seen building up.
    const bool loadingPictureDue = tape.FastLoading() && now - lastPictureShown_ >= kLoadingPictureMilliseconds;
    if (frameDrawn || loadingPictureDue) {
        if (!frameDrawn) display.DrawStill();
        if (const FrameSurface* frame = display.Frame()) screen.Present(*frame);
        lastPictureShown_ = now;
    } else {
        // The message line still changes.
        RefreshMessageLine();
    }
    display.SetDrawFrames(!tape.FastLoading());
}

void Emulator::PausedPass() {
    RefreshMessageLine();
    host.clock.Sleep(kPausedPassMilliseconds);
    ScanKeyboard();
    HostWork();
}

void Emulator::PowerOn() {
    machine.SuperHardReset();
    poweredOnAt_ = framesRun_;
}

void Emulator::Type(const std::vector<TypedKey>& keys) {
    waitingForStart_.insert(waitingForStart_.end(), keys.begin(), keys.end());
    TypeOnceStarted();
}

void Emulator::TypeOnceStarted() {
    if (waitingForStart_.empty() || !OsStarted()) return;
    electronKeyboard.Type(waitingForStart_);
    waitingForStart_.clear();
}

void Emulator::ScanKeyboard() {
    TypeOnceStarted();
    pcKeyboard.ScanFrame(machine.TakeKeyboardReads());
    // BREAK is wired to the processor's reset, not to the matrix.
    if (electronKeyboard.TakeBreak()) machine.Reset();
}

void Emulator::HostWork() {
    // The menu runs to completion here, with the machine frozen; the keys tested after it are the
    // ones its last poll saw, apart from those still held from it.
    if (pcKeyboard.IsDown(kPcF1)) {
        // No note sounds on under the menu.
        sound.Hold(SoundHold::kMenu, true);
        menu.EnterMenuMode();
        sound.Hold(SoundHold::kMenu, false);
    }
    if (pcKeyboard.IsDown(kPcPageUp)) machine.Reset();
    if (pcKeyboard.IsDown(kPcF12)) RequestExit();
    if (pcKeyboard.IsDown(kPcF11)) monitorRequested_ = true;
    warpHeld_ = pcKeyboard.IsDown(kPcF9);
    if (pcKeyboard.WentDown(kPcPause)) SetPaused(!paused_);
    if (pcKeyboard.WentDown(kPcReturn) && pcKeyboard.AltDown()) {
        ToggleFullScreen();
        // The Return of Alt+Return is the host's: the Electron never sees it.
        pcKeyboard.IgnoreHeldKeys();
    }

    for (HostEvent event = screen.PumpOneMessage(); event != HostEvent::kNone; event = screen.PumpOneMessage()) {
        if (event == HostEvent::kQuit) RequestExit();
        else if (event == HostEvent::kDropFile) OpenDroppedFile(host.display.TakeDroppedFile());
        else if (event == HostEvent::kButtonDown || event == HostEvent::kButtonUp) pointerDown_ = event == HostEvent::kButtonDown;
    }
    ReadJoysticks();
}

void Emulator::ReadJoysticks() {
    if (joystickInterface_ == JoystickInterface::kNone) return;
    for (const KeyEvent& event : pcKeyboard.Events()) joystickFeed.Take(event);
    if (joystickFeed.standIn() == JoystickStandIn::kMouse) {
        const int width = screen.requestedWidth();
        const int height = screen.requestedHeight();
        joystickFeed.SetPointer(host.display.PointerPosition(), width, height, pointerDown_);
    }
    joystickFeed.Fill(host.joysticks, joysticks);
}

void Emulator::OpenDroppedFile(const std::string& path) {
    // What cannot be used is said at once; what can is run as the next frame starts.
    if (const Result<int> kinds = InspectMedia(path); !kinds) {
        messageLine.Show("Cannot open " + FileName(path) + ": " + kinds.reason());
        return;
    }
    RunFileAtNextFrame(path);
}

void Emulator::RunPendingFile() {
    if (!pendingRun_) return;
    const std::string path = std::move(*pendingRun_);
    pendingRun_.reset();
    const Result<std::string> ran = RunFile(path);
    messageLine.Show(ran ? *ran : "Cannot open " + FileName(path) + ": " + ran.reason());
}

Result<std::string> Emulator::RunFile(const std::string& path) {
    const Result<int> kinds = InspectMedia(path);
    if (!kinds) return kinds.error();
    return RunMedia(path, *kinds);
}

Result<std::string> Emulator::RunMedia(const std::string& path, int kinds) {
    const bool start = InForce(kStartSoftwareOption) != 0;
    if (kinds & kMediaRomImage) {
        Result<SidewaysRomImage> image = ReadSidewaysRom(path);
        if (!image) return image.error();
        const int bank = FirstFreeBank();
        if (bank < 0) return Error{"no sideways bank is free for the ROM"};
        if (Status placed = PlaceRom(bank, *image); !placed) return placed.error();
        // Plugged at once; the OS finds it when it starts, at power-on or the next BREAK.
        ApplyConfiguration();
        if (start) machine.SuperHardReset();
        return "ROM: " + image->title + " in bank " + std::to_string(bank) + (start ? "" : " (found at the next BREAK)");
    }
    // A snapshot is the machine as it was, running already: it is restored, not started.
    if (!start || (kinds & kUefClassSnapshot)) {
        if (Status loaded = LoadMedia(path, kinds & ~kMediaRomImage); !loaded) return loaded.error();
        return "Loaded " + FileName(path);
    }
    if (kinds & kUefClassDisc) {
        // A UEF holding both: the tape waits in the deck while the disc boots.
        if (kinds & kUefClassTape)
            if (Status inserted = tape.Insert(path); !inserted) return inserted.error();
        return BootDisc(*this, path);
    }
    if (kinds & kUefClassTape) return StartTape(*this, path);
    return Error{"it holds no tape, disc or snapshot"};
}

void Emulator::RefreshMessageLine() {
    if (!messageLine.Stale()) return;
    // Over the screen as it stands, when frames have gone undrawn.
    if (!display.PictureCurrent()) display.DrawStill();
    if (const FrameSurface* frame = display.Frame()) screen.Present(*frame);
}

void Emulator::ReportTape() {
    if (!tape.MotorOn()) {
        tapeReport_.clear();
        return;
    }
    std::string report = "Tape: motor on";
    const UefFile& file = tape.file();
    if (!tape.HasTape()) {
        report += ", no tape";
    } else if (file.CurrentIndex() < file.Chunks().size()) {
        // The block being read, or the last one read while a tone or a gap plays.
        // Any data chunk, as the ULA's receiver reads it.
        if (const std::optional<TapeBlock> block = TapeBlockAt(file, file.CurrentIndex())) {
            if (block->catalogued) report += ", block " + std::to_string(block->number) + " of " + block->name;
        } else if (const std::size_t comma = tapeReport_.find(", block"); comma != std::string::npos) {
            report += tapeReport_.substr(comma);
        }
    }
    if (report == tapeReport_) return;
    tapeReport_ = report;
    messageLine.Show(report);
}

void Emulator::ToggleFullScreen() {
    // A host that cannot switch stays as it is.
    (void)host.display.SetFullScreen(!host.display.FullScreen());
    screen.Refresh();
}

void Emulator::SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    sound.Hold(SoundHold::kPaused, paused);
    messageLine.Hold(paused ? "Paused" : "");
}

void Emulator::ShutDown() {
    // A recording the motor never stopped for is written all the same, and so is every disc.
    if (tape.recorder().Unsaved()) SaveRecording();
    if (const Status stopped = StopSoundRecording(); !stopped)
        std::fprintf(stderr, "kestrove: cannot write the sound recording '%s': %s\n", sound.Recorder().Path().c_str(),
                     stopped.reason().c_str());
    FlushDiscs();
    menu.browser.FreeFileBrowser();
    menu.cheats.FreeCheatFinder();
    display.ShutDown();
    screen.Close();
    legacy_.ShutDown();
}

Result<int> Emulator::InspectMedia(const std::string& path) {
    if (IsRomImageName(path)) {
        if (Result<SidewaysRomImage> image = ReadSidewaysRom(path); !image) return image.error();
        return int{kMediaRomImage};
    }
    // A disc image file (.ssd, .adf...) is a disc by its name; its contents are checked as it goes
    // into the drive.
    if (const std::optional<DiscFormat> format = DiscFormatForName(path); format && *format != DiscFormat::kUef)
        return int{kUefClassDisc};
    return InspectUefFile(path);
}

Status Emulator::LoadMedia(const std::string& path, int kinds) {
    // The menu is open: what starts, starts as it closes.
    const bool starts = InForce(kStartSoftwareOption) != 0 && !(kinds & kUefClassSnapshot) &&
                        (kinds & (kUefClassTape | kUefClassDisc));
    if (starts) {
        RunFileAtNextFrame(path);
        return Ok();
    }
    if (kinds & kMediaRomImage) {
        const Result<std::string> placed = RunMedia(path, kinds);
        if (!placed) return placed.error();
        messageLine.Show(*placed);
        return Ok();
    }
    Status loaded = Ok();
    auto keepFirstError = [&loaded](Status status) {
        if (loaded && !status) loaded = std::move(status);
    };
    if (kinds & kUefClassTape) keepFirstError(tape.Insert(path));
    if (kinds & kUefClassDisc)
        keepFirstError(InsertDisc(0, path));
    if (kinds & kUefClassSnapshot) keepFirstError(LoadState(path));
    return loaded;
}

void Emulator::SaveRecording() {
    TapeRecorder& recorder = tape.recorder();
    const bool overflowed = recorder.Overflowed();
    std::string message;
    if (const Status saved = recorder.Save(); !saved) {
        message = "cannot record to '" + recorder.path() + "': " + saved.reason();
    } else if (overflowed && !overflowReported_) {
        message = "recorded to '" + recorder.path() + "' only the first 16 MB the Electron sent";
        overflowReported_ = true;
    } else {
        return;
    }
    std::fprintf(stderr, "kestrove: %s\n", message.c_str());
    // A window's user sees no stderr: the message line says it now, and the menu the next time it
    // opens.
    message[0] = static_cast<char>(message[0] - 'a' + 'A');
    messageLine.Show(message);
    notice_ = std::move(message);
}

std::vector<TapeBlock> Emulator::TapeBlocks() const {
    if (!tape.HasTape()) return {};
    return ListTapeBlocks(tape.file());
}

std::optional<std::size_t> Emulator::TapePosition() const {
    if (tape.ChunkKind() == TapeDeck::kKindNone) return std::nullopt;
    return tape.Position();
}

Status Emulator::RecordTape(const std::string& path) {
    // What was recorded to the last file and is not yet written goes there first.
    if (tape.recorder().Unsaved()) SaveRecording();
    // The directory must take a new file now, not only when the motor stops.
    std::string directory = path.substr(0, path.find_last_of('/') + 1);
    if (directory.empty()) directory = ".";
    if (::access(directory.c_str(), W_OK) != 0) return Error{ErrnoReason(errno)};
    tape.recorder().Start(path);
    return Ok();
}

Status Emulator::RecordSound(const std::string& path) {
    // The recording starts at the machine's present: what it played before is not in it.
    tone.RunUntil(machine.Now());
    sound.EndFrame(machine.Now());
    return sound.Recorder().Start(path);
}

Status Emulator::StopSoundRecording() {
    if (!sound.Recorder().Recording()) return Ok();
    sound.EndFrame(machine.Now());
    return sound.Recorder().Stop();
}

std::string Emulator::TakeNotice() { return std::exchange(notice_, {}); }

Status Emulator::SaveState(const std::string& path) { return SaveSnapshot(machine, path); }

Status Emulator::LoadState(const std::string& path) {
    // A snapshot with sideways RAM is loaded into a machine with the same banks of RAM: the board
    // is plugged in (or changed) for the run first.
    if (const Result<std::vector<StateChunk>> chunks = ReadSnapshotDeviceChunks(path)) {
        if (const std::optional<std::vector<int>> banks = SidewaysRam::BanksInState(*chunks)) {
            for (int count = 0; count <= SidewaysRam::kMaxBanks; ++count)
                if (SidewaysRam::CommonBanks(count) == *banks && count != sidewaysRamBanks_)
                    UseOptionForRun(OptionIndex(kSidewaysRamOption), count);
        }
    }
    std::string madeOn;
    if (Status loaded = LoadSnapshot(machine, path, &madeOn); !loaded) return loaded;
    // A snapshot made with other expansions loads all the same: what it holds of them is left.
    const std::string_view here = machine.Configuration().name;
    if (!madeOn.empty() && madeOn != here)
        messageLine.Show("Snapshot made on " + madeOn + ", loaded into " + std::string(here));
    return Ok();
}

Status Emulator::GrabScreen(const std::string& path) {
    const FrameSurface picture = display.GrabPicture();
    if (!picture.Exists()) return Error{"there is no picture to grab"};
    return WriteScreenGrab(picture, screen.palette(), path);
}

DisplaySettings Emulator::CurrentDisplaySettings() const {
    const RendererKind kind = display.Renderer();
    return {kind == RendererKind::kDoubled || kind == RendererKind::kWide, screen.scaleWhen(), screen.scalingType()};
}

void Emulator::ApplyDisplaySettings(const DisplaySettings& settings) {
    Keep(OptionIndex(kHighResolutionOption), settings.highResolution ? 1 : 0);
    Keep(OptionIndex(kScaleWhenOption), settings.scaleWhen);
    Keep(OptionIndex(kScalingOption), ScalingValue(settings.scalingType));
    SaveSettings();
}

void Emulator::UseDisplaySettings(const DisplaySettings& settings) {
    // The settings in force already keep their renderer and its frame.
    if (settings == CurrentDisplaySettings()) return;
    // At 640 pixels, stretching always takes the 640x256 frame and stretches its rows too.
    const RendererKind kind = !settings.highResolution            ? RendererKind::kNarrow
                              : settings.scaleWhen > kWorstCaseScaling ? RendererKind::kWide
                                                                       : RendererKind::kDoubled;
    const FrameFormat format = FormatOf(kind);
    screen.SetPictureFormat(format.width, format.height, settings.scaleWhen, settings.scalingType);
    display.SelectRenderer(kind);
}

int Emulator::Fatal(const char* message, const std::string& detail) {
    host.alert.ShowFatalError(kFatalErrorTitle, std::string(message) + "\n" + detail);
    legacy_.ShutDown();
    return 1;
}

}  // namespace kestrove
