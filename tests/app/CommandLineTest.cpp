// The command line: parsing, and whole runs of the real program without a window.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "app/CommandLine.h"
#include "app/Options.h"
#include "input/Typing.h"
#include "media/DiscImage.h"
#include "media/Snapshot.h"
#include "tests/host/ElectronPicture.h"
#include "tests/host/ProgramRunner.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Passes the arguments as given, with no program name in front; every case below lists only
// options and files.
std::variant<CommandLine, std::string> Parse(std::vector<const char*> arguments) {
    return ParseCommandLine(std::span<const char* const>(arguments.data(), arguments.size()));
}

// Every option once, with a tape file last. The checks also cover the value words each option
// takes, and that the last of a repeated option wins.
TEST(CommandLine, ReadsEveryOption) {
    const auto parsed = Parse({"--headless", "--mute", "--keymap", "pc", "--frames", "150", "--type", "PRINT 6*7\\n", "--grab", "out.pcx",
                               "--roms", "../r", "--record", "saved.uef", "--tape-speed", "real", "--timing", "hardware", "--sound-report", "game.uef"});
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << std::get<std::string>(parsed);
    const CommandLine& line = std::get<CommandLine>(parsed);
    EXPECT_TRUE(line.headless);
    // --mute shows up as the sound option set to 0, not as a flag of its own.
    EXPECT_EQ(line.OptionValue(kSoundOption), 0) << "--mute: sound off";
    EXPECT_EQ(line.OptionValue("keymap"), 1) << "pc";
    EXPECT_EQ(line.frames, 150u);
    ASSERT_TRUE(line.type.has_value());
    // PRINT 6*7 is nine keys, and the escape \n adds a tenth, RETURN, rather than two characters.
    EXPECT_EQ(line.type->size(), 10u) << "backslash n is one key, RETURN";
    EXPECT_EQ(line.type->back(), TypedKey{kPcReturn});
    EXPECT_EQ(line.grab, "out.pcx");
    EXPECT_EQ(line.file, "game.uef");
    EXPECT_EQ(line.roms, "../r");
    EXPECT_EQ(line.record, "saved.uef");
    EXPECT_EQ(line.OptionValue("fast-loading"), 0) << "--tape-speed real";
    EXPECT_EQ(line.OptionValue(kTimingOption), kTimingCycle) << "--timing hardware, the cycle timing's former word";
    EXPECT_FALSE(line.windowed);
    EXPECT_TRUE(line.soundReport);
    EXPECT_EQ(std::get<CommandLine>(Parse({"--tape-speed", "fast"})).OptionValue("fast-loading"), 1);
    EXPECT_EQ(std::get<CommandLine>(Parse({"--timing", "cycle", "--timing", "instruction"})).OptionValue(kTimingOption),
              kTimingInstruction)
        << "the last given";
    // With no --tape-speed the option stays unset (nullopt) rather than taking a default.
    EXPECT_EQ(std::get<CommandLine>(Parse({})).OptionValue("fast-loading"), std::nullopt) << "the setting decides";
}

// Each case pairs a text with the PC keys and modifiers that type it. A lower-case letter takes
// Shift on its key, and characters with no key of their own come from an arrow key or Insert with
// Shift or Ctrl. The text "\\\\" holds an escaped backslash, typed as Ctrl with Right, and \^ with
// a letter of either case gives Ctrl with that letter's key.
TEST(Typing, EveryCharacterTheElectronTypesAndTheEscapesForItsOtherKeys) {
    const struct {
        const char* text;
        std::vector<TypedKey> keys;
    } cases[] = {
        {"A", {{0x1E}}},
        {"a", {{0x1E, Modifier::kShift}}},
        {"*", {{0x28, Modifier::kShift}}},
        {"^~", {{kPcLeft, Modifier::kShift}, {kPcLeft, Modifier::kCtrl}}},
        {"|\\\\", {{kPcRight, Modifier::kShift}, {kPcRight, Modifier::kCtrl}}},
        {"`{", {{kPcUp, Modifier::kShift}, {kPcUp, Modifier::kCtrl}}},
        {"_}", {{kPcDown, Modifier::kShift}, {kPcDown, Modifier::kCtrl}}},
        {"[]", {{kPcInsert, Modifier::kShift}, {kPcInsert, Modifier::kCtrl}}},
        {"\\n\\e\\b\\c", {{kPcReturn}, {kPcEscape}, {kPcBackspace}, {kPcInsert}}},
        {"\\u\\d\\l\\r", {{kPcUp}, {kPcDown}, {kPcLeft}, {kPcRight}}},
        {"\\\\", {{kPcRight, Modifier::kCtrl}}},
        {"\\^G\\^g", {{0x22, Modifier::kCtrl}, {0x22, Modifier::kCtrl}}},
    };
    // The ASSERT stops at the first text refused and prints its reason; the EXPECT names the text
    // on a mismatch of keys.
    for (const auto& c : cases) {
        const Result<std::vector<TypedKey>> keys = KeysForText(c.text);
        ASSERT_TRUE(keys) << c.text << ": " << keys.reason();
        EXPECT_EQ(*keys, c.keys) << c.text;
    }
}

