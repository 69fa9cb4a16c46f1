// The program's options, each declared once: the settings dialog's pages, the settings file's
// lines, the command line's flags and --help are all made from this table.
#include "app/Options.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "app/Emulator.h"
#include "app/SettingsFile.h"

namespace kestrove {

namespace {

// The cycle timing is the default: loaders that time the tape's bytes themselves, and programs
// that reprogram the interrupts, need the chip's own cycle counts. The instruction timing is the
// older, cheaper model (each instruction a fixed pattern, a 312-line frame), kept for those who
// chose it.
constexpr OptionWord kTimingChoices[] = {
    {"instruction", "Timing: instruction",
     "each instruction charged as a fixed pattern of cycles (the older model: RAM code in modes 4-6 runs about a "
     "quarter fast, and programs that time the tape or the interrupts themselves may fail)",
     "described"},
    {"cycle", "Timing: cycle",
     "every bus cycle at the chip's own tick, RAM reached in 1 MHz slots beside the display, the interrupts on a "
     "real Electron's lines, the tape at its baud rate",
     "hardware"},
};

// The configurations' words and captions, from the machine's own table.
constexpr auto kConfigurationChoices = [] {
    // One word per machine configuration, sized from kMachineConfigurations at compile time. Each
    // entry's name becomes the word and its caption the caption, with no help text.
    std::array<OptionWord, kMachineConfigurations.size()> words{};
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = {kMachineConfigurations[i].name, kMachineConfigurations[i].caption};
    return words;
}();

// A value is an index into this array: the speed option's apply lambda treats 1 as unlimited and
// every other value as real.
constexpr OptionWord kSpeedChoices[] = {
    {"real", "Speed: real"},
    {"unlimited", "Speed: unlimited"},
};

// Value 1 selects KeyMap::kPcSymbols in the keymap row's apply lambda; any other value selects the
// Electron layout.
constexpr OptionWord kKeyMapChoices[] = {
    {"electron", "Key map: Electron layout", "the PC's keys press the Electron keys in their places"},
    {"pc", "Key map: PC symbols", "a character typed on the PC types that character on the Electron"},
};

// The Graphics Setup dialog's radio groups, in their order.
constexpr OptionWord kScaleWhenChoices[] = {
    {"0", "No scaling"},
    {"1", "Worst case scaling"},
    {"2", "Always scale"},
};
// ScalingTypeOf maps index 1 to kScaleAny and any other value to kScaleHalfMultiple, so this order
// must stay.
constexpr OptionWord kScalingChoices[] = {
    {"half-multiple", "Half multiple"},
    {"any", "Any"},
};

// The joystick's interface and its stand-in, in their enums' order.
constexpr OptionWord kJoystickChoices[] = {
    {"none", "Joystick: none", "no joystick interface reads the joysticks"},
    {"plus1", "Joystick: Plus 1", "the Plus 1's analogue port (with a Plus 1 in the configuration)"},
    {"firstbyte", "Joystick: First Byte", "the First Byte interface at &FCC0 (not with a Plus 3)"},
};
constexpr OptionWord kStandInChoices[] = {
    {"none", "Stand-in: none", "game controllers only"},
    {"keys", "Stand-in: arrow keys", "the arrow keys move joystick 1 and Alt fires"},
    {"mouse", "Stand-in: mouse", "the mouse's place over the picture is joystick 1, its button fires"},
};

// --tape-speed's words for Fast loading off and on.
constexpr OptionWord kTapeSpeedWords[] = {
    {"real", {}, "the tape plays at the Electron's pace with every frame drawn (for loading screens)"},
    {"fast", {}, "while the cassette motor runs, the machine runs as fast as the host allows and the screen is shown every 40 ms"},
};

// The volume runs from 10 to 100 in steps of 10. Dividing by kPercent turns, for example, 70 into
// the 0.7 that SetVolume receives.
constexpr int kMinSoundVolume = 10;
constexpr int kSoundVolumeStep = 10;
constexpr int kFullSoundVolume = 100;
constexpr float kPercent = 100.0f;

// Each row pairs an Option description with a lambda that applies a value to the Emulator; some
// rows also have a lambda that builds the message text for a value. The loops below walk this
// array in order, so row order is the order of --help and of the settings-file help, and
// OptionIndex returns a position in it.
const EmulatorOption kOptions[] = {
    {{.key = kTimingOption,
      .settingsKey = "machine.timing",
      .page = OptionPage::kMachine,
      .kind = OptionKind::kChoice,
      .caption = "Timing",
      .defaultValue = kTimingCycle,
      .choices = kTimingChoices,
      .flag = {.name = "--timing",
               .argument = "T",
               .help = "the machine's timing for this run (Settings > Machine sets it from the next super-hard "
                       "reset and keeps it)"}},
     [](Emulator& e, int v) { e.SetNextTiming(TimingOf(v)); },
     // The timing takes effect at a super-hard reset: the message says whether one is still to come.
     [](const Emulator& e, int v) {
         // v indexes kTimingChoices directly, so it must be a valid index. The message compares
         // the machine's current timing with the one v names: if they match it ends with " (in
         // force)", otherwise with " from the next super-hard reset".
         return std::string(kTimingChoices[v].caption) +
                (e.machine.Timing() == TimingOf(v) ? " (in force)" : " from the next super-hard reset");
     }},
    {{.key = kMachineOption,
      .settingsKey = "machine.configuration",
      .page = OptionPage::kMachine,
      .kind = OptionKind::kChoice,
      .caption = "Configuration",
      .defaultValue = kDefaultConfiguration,
      .choices = kConfigurationChoices,
      .flag = {.name = "--machine",
               .argument = "NAME",
               .help = "the Electron's expansions for this run (Settings > Machine keeps its own choice): "
                       "the Electron alone, with a Plus 1, with a Plus 3, or with both"}},
     [](Emulator& e, int v) { e.UseConfiguration(v); },
     // A change of what is in the expansion port switches the machine off and on.
     [](const Emulator&, int v) {
         // v is used as an index into kMachineConfigurations without a range check.
         return std::string(kMachineConfigurations[static_cast<std::size_t>(v)].caption) + " (switched off and on)";
     }},
    {{.key = kSidewaysRamOption,
      .settingsKey = "machine.sideways-ram",
      .page = OptionPage::kMachine,
      .kind = OptionKind::kNumber,
      .caption = "Sideways RAM banks",
      .defaultValue = 0,
      .min = 0,
      .max = SidewaysRam::kMaxBanks,
      .step = 1,
      .flag = {.name = "--sideways-ram",
               .argument = "N",
               .help = "this many 16 KB banks of sideways RAM this run (Settings > Machine keeps its own choice): "
                       "banks 5, 6, 7 and 14, in that order; they keep their bytes through BREAK"}},
     [](Emulator& e, int v) { e.UseSidewaysRam(v); },
     [](const Emulator&, int v) {
         // Zero banks gets its own wording. For example, v = 2 gives "Sideways RAM: 2 x 16 KB
         // (switched off and on)".
         return v == 0 ? std::string("No sideways RAM (switched off and on)")
                       : "Sideways RAM: " + std::to_string(v) + " x 16 KB (switched off and on)";
     }},
    {{.key = kStartSoftwareOption,
      .settingsKey = "machine.start-software",
      .page = OptionPage::kMachine,
      .kind = OptionKind::kSwitch,
      .caption = "Start software when loading",
      .defaultValue = 1,
      .flag = {.name = "--insert-only",
               .value = 0,
               .help = "a FILE, a dropped file or the Load UEF dialog's choice is only inserted this run, "
                       "not started (Settings > Machine > Start software when loading keeps its own choice)"}},
     [](Emulator&, int) {}},
    {{.key = "speed",
      .settingsKey = "machine.speed",
      .page = OptionPage::kMachine,
      .kind = OptionKind::kChoice,
      .caption = "Speed",
      .defaultValue = 0,
      .choices = kSpeedChoices},
     [](Emulator& e, int v) { e.SetUnlimitedSpeed(v == 1); }},
    {{.key = "message-line",
      .settingsKey = "display.message-line",
      .page = OptionPage::kDisplay,
      .kind = OptionKind::kSwitch,
      .caption = "Show messages",
      .defaultValue = 1},
     [](Emulator& e, int v) { e.messageLine.SetEnabled(v != 0); }},
    {{.key = "filtered-scaling",
      .settingsKey = "display.filtered-scaling",
      .page = OptionPage::kDisplay,
      .kind = OptionKind::kSwitch,
      .caption = "Filtered scaling",
      .defaultValue = 0},
     [](Emulator& e, int v) { e.host.display.SetFilteredScaling(v != 0); }},
    {{.key = kHighResolutionOption,
      .settingsKey = "display.high-resolution",
      .page = OptionPage::kScreenMode,
      .kind = OptionKind::kSwitch,
      .caption = "High Resolution",
      .defaultValue = 0},
     [](Emulator& e, int v) {
         // Each screen-mode option reads the whole current DisplaySettings, changes only its own
         // field and applies the result, so the other fields keep their values.
         DisplaySettings settings = e.CurrentDisplaySettings();
         settings.highResolution = v != 0;
         e.UseDisplaySettings(settings);
     }},
    {{.key = kScaleWhenOption,
      .settingsKey = "display.scale-when",
      .page = OptionPage::kScreenMode,
      .kind = OptionKind::kChoice,
      .caption = "Scale when",
      .defaultValue = kNoScaling,
      .choices = kScaleWhenChoices},
     [](Emulator& e, int v) {
         // The same read-change-apply pattern as High Resolution, here for the scale-when choice
         // index.
         DisplaySettings settings = e.CurrentDisplaySettings();
         settings.scaleWhen = v;
         e.UseDisplaySettings(settings);
     }},
    {{.key = kScalingOption,
      .settingsKey = "display.scaling",
      .page = OptionPage::kScreenMode,
      .kind = OptionKind::kChoice,
      .caption = "Scaling type",
      .defaultValue = 0,
      .choices = kScalingChoices},
     [](Emulator& e, int v) {
         // The choice index goes through ScalingTypeOf before it is stored.
         DisplaySettings settings = e.CurrentDisplaySettings();
         settings.scalingType = ScalingTypeOf(v);
         e.UseDisplaySettings(settings);
     }},
    {{.key = kSoundOption,
      .settingsKey = "sound.on",
      .page = OptionPage::kSound,
      .kind = OptionKind::kSwitch,
      .caption = "Sound on",
      .defaultValue = 1,
      .flag = {.name = "--mute", .value = 0, .help = "no sound this run (Settings > Sound keeps its own choice)"}},
     [](Emulator& e, int v) { e.sound.Hold(SoundHold::kSwitchedOff, v == 0); }},
    {{.key = "volume",
      .settingsKey = "sound.volume",
      .page = OptionPage::kSound,
      .kind = OptionKind::kNumber,
      .caption = "Volume",
      .defaultValue = kFullSoundVolume,
      .min = kMinSoundVolume,
      .max = kFullSoundVolume,
      .step = kSoundVolumeStep,
      .unit = "%"},
     [](Emulator& e, int v) { e.sound.SetVolume(static_cast<float>(v) / kPercent); },
     [](const Emulator& e, int v) {
         // For example, v = 70 while the sound option is not in force gives "Volume 70% (sound
         // off)".
         return "Volume " + std::to_string(v) + "%" + (e.InForce(kSoundOption) ? "" : " (sound off)");
     }},
    {{.key = "keymap",
      .settingsKey = "keyboard.map",
      .page = OptionPage::kKeyboard,
      .kind = OptionKind::kChoice,
      .caption = "Key map",
      .defaultValue = 0,
      .choices = kKeyMapChoices,
      .flag = {.name = "--keymap",
               .argument = "MAP",
               .help = "how the PC keyboard types this run (Settings > Keyboard keeps its own choice)"}},
     [](Emulator& e, int v) { e.UseKeyMap(v == 1 ? KeyMap::kPcSymbols : KeyMap::kElectron); }},
    {{.key = "joystick",
      .settingsKey = "joystick.interface",
      .page = OptionPage::kKeyboard,
      .kind = OptionKind::kChoice,
      .caption = "Joystick",
      .defaultValue = static_cast<int>(JoystickInterface::kPlus1),
      .choices = kJoystickChoices,
      .flag = {.name = "--joystick",
               .argument = "J",
               .help = "the interface the joysticks (game controllers) are plugged into this run (Settings > "
                       "Keyboard keeps its own choice)"}},
     [](Emulator& e, int v) { e.UseJoystickInterface(static_cast<JoystickInterface>(v)); }},
    {{.key = "joystick-stand-in",
      .settingsKey = "joystick.stand-in",
      .page = OptionPage::kKeyboard,
      .kind = OptionKind::kChoice,
      .caption = "Joystick stand-in",
      .defaultValue = static_cast<int>(JoystickStandIn::kNone),
      .choices = kStandInChoices},
     [](Emulator& e, int v) { e.joystickFeed.SetStandIn(static_cast<JoystickStandIn>(v)); }},
    {{.key = "fast-loading",
      .settingsKey = "tape.fast-loading",
      .page = OptionPage::kTape,
      .kind = OptionKind::kSwitch,
      .caption = "Fast loading",
      .defaultValue = 1,
      .flag = {.name = "--tape-speed",
               .argument = "S",
               .words = kTapeSpeedWords,
               .help = "how the tape plays this run (Settings > Tape > Fast loading keeps its own choice)"}},
     [](Emulator& e, int v) { e.tape.EnableFastLoading(v != 0); },
     [](const Emulator&, int v) {
         // Any nonzero v reads as fast loading on.
         return std::string(v ? "Fast loading on: the tape runs at full speed"
                              : "Fast loading off: the tape runs at the Electron's pace");
     }},
};

// A switch's value is an index here: 0 is "off" and 1 is "on".
constexpr OptionWord kSwitchWords[] = {{"off"}, {"on"}};

// The words a switch or a choice is written with: a choice's own, "off" and "on" for a switch.
std::span<const OptionWord> WordsOf(const Option& option) {
    if (option.kind == OptionKind::kSwitch) return kSwitchWords;
    return option.choices;
}

// "a", "a or b", "a, b or c".
std::string JoinedWithOr(const std::vector<std::string>& words) {
    // For ["a", "b", "c"], i = 1 adds ", " and i = 2 adds " or ", giving "a, b or c". An empty
    // list gives an empty string.
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
        text += words[i];
    }
    return text;
}

// The whole text must parse as an int. Trailing characters (for example "4x"), a value that
// overflows, or one outside [min, max] all give nullopt. from_chars takes no leading spaces or
// '+'.
std::optional<int> NumberIn(const Option& option, std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < option.min || value > option.max)
        return std::nullopt;
    return value;
}

