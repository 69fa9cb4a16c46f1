// The options' table: each option declared once, kept in the settings file by its words (the
// words older versions wrote still read), put in force for one run by its flag while the
// menu's choice is what is kept, and listed by --help.
#include "app/Options.h"

#include <fstream>
#include <set>
#include <sstream>

#include "app/CommandLine.h"
#include "app/Emulator.h"
#include "app/SettingsFile.h"
#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {
namespace {

// Every value an option can hold.
std::vector<int> ValuesOf(const Option& option) {
    // Builds the list by kind: a switch holds 0 or 1, a choice holds each index into its choices,
    // and a number walks from min by step while not past max, so min 0, max 100, step 10 gives
    // eleven values, 0 to 100.
    std::vector<int> values;
    switch (option.kind) {
        case OptionKind::kSwitch: return {0, 1};
        case OptionKind::kChoice:
            // Choices are held as their positions in the list, not as their words.
            for (std::size_t i = 0; i < option.choices.size(); ++i) values.push_back(static_cast<int>(i));
            return values;
        case OptionKind::kNumber:
            for (int v = option.min; v <= option.max; v += option.step) values.push_back(v);
            return values;
    }
    // Reached only if kind holds none of the three enumerators; the list is then empty.
    return values;
}

std::string ReadText(const std::string& path) {
    std::stringstream text;
    // Streams the whole file's buffer into the string; a file that cannot be opened gives an empty
    // string.
    text << std::ifstream(path).rdbuf();
    return text.str();
}

TEST(Options, EachIsDeclaredOnceWithAUsableDefaultAndTheWordsItNeeds) {
    // insert's second is false when the value is already in the set, which is how each duplicate
    // is caught.
    std::set<std::string_view> keys, settingsKeys, flags;
    for (const EmulatorOption& row : EmulatorOptions()) {
        const Option& o = row.option;
        SCOPED_TRACE(std::string(o.key));
        EXPECT_TRUE(keys.insert(o.key).second) << "a key declared twice";
        EXPECT_TRUE(settingsKeys.insert(o.settingsKey).second) << "a settings key declared twice";
        // An empty flag name means the option has no command-line flag, so only options with one
        // are checked for duplicate flags.
        if (!o.flag.name.empty()) {
            EXPECT_TRUE(flags.insert(o.flag.name).second) << "a flag declared twice";
        }
        // OptionIndex must give the row's own position, found here by subtracting the table's
        // start from the row's address.
        EXPECT_EQ(OptionIndex(o.key), static_cast<std::size_t>(&row - EmulatorOptions().data()));
        EXPECT_NE(row.set, nullptr);
        // ValidOptionValue must hand back a value the option can hold unchanged, so the default
        // has to come back as it went in.
        EXPECT_EQ(ValidOptionValue(o, o.defaultValue), o.defaultValue) << "a default the option cannot hold";
        // A choice's words for the menu come from each of its choices; the other kinds have one
        // caption of their own.
        if (o.kind == OptionKind::kChoice) {
            EXPECT_GE(o.choices.size(), 2u);
            for (const OptionWord& choice : o.choices) {
                EXPECT_FALSE(choice.word.empty());
                EXPECT_FALSE(choice.caption.empty()) << choice.word << " has no words for the menu";
            }
        } else {
            EXPECT_FALSE(o.caption.empty()) << "no words for the menu";
        }
        // A flag that takes a word has words to take.
        if (!o.flag.argument.empty()) {
            EXPECT_FALSE(FlagWords(o).empty());
        }
    }
    // A key that is not in the table gives the table's size, one past its last row.
    EXPECT_EQ(OptionIndex("no-such-option"), EmulatorOptions().size());
}

TEST(Options, EveryValueOfEveryOptionComesBackFromTheSettingsFile) {
    ScratchDirectory directory;
    for (const EmulatorOption& row : EmulatorOptions())
        for (const int value : ValuesOf(row.option)) {
            SCOPED_TRACE(std::string(row.option.key) + " = " + std::to_string(value));
            // Each round starts from no file, so no earlier row's write can make the read pass.
            std::filesystem::remove("k.cfg");
            SettingsFile written("k.cfg");
            // Writes one option alone, saves it, then reads it back into a second SettingsFile,
            // which must give the same value with no warning.
            WriteSetting(written, row.option, value);
            ASSERT_TRUE(written.Save());
            SettingsFile read("k.cfg");
            read.Load();
            EXPECT_EQ(ReadSetting(read, row.option), value);
            EXPECT_EQ(read.Warning(), "");
        }
}

// A file as the last version wrote it, every choice away from its default: it reads without a
// warning, the timing's former words included.
TEST(Options, TheFilesUsersHaveStillRead) {
    ScratchDirectory directory;
    std::ofstream("k.cfg") << "# Kestrove's settings, written by the program when they change in its menus.\n"
                              "display.filtered-scaling = on\ndisplay.high-resolution = on\ndisplay.message-line = off\n"
                              "display.scale-when = 2\ndisplay.scaling = any\nkeyboard.map = pc\nmachine.speed = unlimited\n"
                              "machine.timing = hardware\nsound.on = off\nsound.volume = 40\ntape.fast-loading = off\n";
    SettingsFile settings("k.cfg");
    settings.Load();
    // Keyed by the option's key, not its settings words: keyboard.map = pc must read as 1 under
    // "keymap", and the former word hardware as kTimingCycle.
    const std::pair<std::string_view, int> expected[] = {
        {"filtered-scaling", 1}, {kHighResolutionOption, 1}, {"message-line", 0}, {kScaleWhenOption, 2},
        {kScalingOption, 1},     {"keymap", 1},              {"speed", 1},        {kTimingOption, kTimingCycle},
        {kSoundOption, 0},       {"volume", 40},             {"fast-loading", 0},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(ReadSetting(settings, EmulatorOptions()[OptionIndex(key)].option), value) << key;
    EXPECT_EQ(settings.Warning(), "");

    const Option& timing = EmulatorOptions()[OptionIndex(kTimingOption)].option;
    // Overwrites the file and reloads the same object, so each Load must take only what the file
    // now holds.
    std::ofstream("k.cfg") << "machine.timing = described\n";
    settings.Load();
    // The former word described reads as the instruction timing, while writing uses the current
    // word, cycle.
    EXPECT_EQ(ReadSetting(settings, timing), kTimingInstruction);
    EXPECT_EQ(SettingWord(timing, kTimingCycle), "cycle") << "written in the new words";
    std::ofstream("k.cfg") << "machine.timing = fast\n";
    settings.Load();
    // A word that is none of the choices falls back to the default and leaves a warning naming the
    // setting.
    EXPECT_EQ(ReadSetting(settings, timing), timing.defaultValue);
    EXPECT_NE(settings.Warning().find("machine.timing is not one of its choices"), std::string::npos) << settings.Warning();
}

// The machine configuration, a choice among four named values with a flag of its own, goes
// through the settings file and the command line's words as the table's other options do.
TEST(Options, AChoiceAmongNamedValuesIsARowLikeAnyOther) {
    const Option& machine = EmulatorOptions()[OptionIndex(kMachineOption)].option;
    // A flag's word maps to the choice's index, plus1+plus3 to 3; a word the option lacks gives
    // nullopt.
    EXPECT_EQ(FlagValue(machine, "plus1+plus3"), 3);
    EXPECT_EQ(FlagValue(machine, "bbc"), std::nullopt);
    EXPECT_EQ(FlagWords(machine), "electron, plus1, plus3 or plus1+plus3");

    ScratchDirectory directory;
    SettingsFile settings("k.cfg");
    // Value 2 is saved as its word, plus3, and loads back as 2.
    WriteSetting(settings, machine, 2);
    ASSERT_TRUE(settings.Save());
    EXPECT_NE(ReadText("k.cfg").find("machine.configuration = plus3\n"), std::string::npos);
    settings.Load();
    EXPECT_EQ(ReadSetting(settings, machine), 2);
}

TEST(Options, HelpListsEveryFlagAndEverySettingOnceWithinItsWidth) {
    const std::string usage = Usage();
    auto linesStartingWith = [&](const std::string& start) {
        int n = 0;
        // Counts each newline followed by start; stepping past each match keeps one match from
        // counting twice, and a match at the very start of the text, having no newline before it,
        // is not counted.
        for (std::size_t at = 0; (at = usage.find("\n" + start, at)) != std::string::npos; ++at) ++n;
        return n;
    };
    for (const EmulatorOption& row : EmulatorOptions()) {
        const Option& o = row.option;
        if (!o.flag.name.empty()) {
            // Two spaces before and one after the name, so a flag whose name begins another's is
            // not counted for it.
            EXPECT_EQ(linesStartingWith("  " + std::string(o.flag.name) + " "), 1) << o.flag.name;
        }
        EXPECT_EQ(linesStartingWith("  " + std::string(o.settingsKey) + " "), 1) << o.settingsKey;
    }
    EXPECT_NE(usage.find("--timing T       the machine's timing for this run"), std::string::npos) << usage;
    EXPECT_NE(usage.find("cycle (the default): every bus cycle"), std::string::npos) << usage;
    std::istringstream lines(usage);
    // Every line of the help must fit within 94 characters.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 94u) << line;
}

// --keymap, --mute, --tape-speed and --timing put their value in force for the run; the
// settings file keeps what the menu chose, and a choice made in the menu replaces the run's.
TEST(Options, AFlagCountsForItsRunOnlyAndTheMenusChoiceIsKept) {
    KESTROVE_REQUIRE_ROMS();
    TestEmulator t;
    const std::string path = (t.directory.path() / "kestrove.cfg").string();
    // The settings file holds the opposite of every flag below, so each flag's effect can be seen
    // against it.
    std::ofstream(path) << "keyboard.map = electron\nsound.on = on\ntape.fast-loading = on\nmachine.timing = instruction\n";
    t.emu.UseSettingsFile(path);
    const char* arguments[] = {"--keymap", "pc", "--mute", "--tape-speed", "real", "--timing", "cycle"};
    const auto parsed = ParseCommandLine(arguments);
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << std::get<std::string>(parsed);
    // The run's options are applied before Boot, which puts them in force.
    for (const CommandLine::RunOption& option : std::get<CommandLine>(parsed).options)
        t.emu.UseOptionForRun(option.option, option.value);
    ASSERT_TRUE(t.Boot());

    EXPECT_EQ(t.emu.electronKeyboard.keyMap(), KeyMap::kPcSymbols);
    EXPECT_TRUE(t.emu.sound.HeldFor(SoundHold::kSwitchedOff));
    EXPECT_FALSE(t.emu.tape.FastLoadingEnabled());
    EXPECT_EQ(t.emu.machine.Timing(), TimingModel::kCycle);
    EXPECT_EQ(t.emu.InForce("keymap"), 1) << "the menu shows the run's key map";

    (void)t.emu.ChooseOption(OptionIndex("volume"), 50);
    std::string kept = ReadText(path);
    for (const char* line : {"keyboard.map = electron\n", "sound.on = on\n", "tape.fast-loading = on\n",
                             "machine.timing = instruction\n", "sound.volume = 50\n"})
        EXPECT_NE(kept.find(line), std::string::npos) << line << " in\n" << kept;

    (void)t.emu.ChooseOption(OptionIndex(kSoundOption), 1);
    (void)t.emu.ChooseOption(OptionIndex("keymap"), 1);
    EXPECT_FALSE(t.emu.sound.HeldFor(SoundHold::kSwitchedOff)) << "chosen in the menu, the sound is on again";
    kept = ReadText(path);
    EXPECT_NE(kept.find("keyboard.map = pc\n"), std::string::npos) << kept;
    // tape.fast-loading was never chosen in the menu, so the file keeps on although this run loads
    // at real speed.
    EXPECT_NE(kept.find("tape.fast-loading = on\n"), std::string::npos) << "--tape-speed is still this run's only:\n" << kept;
}

// test.cfg is read and ignored and disk.log made empty at every start, as they always were.
TEST(Options, TestCfgIsIgnoredAndDiskLogIsMadeEmpty) {
    KESTROVE_REQUIRE_ROMS();
    // The empty string means no test.cfg is written; the other contents are a setting plus a line
    // that is no setting, and neither may change the display.
    for (const char* contents : {"", "display.scaling = any\nrandom words\n"}) {
        TestEmulator t;
        if (*contents) std::ofstream("test.cfg") << contents;
        std::ofstream("disk.log") << "old";
        ASSERT_TRUE(t.Boot());
        EXPECT_EQ(t.emu.CurrentDisplaySettings(), DisplaySettings{}) << contents;
        // disk.log held a word before the start and must be empty after it.
        EXPECT_EQ(std::filesystem::file_size("disk.log"), 0u);
    }
}

}  // namespace
}  // namespace kestrove::test