// Each --rom BANK=FILE is kept in the order given, --sideways-ram takes a count, and --insert-only
// turns the start-software option off (0).
TEST(CommandLine, TakesRomsForBanksSidewaysRamAndInsertOnly) {
    const auto parsed = Parse({"--rom", "13=a.rom", "--rom", "0=dir/b.rom", "--sideways-ram", "2", "--insert-only"});
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << std::get<std::string>(parsed);
    const CommandLine& line = std::get<CommandLine>(parsed);
    ASSERT_EQ(line.romImages.size(), 2u);
    EXPECT_EQ(line.romImages[0].bank, 13);
    EXPECT_EQ(line.romImages[0].path, "a.rom");
    EXPECT_EQ(line.romImages[1].bank, 0);
    EXPECT_EQ(line.romImages[1].path, "dir/b.rom");
    EXPECT_EQ(line.OptionValue(kSidewaysRamOption), 2);
    EXPECT_EQ(line.OptionValue(kStartSoftwareOption), 0);
}

// A cartridge text is split at the plus into upper and lower files only when both sides are
// non-empty and the whole text is not an existing file. odd+name.rom is made here, so it stays
// whole, while hi.rom+lo.rom splits.
TEST(CommandLine, ACartridgeOfTwoFilesIsSplitAtItsPlusUnlessTheWholeNameIsAFile) {
    ScratchDirectory directory;
    std::ofstream("odd+name.rom") << "x";
    const struct {
        const char* text;
        const char* upper;
        std::optional<std::string> lower;
    } cases[] = {
        {"game.rom", "game.rom", std::nullopt},
        {"hi.rom+lo.rom", "hi.rom", "lo.rom"},
        {"odd+name.rom", "odd+name.rom", std::nullopt},
        {"+lo.rom", "+lo.rom", std::nullopt},
        {"hi.rom+", "hi.rom+", std::nullopt},
    };
    for (const auto& c : cases) {
        const CartridgeFiles files = SplitCartridgeFiles(c.text);
        EXPECT_EQ(files.upper, c.upper) << c.text;
        EXPECT_EQ(files.lower, c.lower) << c.text;
    }
}

// The two disc flags may come in either order, each filling its own drive, and the image given
// alone stays line.file.
TEST(CommandLine, TakesADiscForEachDrive) {
    const auto parsed = Parse({"--disc1", "b.ssd", "--disc0", "a.adf", "game.adl"});
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << std::get<std::string>(parsed);
    const CommandLine& line = std::get<CommandLine>(parsed);
    EXPECT_EQ(line.discs[0], "a.adf");
    EXPECT_EQ(line.discs[1], "b.ssd");
    EXPECT_EQ(line.file, "game.adl");
    // Either flag with no value after it is refused, and the message names the flag.
    for (const char* flag : {"--disc0", "--disc1"}) {
        const auto refused = Parse({flag});
        ASSERT_TRUE(std::holds_alternative<std::string>(refused)) << flag;
        EXPECT_NE(std::get<std::string>(refused).find(flag), std::string::npos) << std::get<std::string>(refused);
    }
}