// The text wrapped into lines of at most `width` characters, starting at `column`; every line
// after the first starts with `indent` spaces.
std::string Wrapped(std::string_view text, std::size_t column, std::size_t indent, std::size_t width) {
    // Splits on single spaces. The empty words that come from repeated, leading or trailing spaces
    // are skipped, so those spaces are dropped.
    std::string out;
    bool lineHasWord = false;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        if (word.empty()) continue;
        // A line breaks only when it already holds a word, so a word longer than the width still
        // goes on a line of its own and is never split.
        if (lineHasWord && column + 1 + word.size() > width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            lineHasWord = false;
        }
        if (lineHasWord) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineHasWord = true;
    }
    return out;
}

// Padding every flag's head to column 19 lines up the descriptions; the text wraps at 94 columns.
constexpr std::size_t kHelpIndent = 19;  // where --help's descriptions start
constexpr std::size_t kHelpWidth = 94;

}  // namespace

// Any value other than kTimingCycle reads as instruction timing.
TimingModel TimingOf(int value) { return value == kTimingCycle ? TimingModel::kCycle : TimingModel::kInstruction; }

int TimingValue(TimingModel timing) { return timing == TimingModel::kCycle ? kTimingCycle : kTimingInstruction; }

// Any value other than 1 reads as half-multiple scaling.
ScalingType ScalingTypeOf(int value) { return value == 1 ? kScaleAny : kScaleHalfMultiple; }

