// Tapes made by uefmaketape, loaded by the real operating system and BASIC.
#include "media/CassetteFile.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

constexpr std::uint8_t kTokenRem = 0xF4;
// What BASIC's SAVE gives a program: load at PAGE, run through BASIC's entry, in the I/O
// processor's half of the 32-bit address space.
constexpr std::uint32_t kBasicLoad = 0xFFFF0E00;
constexpr std::uint32_t kBasicExec = 0xFFFF8023;

bool ScreenHas(Emulator& emu, const std::string& text) { return ScreenText(emu).find(text) != std::string::npos; }

// Runs frames in slices until `text` is on the screen or `budget` frames have passed.
bool RunUntilScreenShows(Emulator& emu, const std::string& text, int budget) {
    for (int frames = 0; frames < budget; frames += 25) {
        if (ScreenHas(emu, text)) return true;
        RunFrames(emu, 25);
    }
    return ScreenHas(emu, text);
}

// A tokenised BASIC program: BASIC tokenises what is typed at it; REM lines, whose text is
// stored as it is, are put in front by hand to make the program span several tape blocks.
std::vector<std::uint8_t> MakeBasicProgram() {
    std::vector<std::uint8_t> program;
    for (int line = 1; line <= 12; ++line) {
        const std::string text = " FILLER LINE " + std::to_string(line) + " MAKES THE PROGRAM LONGER";
        program.push_back(0x0D);
        program.push_back(0);
        program.push_back(static_cast<std::uint8_t>(line));
        program.push_back(static_cast<std::uint8_t>(4 + 1 + text.size()));  // counted from the &0D
        program.push_back(kTokenRem);
        program.insert(program.end(), text.begin(), text.end());
    }
    const std::vector<std::uint8_t> typed = TokenisedBasic("10 S%=0:FOR I%=1 TO 12:S%=S%+I%:NEXT\n20 PRINT \"SUM IS \";S%\n");
    program.insert(program.end(), typed.begin(), typed.end());
    return program;
}

class TapeSystem : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveRoms()) GTEST_SKIP() << "needs the Electron ROMs in " << SharedDir() / "roms";
        program = MakeBasicProgram();
        ASSERT_GT(program.size(), 2 * kCassetteBlockSize) << "the program should fill three blocks";
    }

    std::vector<std::uint8_t> program;
};

TEST_F(TapeSystem, ChainLoadsAndRunsABasicProgramFromATapeMadeByTheTool) {
    TestEmulator t;
    ASSERT_TRUE(t.Boot());
    WritePlainFile("prog.bin", program);
    WritePlainFile("other.bin", {1, 2, 3});
    ASSERT_EQ(RunUefmaketape("tape.uef SUMS:FFFF0E00:FFFF8023:prog.bin OTHER:1900:1900:other.bin"), 0);
    RunFrames(t.emu, 100);
    ASSERT_TRUE(t.emu.tape.Insert("tape.uef"));
    RunFrames(t.emu, TypeText(t.host, "CHAIN \"\"\n"));
    // The leading tone (750 steps of 256 lines), three blocks of about 280 bytes, a step each,
    // and two tones of 125 steps: some 1850 steps, 1500 frames.
    EXPECT_TRUE(RunUntilScreenShows(t.emu, "SUM IS 78", 2500)) << ScreenText(t.emu);
    EXPECT_TRUE(ScreenHas(t.emu, "SUMS       02 0248")) << "the OS names the file it loaded, its last block and length\n"
                                                     << ScreenText(t.emu);
}

TEST_F(TapeSystem, CatListsEveryFileOnTheTape) {
    TestEmulator t;
    ASSERT_TRUE(t.Boot());
    const std::vector<CassetteFile> files = {
        {"SUMS", kBasicLoad, kBasicExec, program},
        {"DATA", 0x3000, 0x3000, std::vector<std::uint8_t>(300, 0xA5)},
        {"EMPTY", 0x2000, 0x2000, {}},
    };
    ASSERT_TRUE(WriteCassetteTape("tape.uef", files));
    RunFrames(t.emu, 100);
    ASSERT_TRUE(t.emu.tape.Insert("tape.uef"));
    RunFrames(t.emu, TypeText(t.host, "*CAT\n"));
    // Three files with their tones and gaps: some 4400 steps, 3600 frames. *CAT shows each
    // file's name, last block number and length as it passes.
    EXPECT_TRUE(RunUntilScreenShows(t.emu, "EMPTY      00 0000", 6000)) << ScreenText(t.emu);
    EXPECT_TRUE(ScreenHas(t.emu, "SUMS       02 0248")) << ScreenText(t.emu);
    EXPECT_TRUE(ScreenHas(t.emu, "DATA       01 012C")) << ScreenText(t.emu);
}

}  // namespace
}  // namespace kestrove::test