// Each case must be refused with a message that holds `mentioned`: the flag when its value is
// missing, otherwise the bad value or the rule broken. --frames 0 names --frames, while --frames
// 12x names 12x. A second file names itself, and a byte no key types is shown in hex.
TEST(CommandLine, RefusesBadOptionsNamingThem) {
    const struct {
        std::vector<const char*> arguments;
        const char* mentioned;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--frames"}, "--frames"},
        {{"--frames", "ten"}, "ten"},
        {{"--frames", "0"}, "--frames"},
        {{"--frames", "12x"}, "12x"},
        {{"--type"}, "--type"},
        {{"--grab"}, "--grab"},
        {{"--type", "caf\xc3\xa9"}, "no key for '\\xC3'"},
        {{"--type", "\\q"}, "unknown escape '\\q'"},
        {{"--type", "ends\\"}, "a backslash ends the text"},
        {{"--type", "\\^"}, "\\^ needs a key"},
        {{"--roms"}, "--roms"},
        {{"--roms", ""}, "--roms"},
        {{"--record"}, "--record"},
        {{"--tape-speed"}, "--tape-speed"},
        {{"--tape-speed", "slow"}, "slow"},
        {{"--timing"}, "--timing"},
        {{"--timing", "fast"}, "fast"},
        {{"a.uef", "b.uef"}, "b.uef"},
        {{"--keymap"}, "--keymap"},
        {{"--keymap", "xyz"}, "'xyz'"},
        {{"--rom"}, "--rom needs BANK=FILE"},
        {{"--rom", "hello.rom"}, "--rom needs BANK=FILE"},
        {{"--rom", "5="}, "--rom needs BANK=FILE"},
        {{"--rom", "x=a.rom"}, "the bank is a number from 0 to 15"},
        {{"--rom", "16=a.rom"}, "the bank is a number from 0 to 15"},
        {{"--rom", "9=a.rom"}, "bank 9 is the keyboard's or BASIC's (8-11)"},
        {{"--rom", "5=a.rom", "--rom", "5=b.rom"}, "--rom gives bank 5 twice"},
        {{"--sideways-ram", "5"}, "--sideways-ram needs a number from 0 to 4, not '5'"},
        {{"--sideways-ram"}, "--sideways-ram"},
    };
    for (const auto& c : cases) {
        const auto parsed = Parse(c.arguments);
        // An unexpected acceptance names only the first argument; a missing text prints the whole
        // message.
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << "accepted " << c.arguments[0];
        EXPECT_NE(std::get<std::string>(parsed).find(c.mentioned), std::string::npos) << std::get<std::string>(parsed);
    }
}

// The real program run headless in a working directory of its own.
class HeadlessProgram : public ::testing::Test {
protected:
    // The test is skipped without the ROMs and fails if the program is not built. Then the working
    // directory is prepared for the program; tests below remove its roms and data.uef to run
    // without them.
    void SetUp() override {
        KESTROVE_REQUIRE_ROMS();
        ASSERT_TRUE(fs::exists(KESTROVE_PROGRAM)) << "the program is not built";
        PrepareProgramDirectory(fs::current_path());
    }

    // Runs the program (the one built, or `program`) to its end, `input` on its standard input;
    // its exit code, its output in `output`.
    int Run(std::vector<std::string> arguments, const std::string& input = {},
            const std::string& program = KESTROVE_PROGRAM) {
        // The program path goes first, as the child's argv[0]. Its output goes to output.txt,
        // which is read back after the wait.
        arguments.insert(arguments.begin(), program);
        SpawnOptions options;
        options.directory = fs::current_path();
        options.output = "output.txt";
        // An empty `input` writes no file and gives the child no input file.
        if (!input.empty()) {
            std::ofstream("input.txt") << input;
            options.input = "input.txt";
        }
        ChildProcess child = Spawn(arguments, options);
        // When Wait gives no exit code, as when the run outlasts 120 seconds, the result is -999,
        // which no test expects.
        const std::optional<int> code = child.Wait(120s);
        output = ReadFile("output.txt");
        return code.value_or(-999);
    }

    // A grab that cannot be read fails the test and gives no lines, so every line check after it
    // fails as well.
    std::vector<std::string> GrabText(const fs::path& grab) {
        std::string error;
        const std::optional<LitPicture> picture = ReadPcxGrab(grab, error);
        EXPECT_TRUE(picture) << error;
        return picture ? ReadMode6Text(*picture) : std::vector<std::string>{};
    }

    ScratchDirectory directory;
    std::string output;
};

// The run boots, types the line, and grabs the screen after 150 frames; 42 must be on it.
TEST_F(HeadlessProgram, TypesAndGrabsTheScreen) {
    ASSERT_EQ(Run({"--headless", "--frames", "150", "--type", "PRINT 6*7\\n", "--grab", "out.pcx"}), 0) << output;
    const std::vector<std::string> lines = GrabText("out.pcx");
    EXPECT_TRUE(HasLine(lines, "42")) << Joined(lines);
}

// The tape holds one tokenised BASIC program made with the uefmaketape tool. --insert-only leaves
// the program unstarted, so it runs only through the typed CHAIN "", which loads whatever comes
// next on the tape.
TEST_F(HeadlessProgram, RunsTheProgramOfATapeGivenAsFile) {
    std::ofstream("prog.bin", std::ios::binary) << [] {
        const std::vector<std::uint8_t> program = TokenisedBasic("10 PRINT \"FROM TAPE \";6*7\n");
        return std::string(program.begin(), program.end());
    }();
    ASSERT_EQ(RunUefmaketape("tape.uef PROG:FFFF0E00:FFFF8023:prog.bin"), 0);
    ASSERT_EQ(Run({"--headless", "--insert-only", "--frames", "2000", "--type", "CHAIN \"\"\\n", "--grab", "tape.pcx", "tape.uef"}), 0)
        << output;
    const std::vector<std::string> lines = GrabText("tape.pcx");
    EXPECT_TRUE(HasLine(lines, "FROM TAPE 42")) << Joined(lines);
}