int ScalingValue(ScalingType type) { return type == kScaleAny ? 1 : 0; }

std::span<const EmulatorOption> EmulatorOptions() { return kOptions; }

// When no key matches, the result is the size of kOptions, one past the last row, so callers must
// check it against the size before indexing.
std::size_t OptionIndex(std::string_view key) {
    const auto at = std::find_if(std::begin(kOptions), std::end(kOptions),
                                 [key](const EmulatorOption& o) { return o.option.key == key; });
    return static_cast<std::size_t>(at - std::begin(kOptions));
}

// A number is written in decimal. A switch or choice is first passed through ValidOptionValue, and
// an index that still falls outside the words gives an empty string.
std::string SettingWord(const Option& option, int value) {
    if (option.kind == OptionKind::kNumber) return std::to_string(value);
    const std::span<const OptionWord> words = WordsOf(option);
    const int valid = ValidOptionValue(option, value);
    return valid < static_cast<int>(words.size()) ? std::string(words[static_cast<std::size_t>(valid)].word) : std::string();
}

// Numbers are read with their bounds and the default and then passed through ValidOptionValue.
// Switches are read as booleans. Choices accept both the current words and any former words, with
// the default given as its word.
int ReadSetting(const SettingsFile& settings, const Option& option) {
    const std::string name(option.settingsKey);
    if (option.kind == OptionKind::kNumber)
        return ValidOptionValue(option, settings.GetInt(name, option.defaultValue, option.min, option.max));
    if (option.kind == OptionKind::kSwitch) return settings.GetBool(name, option.defaultValue != 0) ? 1 : 0;
    // Every word a value was ever written with reads as that value.
    std::vector<std::string_view> words;
    for (const OptionWord& choice : option.choices) words.push_back(choice.word);
    for (const OptionWord& choice : option.choices)
        if (!choice.formerWord.empty()) words.push_back(choice.formerWord);
    const std::string word = settings.GetChoice(name, SettingWord(option, option.defaultValue), words);
    // The word returned is mapped back to its index, a former word to the index of the choice it
    // belonged to. A word matching no choice returns the default.
    for (std::size_t i = 0; i < option.choices.size(); ++i)
        if (option.choices[i].word == word || (!option.choices[i].formerWord.empty() && option.choices[i].formerWord == word))
            return static_cast<int>(i);
    return option.defaultValue;
}

