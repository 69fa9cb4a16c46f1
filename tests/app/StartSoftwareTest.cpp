// Typing while a disc filing system keeps interrupts off, discs booted and tapes started as a
// FILE given to the program is: through the real OS, BASIC, ADFS and DFS.
#include "app/StartSoftware.h"

#include <algorithm>

#include "media/CassetteFile.h"
#include "media/CswFile.h"
#include "media/DiscImage.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxTypingFrames = 3000;

bool HavePlus3Roms() {
    const fs::path plus3 = SharedDir() / "roms" / "plus3";
    return HaveRoms() && fs::exists(plus3 / "adfs.rom") && fs::exists(plus3 / "dfs.rom");
}

#define REQUIRE_PLUS3_ROMS() \
    if (!HavePlus3Roms()) GTEST_SKIP() << "needs the Electron ROMs and the Plus 3's in " << SharedDir() / "roms"

// An emulator started (in the default configuration, with its Plus 3) on a ROM directory of
// the OS, BASIC, ADFS and, with `dfs`, the DFS.
struct Plus3Emulator {
    explicit Plus3Emulator(bool dfs = true) {
        const fs::path roms = t.directory.path() / "plus3roms";
        fs::create_directory(roms);
        for (const char* name : {"os.rom", "basic.rom"}) fs::create_symlink(SharedDir() / "roms" / name, roms / name);
        fs::create_symlink(SharedDir() / "roms" / "plus3" / "adfs.rom", roms / "adfs.rom");
        if (dfs) fs::create_symlink(SharedDir() / "roms" / "plus3" / "dfs.rom", roms / "dfs.rom");
        WriteMinimalGuiResources("data.uef");
        t.emu.romDirectory = roms.string();
        started = t.emu.StartUp() == 0;
    }
    // Types `text` once the OS has started, and runs until all of it has been typed and then
    // `after` more frames.
    bool TypeAndRun(const std::string& text, int after) {
        (void)TypeText(t.emu, text);
        for (int frame = 0; frame < kMaxTypingFrames && t.emu.Typing(); ++frame) RunFrames(t.emu, 1);
        RunFrames(t.emu, after);
        return !t.emu.Typing();
    }
    // The line of the screen holding `text`, or -1.
    int LineOf(const std::string& text) {
        const std::vector<std::string> lines = ScreenLines(t.emu);
        const auto found = std::find_if(lines.begin(), lines.end(),
                                        [&](const std::string& line) { return line.find(text) != std::string::npos; });
        return found == lines.end() ? -1 : static_cast<int>(found - lines.begin());
    }

    TestEmulator t;
    bool started = false;
};

// Each command's RETURN comes while the one before it has the disc running with interrupts off.
TEST(TypingDuringDiscAccess, CommandsTypedWhileADiscMountsAllRunInOrder) {
    REQUIRE_PLUS3_ROMS();
    Plus3Emulator e;
    ASSERT_TRUE(e.started) << e.t.host.alert.lastText;
    ASSERT_TRUE(MakeBlankDisc((e.t.directory.path() / "empty.adf").string()));
    ASSERT_TRUE(e.t.emu.InsertDisc(0, (e.t.directory.path() / "empty.adf").string()));
    ASSERT_TRUE(e.TypeAndRun("*MOUNT 0\n*CAT\nPRINT \"THIRD \";6*7\n", 100)) << ScreenText(e.t.emu);
    const int cat = e.LineOf("Drive:0");
    const int third = e.LineOf("THIRD 42");
    EXPECT_GE(cat, 0) << "*CAT did not run\n" << ScreenText(e.t.emu);
    EXPECT_GT(third, cat) << "the third command did not run after the second\n" << ScreenText(e.t.emu);
}

// A disc with a !BOOT file that prints, made through the filing system itself (its commands
// typed while it works the disc), boots from the image with SHIFT+BREAK.
TEST(StartSoftware, DiscsBootToWhatTheirBootFilePrints) {
    REQUIRE_PLUS3_ROMS();
    const struct {
        const char* file;
        const char* selectFilingSystem;
    } cases[] = {
        {"boot.adf", "*MOUNT 0\n"},
        {"boot.ssd", "*DISC\n"},
    };
    for (const auto& c : cases) {
        ScratchDirectory discs;
        const std::string disc = (discs.path() / c.file).string();
        ASSERT_TRUE(MakeBlankDisc(disc)) << c.file;
        {
            Plus3Emulator maker;
            ASSERT_TRUE(maker.started);
            ASSERT_TRUE(maker.t.emu.InsertDisc(0, disc));
            ASSERT_TRUE(maker.TypeAndRun(std::string(c.selectFilingSystem) +
                                             "F%=OPENOUT\"!BOOT\":S$=\"PRINT \"+CHR$34+\"BOOTED \"+CHR$34+\";6*7\":"
                                             "FOR I%=1 TO LEN S$:BPUT#F%,ASC MID$(S$,I%,1):NEXT:BPUT#F%,13:CLOSE#F%\n"
                                             "*OPT 4,3\n",
                                         100))
                << c.file;
            maker.t.emu.EjectDisc(0);
        }
        Plus3Emulator e;
        ASSERT_TRUE(e.started);
        const Result<std::string> booted = BootDisc(e.t.emu, disc);
        ASSERT_TRUE(booted) << c.file << ": " << booted.reason();
        EXPECT_EQ(*booted, "Disc: SHIFT+BREAK");
        RunFrames(e.t.emu, 500);
        EXPECT_GE(e.LineOf("BOOTED 42"), 0) << c.file << "\n" << ScreenText(e.t.emu);
    }
}