// *CAT keeps the motor running to the end of the tape and beyond, so the tape loads fast all the
// while; the grab is of the screen as it stands, listing every file, not of the last frame drawn.
TEST_F(HeadlessProgram, CatWithAGrabListsEveryFileOfTheTape) {
    // 300 bytes, so FIRST's length shows as 012C in hex on the listing; each one-byte file shows
    // 0001.
    std::ofstream("a.bin", std::ios::binary) << std::string(300, 'A');
    std::ofstream("b.bin", std::ios::binary) << "B";
    ASSERT_EQ(RunUefmaketape("tape.uef FIRST:1900:1900:a.bin SECOND:2000:2000:b.bin THIRD:3000:3000:b.bin"), 0);
    ASSERT_EQ(Run({"--headless", "--insert-only", "--frames", "2000", "--type", "*CAT\\n", "--grab", "cat.pcx", "tape.uef"}), 0) << output;
    const std::vector<std::string> lines = GrabText("cat.pcx");
    EXPECT_TRUE(HasLine(lines, "FIRST      01 012C")) << Joined(lines);
    EXPECT_TRUE(HasLine(lines, "SECOND     00 0001")) << Joined(lines);
    EXPECT_TRUE(HasLine(lines, "THIRD      00 0001")) << Joined(lines);
}

// The first run saves through --record into out.uef. The second run, a new process, takes that
// file as its tape, so only what reached the file carries over.
TEST_F(HeadlessProgram, WhatSaveRecordsLoadsBackWithChainInANewRun) {
    // SAVE asks for RECORD then RETURN before it starts the tape.
    ASSERT_EQ(Run({"--headless", "--frames", "3000", "--record", "out.uef", "--type",
                   "10 FOR I%=1 TO 3:PRINT \"ROUND \";I%*7:NEXT\\nSAVE \"ROUND\"\\n\\n", "--grab", "save.pcx"}),
              0)
        << output;
    const std::vector<std::string> saved = GrabText("save.pcx");
    EXPECT_TRUE(HasLine(saved, "ROUND      00 0023")) << "the OS names the file it saved\n" << Joined(saved);
    ASSERT_TRUE(fs::exists("out.uef")) << output;

    ASSERT_EQ(Run({"--headless", "--insert-only", "--frames", "3000", "--type", "CHAIN \"ROUND\"\\n", "--grab", "load.pcx", "out.uef"}), 0)
        << output;
    const std::vector<std::string> loaded = GrabText("load.pcx");
    // The loop prints ROUND 7, 14 and 21; the last and first of these are checked.
    EXPECT_TRUE(HasLine(loaded, "ROUND 21")) << Joined(loaded);
    EXPECT_TRUE(HasLine(loaded, "ROUND 7")) << Joined(loaded);
}

// ADFS stops the keyboard while the disc works: keys typed then are lost, so DELETEs (harmless on
// an empty line) fill the time a disc command takes.
std::string DiscPause() {
    // 25 DELETE keys, each typed as the \b escape.
    std::string deletes;
    for (int i = 0; i < 25; ++i) deletes += "\\b";
    return deletes;
}

// The ROMs of a machine with ADFS: the Electron's, and the Plus 3's ADFS beside them.
void MakeAdfsRomDirectory(const fs::path& directory) {
    // Links to the shared ROMs rather than copies; the ADFS ROM goes in as adfs.rom beside the OS
    // and BASIC.
    fs::create_directory(directory);
    for (const char* name : {"os.rom", "basic.rom"}) fs::create_symlink(SharedDir() / "roms" / name, directory / name);
    fs::create_symlink(SharedDir() / "roms" / "plus3" / "adfs.rom", directory / "adfs.rom");
}