// The current word is always written and never a former one, so a file read with an old word is
// saved with the new word.
void WriteSetting(SettingsFile& settings, const Option& option, int value) {
    settings.Set(std::string(option.settingsKey), SettingWord(option, value));
}

// When the flag has its own words they replace the option's words entirely, and former words are
// not consulted; the position in flag.words is the value. For example, --tape-speed fast gives 1,
// which turns fast loading on. Otherwise numbers go through NumberIn and switches or choices match
// their words, including former ones.
std::optional<int> FlagValue(const Option& option, std::string_view word) {
    if (!option.flag.words.empty()) {
        for (std::size_t i = 0; i < option.flag.words.size(); ++i)
            if (option.flag.words[i].word == word) return static_cast<int>(i);
        return std::nullopt;
    }
    if (option.kind == OptionKind::kNumber) return NumberIn(option, word);
    const std::span<const OptionWord> words = WordsOf(option);
    for (std::size_t i = 0; i < words.size(); ++i)
        if (words[i].word == word || (!words[i].formerWord.empty() && words[i].formerWord == word))
            return static_cast<int>(i);
    return std::nullopt;
}

// A number flag is described by its range. Otherwise the flag's own words or the option's words
// are joined, for example "real or fast" for --tape-speed.
std::string FlagWords(const Option& option) {
    if (option.flag.words.empty() && option.kind == OptionKind::kNumber)
        return "a number from " + std::to_string(option.min) + " to " + std::to_string(option.max);
    std::vector<std::string> words;
    for (const OptionWord& w : option.flag.words.empty() ? WordsOf(option) : option.flag.words) words.emplace_back(w.word);
    return JoinedWithOr(words);
}

