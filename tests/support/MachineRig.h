#pragma once

// The Electron as the emulator wires it, without the emulator: the machine with its display,
// tone, tape deck and keyboards, the Plus 1 and Plus 3 of the configuration the program starts
// in, the real ROMs, typing, and frames run with what the frame loop does for the machine at
// each frame's end. Machine level: nothing of the menu, the monitor, the host's window or sound.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Machine.h"
#include "expansion/Plus1.h"
#include "expansion/Plus3.h"
#include "host/headless/Headless.h"
#include "input/ElectronKeyboard.h"
#include "input/Joystick.h"
#include "input/PcKeyboard.h"
#include "media/TapeDeck.h"
#include "sound/ToneGenerator.h"
#include "tests/support/ScreenText.h"
#include "tests/support/TestSupport.h"
#include "video/Display.h"

namespace kestrove::test {

class MachineRig {
public:
    MachineRig();
    MachineRig(const MachineRig&) = delete;
    MachineRig& operator=(const MachineRig&) = delete;

    // Starts the machine as the program's start-up does: the OS and BASIC from the shared ROM
    // directory (and the expansions' ROMs from it when there), the display drawing 320 pixels
    // wide, the keyboard open, the timing chosen (the cycle timing unless StartWithTiming chose
    // another), the Plus 1 and Plus 3 plugged in, and a reset. False without the ROMs.
    bool Boot();
    // The timing from the start, as --timing gives it: in force at once, and the one Boot puts
    // in force.
    void StartWithTiming(TimingModel timing);

    // Runs `frames` frames of the machine, each followed by the frame loop's work for it.
    void RunFrames(int frames);
    // One instruction (`reference`: timed by the tick-by-tick walk of its access pattern); when
    // it completes a frame, the frame loop's work follows. Returns the ticks it took.
    int StepInstruction(bool reference = false);
    // Frames completed by RunFrames and StepInstruction.
    std::uint32_t FramesRun() const { return framesRun_; }

    // Types text on the Electron keyboard as the emulator types (ElectronKeyboard::Type), from
    // the next frame or, when later, the end of frame `fromFrame`: each key held 2 frames and
    // released 2 (4 before a repeat of the same key), each longer while the software does not
    // read it. Returns the frames typing takes at the least once it has begun; run at least
    // that many, or RunUntilTyped.
    int TypeText(const std::string& text, std::uint32_t fromFrame = 0);
    void Type(const std::vector<TypedKey>& keys) { electronKeyboard.Type(keys); }
    // Runs frames until nothing is left to type, `maxFrames` at most; false if something was.
    bool RunUntilTyped(int maxFrames);
    bool Typing() const { return !typeLater_.empty() || electronKeyboard.Typing(); }

    // In the order the emulator builds them. The keyboard is scanned once a frame through the PC
    // keyboard, whose keys come from `keys`: a script over no keyboard at all. Text is typed
    // through the Electron keyboard, as the emulator types it.
    ScratchDirectory directory;
    NullKeyboard hostKeyboard;
    KeyScript keys{hostKeyboard};
    ElectronKeyboard electronKeyboard;
    PcKeyboard pcKeyboard{keys, electronKeyboard};
    Display display;
    ToneGenerator tone;
    Machine machine;
    TapeDeck tape;
    // What the Plus 1's joystick port reads: no controller, nothing standing in for one.
    JoystickState joysticks;
    std::optional<Plus1> plus1;
    std::optional<Plus3> plus3;

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    // What the frame loop does for the machine once it has completed a frame.
    void EndFrame();

    TimingModel timing_ = TimingModel::kCycle;
    std::vector<TypedKey> typeLater_;  // TypeText's keys until their frame
    std::uint32_t typeFrom_ = 0;
    std::uint32_t framesRun_ = 0;
    std::vector<std::uint8_t> plus1Rom_;
    std::vector<std::uint8_t> adfsRom_;
    std::vector<std::uint8_t> dfsRom_;
    std::unique_ptr<std::FILE, FileCloser> cpuLog_;
};

// The keys that type `text` as it is (a newline is RETURN), for tests; none, with a failure
// naming the character, when the Electron has no key for one.
std::vector<TypedKey> KeysForTestText(const std::string& text);

// A BASIC program as BASIC stores it (PAGE to TOP): typed into a freshly booted machine, which
// tokenises it, and copied out of RAM. `lines` are typed as they are, "\n" ending each line.
std::vector<std::uint8_t> TokenisedBasic(const std::string& lines);

// The characters on the rig's Electron screen (see ScreenText.h).
std::vector<std::string> ScreenLines(const MachineRig& rig);
std::string ScreenText(const MachineRig& rig);

}  // namespace kestrove::test