// A blank disc image is made first. The first run mounts it, saves a BASIC program and a block of
// memory, and catalogues both. The second run, a new process, mounts the same image and chains the
// program from it, with a pause after each disc command.
TEST_F(HeadlessProgram, WhatAdfsSavesLoadsBackWithChainInANewRun) {
    if (!fs::exists(SharedDir() / "roms" / "plus3" / "adfs.rom")) GTEST_SKIP() << "needs the Plus 3's ADFS ROM";
    ASSERT_TRUE(MakeBlankDisc("work.adf").ok());
    MakeAdfsRomDirectory("adfsroms");
    const std::string pause = DiscPause();
    ASSERT_EQ(Run({"--headless", "--roms", "adfsroms", "--frames", "3000", "--disc0", "work.adf", "--type",
                   "*MOUNT 0\\n" + pause + "10 PRINT \"ON DISC \";6*7\\nSAVE \"ROUND\"\\n" + pause +
                       "*SAVE CODE 2000+10\\n" + pause + "*CAT\\n",
                   "--grab", "save.pcx"}),
              0)
        << output;
    const std::vector<std::string> saved = GrabText("save.pcx");
    const std::string catalogue = Joined(saved);
    EXPECT_NE(catalogue.find("CODE "), std::string::npos) << "*CAT lists both files\n" << catalogue;
    EXPECT_NE(catalogue.find("ROUND "), std::string::npos) << "*CAT lists both files\n" << catalogue;

    ASSERT_EQ(Run({"--headless", "--roms", "adfsroms", "--frames", "2000", "--disc0", "work.adf", "--type",
                   "*MOUNT 0\\n" + pause + "CHAIN \"ROUND\"\\n", "--grab", "load.pcx"}),
              0)
        << output;
    const std::vector<std::string> loaded = GrabText("load.pcx");
    EXPECT_TRUE(HasLine(loaded, "ON DISC 42")) << Joined(loaded);
}