// Options without a flag name are skipped. The head is padded to kHelpIndent columns, with at
// least one space after it. For example, "  --timing T" (12 characters) is padded to 19; a head
// already 19 or longer gets a single space.
std::string OptionFlagsHelp() {
    std::string help;
    for (const EmulatorOption& row : kOptions) {
        const Option& option = row.option;
        if (option.flag.name.empty()) continue;
        std::string head = "  " + std::string(option.flag.name);
        if (!option.flag.argument.empty()) head += " " + std::string(option.flag.argument);
        head.resize(std::max(head.size() + 1, kHelpIndent), ' ');
        std::string text(option.flag.help);
        // A number flag gets its range and default. A flag that takes a word gets each word with
        // its meaning. A flag with no argument, such as --mute, gets only its help text.
        if (!option.flag.argument.empty() && option.flag.words.empty() && option.kind == OptionKind::kNumber) {
            text += " (" + FlagWords(option) + "; the default " + std::to_string(option.defaultValue) + ")";
        } else if (!option.flag.argument.empty()) {
            // Each word and what it means, the default's marked.
            const std::span<const OptionWord> words = option.flag.words.empty() ? WordsOf(option) : option.flag.words;
            std::string meanings;
            // The default is marked by comparing each word's index with defaultValue. For
            // --tape-speed, whose default is 1, "fast" is marked.
            for (std::size_t i = 0; i < words.size(); ++i) {
                if (!meanings.empty()) meanings += "; ";
                meanings += std::string(words[i].word) +
                            (static_cast<int>(i) == option.defaultValue ? " (the default)" : "") +
                            (words[i].help.empty() ? "" : ": " + std::string(words[i].help));
            }
            text += ". " + meanings;
        }
        // Wrapping starts at head.size(), so the first line of text continues right after the
        // padded head.
        help += head + Wrapped(text, head.size(), kHelpIndent, kHelpWidth) + "\n";
    }
    return help;
}