TEST(StartSoftware, ADfsDiscWithoutTheDfsRomIsInsertedAndTheRefusalSaysWhy) {
    REQUIRE_PLUS3_ROMS();
    Plus3Emulator e(false);
    ASSERT_TRUE(e.started);
    const std::string disc = (e.t.directory.path() / "plain.ssd").string();
    ASSERT_TRUE(MakeBlankDisc(disc));
    const Result<std::string> booted = BootDisc(e.t.emu, disc);
    ASSERT_FALSE(booted);
    EXPECT_NE(booted.reason().find("no DFS ROM"), std::string::npos) << booted.reason();
    EXPECT_TRUE(e.t.emu.HasDisc(0));
}

// With ADFS the filing system at power-on, a tape's first program starts after *TAPE: BASIC's by
// CHAIN "", machine code's by *RUN, from a UEF and from a CSW recording.
TEST(StartSoftware, TapesStartTheirFirstProgramWithAdfsInstalled) {
    REQUIRE_PLUS3_ROMS();
    const std::vector<std::uint8_t> basic = TokenisedBasic("10 PRINT \"FROM TAPE \";6*7\n");
    ASSERT_FALSE(basic.empty());
    // LDX #0: LDA text,X: BEQ done: JSR OSWRCH: INX: BNE loop: done RTS, then "CODE 42".
    std::vector<std::uint8_t> code = {0xA2, 0x00, 0xBD, 0x0E, 0x20, 0xF0, 0x06, 0x20,
                                      0xEE, 0xFF, 0xE8, 0xD0, 0xF5, 0x60};
    for (const char ch : std::string("CODE 42")) code.push_back(static_cast<std::uint8_t>(ch));
    code.push_back(0);
    const struct {
        const char* what;
        CassetteFile file;
        const char* said;
        const char* shown;
    } cases[] = {
        {"BASIC", {"PROG", 0xFFFF0E00, 0xFFFF8023, basic}, "Tape: *TAPE, CHAIN \"\"", "FROM TAPE 42"},
        {"machine code", {"CODE", 0x2000, 0x2000, code}, "Tape: *TAPE, *RUN", "CODE 42"},
    };
    for (const auto& c : cases) {
        for (const bool csw : {false, true}) {
            const std::string what = std::string(c.what) + (csw ? " (CSW)" : " (UEF)");
            Plus3Emulator e;
            ASSERT_TRUE(e.started);
            const fs::path tape = e.t.directory.path() / (csw ? "tape.csw" : "tape.uef");
            const std::vector<TapeChunk> chunks = BuildCassetteChunks(c.file.name, c.file.load, c.file.exec, c.file.bytes);
            if (csw) {
                WritePlainFile(tape, MakeCswFile(CswPulsesOf(chunks, 44100), 44100, CswLayout::kVersion2Compressed));
            } else {
                ASSERT_TRUE(WriteCassetteTape(tape.string(), {c.file})) << what;
            }
            const Result<std::string> started = StartTape(e.t.emu, tape.string());
            ASSERT_TRUE(started) << what << ": " << started.reason();
            EXPECT_EQ(*started, c.said) << what;
            ASSERT_TRUE(e.TypeAndRun("", 0)) << what;
            for (int frame = 0; frame < 2000 && e.LineOf(c.shown) < 0; frame += 50) RunFrames(e.t.emu, 50);
            EXPECT_GE(e.LineOf(c.shown), 0) << what << "\n" << ScreenText(e.t.emu);
        }
    }
}

TEST(StartSoftware, ATapeWithNoFileIsRefused) {
    REQUIRE_PLUS3_ROMS();
    Plus3Emulator e;
    ASSERT_TRUE(e.started);
    const fs::path tape = e.t.directory.path() / "tone.uef";
    ASSERT_TRUE(WriteTapeChunks(tape.string(), {{kChunkTapeTone, {0x10, 0x00}}}));
    const Result<std::string> started = StartTape(e.t.emu, tape.string());
    ASSERT_FALSE(started);
    EXPECT_NE(started.reason().find("no file"), std::string::npos) << started.reason();
}

}  // namespace
}  // namespace kestrove::test