#ifdef KESTROVE_HELLO_ROM
// The test ROM answers *HELLO with the bank it runs in.
TEST_F(HeadlessProgram, ARomAnswersItsStarCommandInTheBankItWasPutIn) {
    // Copied into the working directory, so the bare name hello.rom finds it.
    fs::copy_file(KESTROVE_HELLO_ROM, "hello.rom");
    const struct {
        std::vector<std::string> arguments;
        const char* answer;
    } cases[] = {
        {{"--rom", "13=hello.rom"}, "HELLO FROM BANK 13"},
        {{"hello.rom"}, "HELLO FROM BANK 15"},
        {{"--rom", "15=hello.rom", "hello.rom"}, "HELLO FROM BANK 15"},
        {{"--sideways-ram", "1", "--rom", "5=hello.rom"}, "HELLO FROM BANK 5"},
    };
    for (const auto& c : cases) {
        // The case's arguments go after the common ones, so a ROM file given alone is still the
        // last argument. A ROM given as a file answers from bank 15, and it does so even with
        // --rom 15 naming the same image.
        std::vector<std::string> arguments = {"--headless", "--frames", "200", "--type", "*HELLO\\n", "--grab", "hello.pcx"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ASSERT_EQ(Run(arguments), 0) << output;
        const std::vector<std::string> lines = GrabText("hello.pcx");
        EXPECT_TRUE(HasLine(lines, c.answer)) << c.arguments[0] << "\n" << Joined(lines);
    }
}

// The cartridge holds bank 3, so a ROM put there ends the run with exit code 2 before its first
// frame, and no grab is made.
TEST_F(HeadlessProgram, ABankADeviceHoldsEndsTheRunBeforeItsFirstFrame) {
    fs::copy_file(KESTROVE_HELLO_ROM, "hello.rom");
    const std::string hopper = (SharedDir() / "roms" / "cartridges" / "hopper.rom").string();
    EXPECT_EQ(Run({"--headless", "--frames", "10", "--cart", hopper, "--rom", "3=hello.rom", "--grab", "x.pcx"}), 2);
    EXPECT_NE(output.find("kestrove: cannot put 'hello.rom' in bank 3: bank 3 holds the cartridge in slot 1"),
              std::string::npos)
        << output;
    EXPECT_FALSE(fs::exists("x.pcx")) << "the run never started";
}
#endif

TEST_F(HeadlessProgram, ARecordingThatCannotBeWrittenIsNamedAndTheRunGoesOn) {
    // A directory no new file can be made in; permissions do not stop the superuser, but a
    // file system that takes no new files does.
    std::string directory = "/sys";
    if (geteuid() != 0) {
        fs::create_directory("locked");
        // The owner may read and enter the directory but not write to it, so no new entry can be
        // made.
        fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
        directory = "locked";
    }
    const std::string target = directory + "/out.uef";
    // The extra \n answers SAVE's prompt. The PRINT after it shows on the grab only if typing and
    // running went on once the recording failed.
    ASSERT_EQ(Run({"--headless", "--frames", "3000", "--record", target, "--type",
                   "10 PRINT 42\\nSAVE \"LOST\"\\n\\nPRINT \"STILL HERE\"\\n", "--grab", "save.pcx"}),
              0)
        << output;
    EXPECT_NE(output.find("kestrove: cannot record to '" + target + "': Permission denied"), std::string::npos) << output;
    const std::vector<std::string> lines = GrabText("save.pcx");
    EXPECT_TRUE(HasLine(lines, "STILL HERE")) << "the run went on after the failure\n" << Joined(lines);
    // No file may appear at the target.
    EXPECT_FALSE(fs::exists(target));
    if (directory == "locked") {
        EXPECT_TRUE(fs::is_empty(directory)) << "nothing partial left behind";
    }
}

// A TestEmulator in this process boots, sets X%, and saves a snapshot; it is gone before the
// program starts. The program then resumes it from the file alone and prints the variable.
TEST_F(HeadlessProgram, ResumesASnapshotGivenAsFile) {
    {
        TestEmulator machine;
        ASSERT_TRUE(machine.Boot());
        RunFrames(machine.emu, 100);
        // TypeText returns the frames the typing takes, and 10 more let the line run.
        RunFrames(machine.emu, TypeText(machine.emu, "X%=1234\n") + 10);
        // The machine works in a directory of its own.
        ASSERT_TRUE(SaveSnapshot(machine.emu.machine, (directory.path() / "state.uef").string()));
    }
    ASSERT_EQ(Run({"--headless", "--frames", "150", "--type", "PRINT X%\\n", "--grab", "state.pcx", "state.uef"}), 0)
        << output;
    const std::vector<std::string> lines = GrabText("state.pcx");
    EXPECT_TRUE(HasLine(lines, "1234")) << Joined(lines);
}

// ~ has no key of its own (Ctrl with Left types it), and PRINT ~255 gives FF in hex. \e is Escape,
// a key with no character, and the screen must show Escape after it.
TEST_F(HeadlessProgram, TypesWhatOnlyModifiedKeysGiveAndTheKeysWithoutACharacter) {
    ASSERT_EQ(Run({"--headless", "--frames", "200", "--type", "PRINT ~255\\n", "--grab", "hex.pcx"}), 0) << output;
    EXPECT_TRUE(HasLine(GrabText("hex.pcx"), "FF")) << Joined(GrabText("hex.pcx"));
    ASSERT_EQ(Run({"--headless", "--frames", "200", "--type", "\\e", "--grab", "escape.pcx"}), 0) << output;
    EXPECT_TRUE(HasLine(GrabText("escape.pcx"), "Escape")) << Joined(GrabText("escape.pcx"));
}

// --debug runs the monitor, whose commands come from standard input. In the first run r gives a
// line beginning PC=D8D2 and q quits. In the second the input ends after s 2, and that end alone
// finishes the run, still writing the grab.
TEST_F(HeadlessProgram, TheMonitorReadsItsCommandsFromStandardInputAndEndsWithIt) {
    ASSERT_EQ(Run({"--headless", "--debug"}, "r\nq\n"), 0) << output;
    EXPECT_EQ(output.rfind("PC=D8D2 ", 0), 0u) << "stopped at the reset vector before the first instruction:\n" << output;
    ASSERT_EQ(Run({"--headless", "--debug", "--grab", "end.pcx"}, "s 2\n"), 0) << "the end of the input quits:\n" << output;
    EXPECT_TRUE(fs::exists("end.pcx")) << "and the run ends as F12 would";
}

TEST_F(HeadlessProgram, RefusesWhatItCannotDoBeforeStarting) {
    std::ofstream("notes.txt") << "not a UEF";
    // A FIFO opened for reading blocks until a writer appears.
    ASSERT_EQ(mkfifo("pipe.uef", 0600), 0) << "a named pipe must be refused, not waited on";
    fs::create_directory("folder.uef");
    WritePlainFile("newer.uef", UefStream({{0x0100, {1}}}, 0, 1));
    WriteGzipFile("whole.uef", UefStream({{0x0100, std::vector<std::uint8_t>(5000, 7)}}));
    std::vector<std::uint8_t> packed = ReadPlainFile("whole.uef");
    // The first half of a gzip file: the compressed stream ends before its data does.
    packed.resize(packed.size() / 2);
    WritePlainFile("cut.uef", packed);
    std::ofstream("junk.adf") << "not a disc";
    // 0x4001 is 16385 bytes, one more than a 16 KB bank; half.rom is 0x2000, or 8192 bytes;
    // plain.bin is exactly 16 KB but of zeros.
    WritePlainFile("big.rom", std::vector<std::uint8_t>(0x4001, 0));
    WritePlainFile("half.rom", std::vector<std::uint8_t>(0x2000, 0));
    WritePlainFile("plain.bin", std::vector<std::uint8_t>(0x4000, 0));
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--frames", "x"}, "--frames"},
        {{"--headless", "--keymap", "xyz"}, "--keymap needs electron or pc, not 'xyz'"},
        {{"--headless", "--roms", "/nonexistent"}, "--roms '/nonexistent': No such file or directory"},
        {{"--headless", "--roms", "notes.txt"}, "--roms 'notes.txt': not a directory"},
        {{"--headless", "--type", "\xa3"}, "no key for '\\xA3'"},
        {{"--headless", "notes.txt"}, "cannot open 'notes.txt': not a UEF file"},
        {{"--headless", "missing.uef"}, "cannot open 'missing.uef': No such file or directory"},
        {{"--headless", "pipe.uef"}, "cannot open 'pipe.uef': not a regular file"},
        {{"--headless", "folder.uef"}, "cannot open 'folder.uef': Is a directory"},
        {{"--headless", "newer.uef"}, "cannot open 'newer.uef': UEF version 1.0 is newer than this program reads"},
        {{"--headless", "cut.uef"}, "cannot open 'cut.uef': the compressed data is cut short"},
        {{"--headless", "big.rom"}, "cannot open 'big.rom': the ROM image is 16385 bytes, more than a 16 KB bank holds (a "
                                    "cartridge goes in with --cart)"},
        {{"--headless", "plain.bin"}, "cannot open 'plain.bin': not a sideways ROM image"},
        {{"--headless", "missing.rom"}, "cannot open 'missing.rom': No such file or directory"},
        {{"--headless", "junk.ssd"}, "cannot open 'junk.ssd': No such file or directory"},
        {{"--headless", "--rom", "4=plain.bin"}, "cannot put 'plain.bin' in bank 4: not a sideways ROM image"},
        {{"--headless", "--rom", "4=missing.rom"}, "cannot put 'missing.rom' in bank 4: No such file or directory"},
        {{"--headless", "--rom", "9=plain.bin"}, "bank 9 is the keyboard's or BASIC's"},
        {{"--headless", "--cart", "half.rom"}, "cannot use the cartridge 'half.rom': a cartridge image is 8192 bytes"},
        {{"--headless", "--cart", "plain.bin+half.rom"}, "cannot use the cartridge 'plain.bin+half.rom': half.rom: the lower ROM is 8192 bytes"},
        {{"--headless", "--cart", "missing.rom"}, "cannot use the cartridge 'missing.rom': No such file or directory"},
        {{"--headless", "--disc1", "junk.adf"}, "cannot put 'junk.adf' in drive 1: "},
        {{"--headless", "--disc0", "missing.ssd"}, "cannot put 'missing.ssd' in drive 0: No such file or directory"},
    };
    // Every case must exit with code 2 and its message. An absent 6502.log in the working
    // directory is the sign that the machine never started.
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.arguments), 2) << c.arguments[0];
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        EXPECT_FALSE(fs::exists("6502.log")) << "nothing may start: " << c.arguments[0];
    }
    // --version exits with code 0 and names the program.
    EXPECT_EQ(Run({"--version"}), 0);
    EXPECT_NE(output.find("Kestrove"), std::string::npos);
}