// Every option is listed here, including those with no command-line flag, with the value column at
// kHelpIndent + 9 = 28.
std::string SettingsFileHelp() {
    std::string help;
    for (const EmulatorOption& row : kOptions) {
        const Option& option = row.option;
        std::string line = "  " + std::string(option.settingsKey);
        line.resize(std::max(line.size() + 1, kHelpIndent + 9), ' ');
        if (option.kind == OptionKind::kNumber) {
            line += std::to_string(option.min) + " to " + std::to_string(option.max) + " in steps of " +
                    std::to_string(option.step) + " (the default " + std::to_string(option.defaultValue) + ")";
        } else {
            std::vector<std::string> words;
            const std::span<const OptionWord> all = WordsOf(option);
            // For a switch with default 1 this builds "off" and "on (the default)", and the
            // reverse below gives "on (the default) or off".
            for (std::size_t i = 0; i < all.size(); ++i)
                words.push_back(std::string(all[i].word) + (static_cast<int>(i) == option.defaultValue ? " (the default)" : ""));
            // "on or off" reads better than the values' order.
            if (option.kind == OptionKind::kSwitch) std::reverse(words.begin(), words.end());
            line += JoinedWithOr(words);
        }
        help += line + "\n";
    }
    return help;
}

}  // namespace kestrove
