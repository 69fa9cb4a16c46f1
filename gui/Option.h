#pragma once

#include <span>
#include <string_view>

namespace kestrove {

// Where the settings dialog shows an option: on one of its pages, or on none (kScreenMode: the
// screen mode's options, which the Graphics Setup dialog edits).
enum class OptionPage : int { kMachine, kDisplay, kSound, kKeyboard, kTape, kScreenMode };
inline constexpr int kSettingsPageCount = 5;  // the pages before kScreenMode
static_assert(static_cast<int>(OptionPage::kScreenMode) == kSettingsPageCount);

// What an option's value is, and how the settings dialog shows it.
enum class OptionKind : int {
    kSwitch,  // 1 on, 0 off: a tick box; "on" or "off" in the settings file
    kChoice,  // the index of one of its named values: radio buttons; the value's word in the file
    kNumber,  // a whole number from `min` to `max` in steps of `step`: a stepper; the number
};

// One named value: the word the settings file and the command line use for it, the menu's
// caption, what it means (for --help), and a word older versions wrote for it (still read,
// never written).
struct OptionWord {
    std::string_view word;
    std::string_view caption = {};
    std::string_view help = {};
    std::string_view formerWord = {};
};

// A command-line flag that puts an option's value in force for one run; the value kept in the
// settings file stays as it is.
struct OptionFlag {
    std::string_view name = {};      // "--timing"; empty: the option has no flag
    std::string_view argument = {};  // what --help calls the flag's word ("T"); empty: it takes none
    // The flag's own words, each meaning the value of its index, where they are not the option's
    // (--tape-speed real|fast for a switch); empty: the option's.
    std::span<const OptionWord> words = {};
    int value = 0;  // what a flag without a word sets (--mute: off)
    std::string_view help = {};
};

// One option of the program: the settings dialog shows it, the settings file keeps it, and a
// command-line flag may set it for a run. The table of them is the application's.
struct Option {
    std::string_view key;          // the name the program knows it by: "timing"
    std::string_view settingsKey;  // its line in the settings file: "machine.timing"
    OptionPage page;
    OptionKind kind;
    // A switch's or number's words in the menu; for a choice, the name of what it chooses (the
    // menu shows its values' captions).
    std::string_view caption;
    int defaultValue;
    std::span<const OptionWord> choices = {};  // kChoice: the values, in order
    int min = 0;                               // kNumber
    int max = 1;
    int step = 1;
    std::string_view unit = {};  // kNumber: shown after the number ("%")
    OptionFlag flag = {};
};

// The value nearest to `value` that the option can hold: a switch's 0 or 1, a choice's index, a
// number within its range on one of its steps (counted from min, rounding down).
int ValidOptionValue(const Option& option, int value);

// The settings dialog's name for a page.
std::string_view PageCaption(OptionPage page);

}  // namespace kestrove
