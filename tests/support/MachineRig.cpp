#include "tests/support/MachineRig.h"

#include <utility>

#include "core/MachineConfiguration.h"
#include "input/Typing.h"
#include "tests/support/ElectronConstants.h"

namespace kestrove::test {

namespace {

// An expansion's ROM image from the ROM directory; empty when it is not there, as the program
// then has the hardware without it.
std::vector<std::uint8_t> OptionalRom(const std::filesystem::path& file) {
    Result<std::vector<std::uint8_t>> image = ReadRomImage(file.string());
    return image ? std::move(*image) : std::vector<std::uint8_t>{};
}

}  // namespace

MachineRig::MachineRig()
    // Only a reference to the machine, which is built after the display; the cast keeps GCC
    // from taking it for a use of the machine before it exists.
    : display(static_cast<Machine&>(machine)), machine(tone, display, tape, electronKeyboard.matrix()), tape(machine) {}

bool MachineRig::Boot() {
    // Created at every start, as the program does: the processor logs what it cannot execute.
    cpuLog_.reset(std::fopen("6502.log", "w"));
    machine.AttachLog(cpuLog_.get());

    const std::filesystem::path roms = SharedDir() / "roms";
    if (!machine.LoadRom(kOsSlot, (roms / "os.rom").string())) return false;
    if (!machine.LoadRom(kBasicSlot, (roms / "basic.rom").string())) return false;
    plus1Rom_ = OptionalRom(roms / "plus1.rom");
    adfsRom_ = OptionalRom(roms / "adfs.rom");
    dfsRom_ = OptionalRom(roms / "dfs.rom");

    display.SetUp(RendererKind::kNarrow);
    if (!pcKeyboard.Open()) return false;
    // The options' defaults that reach the machine: keys by position, tape loading at speed.
    electronKeyboard.SetKeyMap(KeyMap::kElectron);
    tape.EnableFastLoading(true);
    machine.SetTiming(timing_);

    // The configuration the program starts in: a Plus 1 (its joystick port the one the
    // joysticks are plugged into) and a Plus 3, in the order a later claim wins.
    const MachineConfiguration& configuration = kMachineConfigurations[kDefaultConfiguration];
    if (configuration.plus1) {
        plus1.emplace(joysticks, plus1Rom_);
        machine.expansion().Plug(*plus1);
    }
    if (configuration.plus3) {
        plus3.emplace(adfsRom_, dfsRom_);
        machine.expansion().Plug(*plus3);
    }
    machine.SetConfiguration(configuration);
    machine.Reset();
    return true;
}

void MachineRig::StartWithTiming(TimingModel timing) {
    timing_ = timing;
    machine.SetTiming(timing);
}

void MachineRig::RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
        machine.RunFrame();
        ++framesRun_;
        EndFrame();
    }
}

int MachineRig::StepInstruction(bool reference) {
    const int ticks = reference ? machine.StepReference() : machine.Step();
    if (machine.AtFrameEnd()) {
        ++framesRun_;
        EndFrame();
    }
    return ticks;
}

void MachineRig::EndFrame() {
    // The frame just drawn is taken; while the tape loads at full speed the next are not drawn
    // (their lines still take the display's RAM cycles).
    (void)display.TakeFinishedFrame();
    display.SetDrawFrames(!tape.FastLoading());
    // The listener takes the tone's changes once a frame.
    tone.RunUntil(machine.Now());
    tone.TakeSteps();
    // The keyboard scan: the key events since the last one reach the Electron's keyboard, which
    // learns what the machine read of it; a typed BREAK resets the processor.
    if (!typeLater_.empty() && framesRun_ >= typeFrom_) {
        Type(typeLater_);
        typeLater_.clear();
    }
    pcKeyboard.ScanFrame(machine.TakeKeyboardReads());
    if (electronKeyboard.TakeBreak()) machine.Reset();
}

int MachineRig::TypeText(const std::string& text, std::uint32_t fromFrame) {
    const std::vector<TypedKey> keys = KeysForTestText(text);
    if (fromFrame > framesRun_ || !typeLater_.empty()) {
        typeLater_.insert(typeLater_.end(), keys.begin(), keys.end());
        typeFrom_ = fromFrame;
    } else {
        Type(keys);
    }
    return static_cast<int>(LeastTypingScans(keys));
}

bool MachineRig::RunUntilTyped(int maxFrames) {
    for (int frame = 0; frame < maxFrames && Typing(); ++frame) RunFrames(1);
    return !Typing();
}

std::vector<TypedKey> KeysForTestText(const std::string& text) {
    char bad = 0;
    const std::optional<std::vector<TypedKey>> keys = KeysForPlainText(text, &bad);
    EXPECT_TRUE(keys.has_value()) << "no Electron key types '" << bad << "'";
    return keys.value_or(std::vector<TypedKey>{});
}

std::vector<std::uint8_t> TokenisedBasic(const std::string& lines) {
    MachineRig t;
    EXPECT_TRUE(t.Boot());
    t.RunFrames(100);
    t.RunFrames(t.TypeText(lines) + 10);
    const auto ram = t.machine.Ram();
    const int top = ram[kBasicTop] | ram[kBasicTop + 1] << 8;
    EXPECT_GT(top, kPage + 2) << "the typed program is not in memory";
    if (top <= kPage || top > kRamSize) return {};
    return std::vector<std::uint8_t>(ram.begin() + kPage, ram.begin() + top);
}

std::vector<std::string> ScreenLines(const MachineRig& rig) { return ScreenLines(rig.machine, rig.display); }

std::string ScreenText(const MachineRig& rig) { return ScreenText(rig.machine, rig.display); }

}  // namespace kestrove::test
