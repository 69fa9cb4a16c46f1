// The settings file: what is written comes back, and whatever a damaged or hostile file holds
// gives the defaults and one warning line.
#include "app/SettingsFile.h"

#include <fstream>
#include <random>

#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;

// Saves a switch, a number and a word into a path whose directories do not exist yet, reads them
// back in a second object, then shows that Save writes the file only when a setting has changed.
TEST(SettingsFile, WhatIsSavedLoadsBackAndOnlyAChangeWritesTheFile) {
    ScratchDirectory directory;
    SettingsFile settings("sub/dir/k.cfg");
    settings.SetBool("sound", false);
    settings.SetInt("volume", 7);
    settings.Set("keymap", "pc");
    ASSERT_TRUE(settings.Save()) << "the directory is made as needed";
    // Exactly one entry in sub/dir means the save left nothing behind but k.cfg itself.
    EXPECT_EQ(std::distance(fs::directory_iterator("sub/dir"), fs::directory_iterator{}), 1) << "no temporary file left";

    SettingsFile again("sub/dir/k.cfg");
    again.Load();
    EXPECT_EQ(again.Warning(), "");
    EXPECT_FALSE(again.GetBool("sound", true));
    // GetInt is given the range 0 to 10 along with the default; 7 lies inside it, so the saved
    // value comes back rather than the default 0.
    EXPECT_EQ(again.GetInt("volume", 0, 0, 10), 7);
    EXPECT_EQ(again.GetChoice("keymap", "electron", {"electron", "pc"}), "pc");
    // A key the file never held falls back to the default it is asked with, here 3, and adds no
    // warning, since Warning() was checked empty above.
    EXPECT_EQ(again.GetInt("missing", 3, 0, 10), 3);

    // The file is deleted so that the next Save can be seen to write or not: volume is already 7
    // from the load, so SetInt changes nothing and the file must stay absent.
    fs::remove("sub/dir/k.cfg");
    again.SetInt("volume", 7);
    ASSERT_TRUE(again.Save());
    EXPECT_FALSE(fs::exists("sub/dir/k.cfg")) << "an unchanged setting writes nothing";
}

