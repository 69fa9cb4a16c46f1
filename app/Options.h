#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/Machine.h"
#include "gui/Option.h"
#include "video/HostScreen.h"

namespace kestrove {

class Emulator;
class SettingsFile;

// An option as the emulator carries it: what the menu, the settings file and the command line
// read of it (gui/Option.h), the setter that puts a value in force, and, where a change made in
// the menu wants a word on the message line, what that says.
struct EmulatorOption {
    Option option;
    void (*set)(Emulator& emulator, int value);
    std::string (*said)(const Emulator& emulator, int value) = nullptr;
};

// The keys of the options the program reaches by name.
inline constexpr std::string_view kTimingOption = "timing";
inline constexpr std::string_view kMachineOption = "machine";
inline constexpr std::string_view kSoundOption = "sound";
inline constexpr std::string_view kHighResolutionOption = "high-resolution";
inline constexpr std::string_view kScaleWhenOption = "scale-when";
inline constexpr std::string_view kScalingOption = "scaling";
inline constexpr std::string_view kStartSoftwareOption = "start-software";
inline constexpr std::string_view kSidewaysRamOption = "sideways-ram";

// The timing option's values, and the timings they stand for.
inline constexpr int kTimingInstruction = 0;
inline constexpr int kTimingCycle = 1;
TimingModel TimingOf(int value);
int TimingValue(TimingModel timing);
// The scaling option's value (0 half multiple, 1 any) as the screen takes it.
ScalingType ScalingTypeOf(int value);
int ScalingValue(ScalingType type);

// Every option of the program, each declared once, in the order the settings dialog and --help
// show them.
std::span<const EmulatorOption> EmulatorOptions();
// The index in EmulatorOptions() of the option whose key is `key`; the table's size for none.
std::size_t OptionIndex(std::string_view key);

// The word the settings file keeps for a value: "on" or "off", a choice's word, a number.
std::string SettingWord(const Option& option, int value);
// The option's value as the settings file holds it, or its default when the file does not hold
// it or holds something it cannot be (the file's warning then says so). A choice's former word
// reads as its value.
int ReadSetting(const SettingsFile& settings, const Option& option);
void WriteSetting(SettingsFile& settings, const Option& option, int value);

// The value a word of the option's flag means, or nothing when it means none.
std::optional<int> FlagValue(const Option& option, std::string_view word);
// The words the option's flag takes, as --help and its refusals list them: "instruction or cycle".
std::string FlagWords(const Option& option);
// --help's lines for the options' flags, and its list of the settings file's lines.
std::string OptionFlagsHelp();
std::string SettingsFileHelp();

}  // namespace kestrove