// Without ROMs the run exits with code 1. The fatal message comes first, with the first path tried
// and why it failed, then every place looked. The checks from `looked` on follow that order.
TEST_F(HeadlessProgram, WithoutItsRomsItSaysWhereItLookedAndHowToGiveThem) {
    fs::remove("roms");
    const std::string here = fs::current_path().string();
    ASSERT_EQ(Run({"--headless", "--frames", "10"}), 1) << output;
    EXPECT_NE(output.find("Kestrove beta 1b FATAL ERROR: Cannot load operating system rom (should be "
                          "roms/os.[rom|rgz|rom.gz])\nroms/os.rom: No such file or directory\n"),
              std::string::npos)
        << output;
    // Every place, in order: here, beside the program, the user's data directory, the install's.
    const std::string programRoms = (fs::path(KESTROVE_PROGRAM).parent_path() / "roms").string();
    const std::size_t looked = output.find("looked for os.rom, os.rom.gz and os.rgz in " + here + "/roms, " + programRoms + ", ");
    EXPECT_NE(looked, std::string::npos) << output;
    EXPECT_NE(output.find("/.local/share/kestrove/roms, ", looked), std::string::npos) << output;
    EXPECT_NE(output.find("/share/kestrove/roms.", looked), std::string::npos) << output;
    EXPECT_NE(output.find("16 KB"), std::string::npos) << output;
    EXPECT_NE(output.find("--roms DIR"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists("6502.log") && fs::file_size("6502.log") > 0);

    // Only the OS: BASIC is named the same way.
    fs::create_directory("half");
    fs::create_symlink(SharedDir() / "roms" / "os.rom", "half/os.rom");
    ASSERT_EQ(Run({"--headless", "--frames", "10", "--roms", "half"}), 1) << output;
    EXPECT_NE(output.find("Cannot load BASIC rom (should be roms/basic.[rom|rgz|rom.gz])\nhalf/basic.rom: No such file or "
                          "directory"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("looked for basic.rom, basic.rom.gz and basic.rgz in " + here + "/half."), std::string::npos)
        << output;

    // --roms naming where they are.
    ASSERT_EQ(Run({"--headless", "--frames", "150", "--roms", (SharedDir() / "roms").string(), "--type", "PRINT 6*7\\n",
                   "--grab", "out.png"}),
              0)
        << output;
    EXPECT_TRUE(ReadPng("out.png")) << "a grab named .png is a PNG";
}

// `cmake --install` into a prefix of its own, the ROMs put in its share/kestrove/roms: the
// installed program runs from a directory holding none of its files.
TEST_F(HeadlessProgram, InstalledItFindsItsDataAndRomsUnderItsPrefix) {
    // The installed tree goes under the working directory, with the ROMs copied into its
    // share/kestrove/roms. The run happens from an empty directory beside it, so only the prefix
    // can supply data.uef and the ROMs.
    const auto cmake = FindOnPath("cmake");
    if (!cmake) GTEST_SKIP() << "needs cmake";
    const fs::path prefix = fs::current_path() / "prefix";
    {
        SpawnOptions options;
        options.output = "install.txt";
        ChildProcess install = Spawn({cmake->string(), "--install", KESTROVE_BUILD_DIR, "--prefix", prefix.string()}, options);
        ASSERT_EQ(install.Wait(120s), 0) << ReadFile("install.txt");
    }
    EXPECT_TRUE(fs::exists(prefix / "share" / "kestrove" / "data.uef"));
    EXPECT_NE(ReadFile(prefix / "share" / "applications" / "kestrove.desktop").find("Exec=kestrove"), std::string::npos);
    fs::create_directories(prefix / "share" / "kestrove" / "roms");
    for (const char* rom : {"os.rom", "basic.rom"})
        fs::copy_file(SharedDir() / "roms" / rom, prefix / "share" / "kestrove" / "roms" / rom);
    fs::create_directory("elsewhere");
    fs::current_path("elsewhere");
    // The grab path is absolute, in the scratch directory, because the run's working directory is
    // `elsewhere`.
    const std::string grab = (fs::current_path().parent_path() / "x.pcx").string();
    const int code = Run({"--headless", "--frames", "200", "--type", "PRINT 6*7\\n", "--grab", grab}, {},
                         (prefix / "bin" / "kestrove").string());
    // Back to the scratch directory before the ASSERT can end the test, so a failure does not
    // leave it in `elsewhere`.
    fs::current_path("..");
    ASSERT_EQ(code, 0) << output;
    EXPECT_TRUE(HasLine(GrabText(grab), "42"));
}

// The grab is written at the end of the run, and failing to write it gives exit code 1, unlike the
// refusals before start, which give 2.
TEST_F(HeadlessProgram, AGrabThatCannotBeWrittenEndsTheRunWithTheReason) {
    EXPECT_EQ(Run({"--headless", "--frames", "10", "--grab", "/nonexistent/x.pcx"}), 1);
    EXPECT_NE(output.find("kestrove: cannot write the grab to '/nonexistent/x.pcx': No such file or directory"),
              std::string::npos)
        << output;
}

// With data.uef removed here, the run still finds the build's copy beside the program. A copy of
// the program in bin/ has none beside it and none in the working directory, so it stops with code
// 1 and names data.uef.
TEST_F(HeadlessProgram, DataUefIsFoundBesideTheProgramAndItsAbsenceIsNamed) {
    fs::remove("data.uef");
    ASSERT_EQ(Run({"--headless", "--frames", "150", "--type", "PRINT 6*7\\n", "--grab", "out.pcx"}), 0)
        << "the build's data.uef, beside the program: " << output;
    EXPECT_TRUE(HasLine(GrabText("out.pcx"), "42"));

    // A copy of the program with no data.uef beside it, run where there is none either.
    fs::create_directory("bin");
    fs::copy_file(KESTROVE_PROGRAM, "bin/kestrove");
    ASSERT_EQ(Run({"--headless", "--frames", "10"}, {}, (fs::current_path() / "bin" / "kestrove").string()), 1) << output;
    EXPECT_NE(output.find("Cannot setup graphics subsystem\ndata.uef: No such file or directory"), std::string::npos)
        << output;
}

}  // namespace
}  // namespace kestrove::test