TEST(SettingsFile, DamagedOrHostileFilesGiveDefaultsAndOneWarning) {
    ScratchDirectory directory;
    // A fixed seed gives the same 4000 noise bytes on every run, so the expected warning about
    // "name = value" is stable.
    std::mt19937 random(5);
    std::string noise(4000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const struct {
        const char* what;
        std::string contents;  // empty: a directory in the file's place
        const char* warning;
    } cases[] = {
        {"random bytes", noise, "is not \"name = value\""},
        {"a value out of range", "volume = 99\nsound = on\n", "volume is not a number from 0 to 10"},
        {"a word for a switch", "sound = loud\n", "sound is neither on nor off"},
        {"an unknown choice", "keymap = dvorak\n", "keymap is not one of its choices"},
        {"a directory", "", "Is a directory"},
        {"more than 64 KB", std::string(70000, '#'), "larger than a settings file can be"},
    };
    for (const auto& c : cases) {
        // remove_all clears both a file and the directory that the "a directory" case leaves in
        // k.cfg's place, so each case starts with nothing there.
        fs::remove_all("k.cfg");
        if (c.contents.empty()) fs::create_directory("k.cfg");
        else std::ofstream("k.cfg", std::ios::binary) << c.contents;
        SettingsFile settings("k.cfg");
        settings.Load();
        // Every getter must return its default for every case: for example, volume = 99 lies
        // outside 0 to 10 and gives 5, and keymap = dvorak is not in the choice list and gives
        // electron.
        EXPECT_EQ(settings.GetInt("volume", 5, 0, 10), 5) << c.what;
        EXPECT_TRUE(settings.GetBool("sound", true)) << c.what;
        EXPECT_EQ(settings.GetChoice("keymap", "electron", {"electron", "pc"}), "electron") << c.what;
        const std::string warning = settings.Warning();
        EXPECT_NE(warning.find(c.warning), std::string::npos) << c.what << ": " << warning;
        // The warning must be a single line; rfind(prefix, 0) == 0 is a starts-with test for
        // "settings file k.cfg: ".
        EXPECT_EQ(warning.find('\n'), std::string::npos) << c.what << ": one line";
        EXPECT_EQ(warning.rfind("settings file k.cfg: ", 0), 0u) << warning;
    }
}

// The path runs through afile, which is a plain file, so k.cfg cannot be created under it; Save
// must fail with a reason that is not empty.
TEST(SettingsFile, ASaveThatCannotBeWrittenSaysWhy) {
    ScratchDirectory directory;
    std::ofstream("afile") << "x";
    SettingsFile settings("afile/k.cfg");
    settings.SetBool("sound", true);
    const Status saved = settings.Save();
    ASSERT_FALSE(saved);
    EXPECT_FALSE(saved.reason().empty());
}

// The emulator's own use of the file: the menus' choices come back at the next start.
TEST(EmulatorSettings, TheMenusChoicesAreKeptBetweenRuns) {
    KESTROVE_REQUIRE_ROMS();
    ScratchDirectory directory;
    const std::string path = (directory.path() / "config" / "kestrove.cfg").string();
    const DisplaySettings chosen{true, kAlwaysScale, kScaleAny};
    {
        // The first emulator lives in its own scope, and the file is read only after that scope
        // has ended.
        TestEmulator t;
        t.emu.UseSettingsFile(path);
        ASSERT_TRUE(t.Boot());
        t.emu.ApplyDisplaySettings(chosen);
        // Each key is turned into an option by OptionIndex and given a value; the results of
        // ChooseOption are ignored here, and the second emulator checks what was kept.
        for (const auto& [key, value] : std::initializer_list<std::pair<std::string_view, int>>{
                 {"message-line", 0}, {kSoundOption, 0}, {"volume", 40}, {"keymap", 1}, {"speed", 1}, {"filtered-scaling", 1}})
            (void)t.emu.ChooseOption(OptionIndex(key), value);
    }
    std::ifstream in(path);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // The file's keys carry a display. prefix, and a switch is written as on or off.
    EXPECT_NE(text.find("display.message-line = off\n"), std::string::npos) << text;
    EXPECT_NE(text.find("display.scaling = any\n"), std::string::npos) << text;

    // A new emulator on the same path must start with every choice made above: the display
    // settings, sound switched off, volume 40, the PC keymap, unpaced speed and filtered scaling.
    TestEmulator t;
    t.emu.UseSettingsFile(path);
    ASSERT_TRUE(t.Boot());
    EXPECT_EQ(t.emu.CurrentDisplaySettings(), chosen);
    EXPECT_FALSE(t.emu.messageLine.Enabled());
    EXPECT_TRUE(t.emu.sound.HeldFor(SoundHold::kSwitchedOff));
    EXPECT_EQ(t.emu.InForce("volume"), 40);
    // Volume 40 from the menu becomes 0.4 of the full amplitude.
    EXPECT_FLOAT_EQ(t.emu.sound.Volume(), 0.4f) << "40% of the amplitude";
    EXPECT_EQ(t.emu.electronKeyboard.keyMap(), KeyMap::kPcSymbols);
    EXPECT_TRUE(t.emu.Unpaced());
    EXPECT_TRUE(t.host.display.filteredScaling);
}

// Three damaged forms of the emulator's own file; each must still boot, with default display
// settings, the message line on, and one warning.
TEST(EmulatorSettings, ADamagedFileStartsTheEmulatorWithItsDefaultsAndOneWarning) {
    KESTROVE_REQUIRE_ROMS();
    ScratchDirectory directory;
    std::mt19937 random(11);
    std::string noise(3000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const struct {
        const char* what;
        std::string contents;  // empty: a directory in the file's place
    } cases[] = {
        {"random bytes", noise},
        {"values out of range", "display.scale-when = 9\ndisplay.message-line = maybe\ndisplay.scaling = sideways\n"},
        {"a directory", ""},
    };
    for (const auto& c : cases) {
        const std::string path = (directory.path() / "kestrove.cfg").string();
        fs::remove_all(path);
        if (c.contents.empty()) fs::create_directory(path);
        else std::ofstream(path, std::ios::binary) << c.contents;
        TestEmulator t;
        t.emu.UseSettingsFile(path);
        // stderr is captured around Boot alone, so the checks see only what starting up printed:
        // one line that begins "kestrove: settings file <path>: ".
        testing::internal::CaptureStderr();
        const bool booted = t.Boot();
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(booted) << c.what;
        EXPECT_EQ(t.emu.CurrentDisplaySettings(), DisplaySettings{}) << c.what;
        EXPECT_TRUE(t.emu.messageLine.Enabled()) << c.what;
        EXPECT_EQ(said.rfind("kestrove: settings file " + path + ": ", 0), 0u) << c.what << ": " << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.what << ": one line: " << said;
    }
}

}  // namespace
}  // namespace kestrove::test
