// The sideways banks as a user fills them: ROM images run as files or put in a bank, sideways
// RAM through BREAK and snapshots, and the banks the devices hold. The ROM used answers *HELLO
// with the bank it runs in.
#include <filesystem>
#include <fstream>

#include "app/Options.h"
#include "media/Snapshot.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;

class SidewaysBanks : public ::testing::Test {
protected:
    void SetUp() override {
        KESTROVE_REQUIRE_ROMS();
#ifndef KESTROVE_HELLO_ROM
        GTEST_SKIP() << "needs ca65 to assemble the test ROM";
#else
        // Without KESTROVE_HELLO_ROM defined the test is skipped above; otherwise the assembled
        // ROM is copied into the emulator's directory as hello.rom.
        fs::copy_file(KESTROVE_HELLO_ROM, t.directory.path() / "hello.rom");
#endif
    }
    // Boots with `ramBanks` of sideways RAM (and a settings file, when given).
    void Boot(TestEmulator& e, int ramBanks = 0, const std::string& settings = {}, int frames = 100) {
        // The settings file and the sideways RAM count are both set before Boot, and the frames
        // that follow let the OS finish starting before a test types anything.
        if (!settings.empty()) e.emu.UseSettingsFile(settings);
        e.emu.UseOptionForRun(OptionIndex(kSidewaysRamOption), ramBanks);
        ASSERT_TRUE(e.Boot());
        RunFrames(e.emu, frames);
    }
    // A cartridge of one 16 KB ROM the OS passes over (no header): it holds its slot's banks.
    std::string Cartridge() {
        // Bytes of all zeros have no ROM header, so the OS passes over this ROM, yet the cartridge
        // still holds its slot's banks; slot 1 holds banks 2 and 3, as the refusals below show.
        WritePlainFile("blank.rom", std::vector<std::uint8_t>(kSidewaysBankSize, 0));
        return "blank.rom";
    }
    // What *HELLO prints, or the screen when nothing answers.
    std::string Hello(TestEmulator& e) {
        RunFrames(e.emu, TypeText(e.emu, "*HELLO\n") + 20);
        const std::string screen = ScreenText(e.emu);
        // rfind takes the last reply on the screen, so output from an earlier *HELLO is not read;
        // the result is cut at the newline that ends the reply.
        const std::size_t at = screen.rfind("HELLO FROM BANK ");
        return at == std::string::npos ? screen : screen.substr(at, screen.find('\n', at) - at);
    }
    SidewaysRomImage HelloImage() {
        Result<SidewaysRomImage> image = ReadSidewaysRom("hello.rom");
        // EXPECT is used instead of ASSERT because this helper returns a value; on a failed read
        // it returns an empty image.
        EXPECT_TRUE(image) << image.reason();
        return image ? *image : SidewaysRomImage{};
    }

    TestEmulator t;
};

TEST_F(SidewaysBanks, ARomRunAsAFileGoesIntoTheFirstFreeBankFromFifteenDown) {
    Boot(t);
    const Result<std::string> first = t.emu.RunFile("hello.rom");
    ASSERT_TRUE(first) << first.reason();
    // The first free bank is searched from 15 downwards: the first run takes 15, the second 14,
    // and the third, below, takes 13.
    EXPECT_EQ(*first, "ROM: HELLO in bank 15");
    const Result<std::string> second = t.emu.RunFile("hello.rom");
    ASSERT_TRUE(second) << second.reason();
    EXPECT_EQ(*second, "ROM: HELLO in bank 14");
    EXPECT_EQ(t.emu.BankHolder(14), "ROM: HELLO");
    RunFrames(t.emu, 100);
    EXPECT_EQ(Hello(t), "HELLO FROM BANK 15") << "the machine restarted, and the OS found the ROMs";

    // Without starting, the ROM waits for the next BREAK.
    t.emu.UseOptionForRun(OptionIndex(kStartSoftwareOption), 0);
    const Result<std::string> third = t.emu.RunFile("hello.rom");
    ASSERT_TRUE(third) << third.reason();
    EXPECT_EQ(*third, "ROM: HELLO in bank 13 (found at the next BREAK)");
}

TEST_F(SidewaysBanks, ABankADeviceHoldsIsRefusedAndARamBankTakesTheImage) {
    // One bank of sideways RAM is fitted, and a cartridge goes into slot 1 before any ROM is
    // placed.
    Boot(t, 1);
    ASSERT_TRUE(t.emu.InsertCartridge(1, Cartridge()));
    const struct {
        int bank;
        const char* reason;
    } refused[] = {
        {2, "bank 2 holds the cartridge in slot 1"},
        {3, "bank 3 holds the cartridge in slot 1"},
        {10, "bank 10 holds BASIC"},
        {16, "there is no bank 16 (banks are 0-15)"},
    };
    // Every refused bank gets its own reason: banks 2 and 3 are held by the cartridge, bank 10 by
    // BASIC, and 16 is outside 0 to 15.
    for (const auto& c : refused) {
        const Status placed = t.emu.InsertRom(c.bank, HelloImage(), "hello.rom", false);
        ASSERT_FALSE(placed) << c.bank;
        EXPECT_EQ(placed.reason(), c.reason);
    }
    // Bank 5 is still named "sideways RAM" by BankHolder after the image goes in, because the
    // image is loaded into the RAM rather than taking the bank.
    ASSERT_TRUE(t.emu.InsertRom(5, HelloImage(), "hello.rom", false));
    EXPECT_EQ(t.emu.BankHolder(5), "sideways RAM");
    RunFrames(t.emu, 100);
    EXPECT_EQ(Hello(t), "HELLO FROM BANK 5") << "loaded into the RAM, as *SRLOAD would";
}

TEST_F(SidewaysBanks, SidewaysRamKeepsItsBytesThroughBreakAndThroughASnapshot) {
    Boot(t, 2);
    ASSERT_TRUE(t.emu.InsertRom(6, HelloImage(), "hello.rom", false));
    RunFrames(t.emu, 100);
    // Reset stands for BREAK; the ROM's bytes must still be in sideways RAM bank 6 afterwards for
    // *HELLO to answer from it.
    t.emu.machine.Reset();  // BREAK
    RunFrames(t.emu, 100);
    EXPECT_EQ(Hello(t), "HELLO FROM BANK 6") << "after BREAK";
    ASSERT_TRUE(t.emu.SaveState("state.uef"));

    // A machine without sideways RAM gains the snapshot's board for the run, with its bytes.
    TestEmulator other;
    Boot(other);
    ASSERT_FALSE(other.emu.sidewaysRam);
    ASSERT_TRUE(other.emu.LoadState((t.directory.path() / "state.uef").string()));
    ASSERT_TRUE(other.emu.sidewaysRam);
    // Two banks of sideways RAM appear as banks 5 and 6, and both come over with the snapshot.
    EXPECT_EQ(other.emu.sidewaysRam->banks(), (std::vector<int>{5, 6}));
    EXPECT_EQ(Hello(other), "HELLO FROM BANK 6");
}

TEST_F(SidewaysBanks, AKeptRomComesBackAtTheNextStartAndOneGoneIsAWarning) {
    const std::string settings = (t.directory.path() / "kestrove.cfg").string();
    Boot(t, 0, settings);
    ASSERT_TRUE(t.emu.LoadRomIntoBank(13, "hello.rom"));
    const std::vector<std::uint8_t> bytes = ReadPlainFile(settings);
    const std::string written(bytes.begin(), bytes.end());
    // The kept ROM is recorded under rom.bank13 with the full path of the file.
    EXPECT_NE(written.find("rom.bank13 = " + (t.directory.path() / "hello.rom").string()), std::string::npos) << written;

    {
        TestEmulator again;
        Boot(again, 0, settings);
        EXPECT_EQ(again.emu.BankHolder(13), "ROM: HELLO");
        EXPECT_EQ(Hello(again), "HELLO FROM BANK 13");
        // Removing the ROM empties bank 13, and the next start must not bring it back.
        ASSERT_TRUE(again.emu.RemoveRomFromBank(13));
        EXPECT_EQ(again.emu.BankHolder(13), "");
    }
    {
        TestEmulator removed;
        Boot(removed, 0, settings);
        EXPECT_EQ(removed.emu.BankHolder(13), "") << "removed, and no longer kept";
    }
    const fs::path rom = t.directory.path() / "hello.rom";
    {
        TestEmulator keeper;
        Boot(keeper, 0, settings);
        // The ROM is kept again, this time by its full path, and then its file is deleted before
        // the last start.
        ASSERT_TRUE(keeper.emu.LoadRomIntoBank(13, rom.string()));
    }
    fs::remove(rom);
    TestEmulator gone;
    // No frames are run after Boot, so the message line is read just as starting up left it.
    Boot(gone, 0, settings, 0);
    EXPECT_EQ(gone.emu.BankHolder(13), "") << "a kept ROM that cannot be read is left out";
    EXPECT_EQ(gone.emu.messageLine.Current(), "The ROM kept for bank 13 is not loaded");
}

TEST_F(SidewaysBanks, ThePrinterPrintsOnIntoItsFileWhenACartridgeGoesIn) {
    Boot(t);
    ASSERT_TRUE(t.emu.OpenPrinterFile("printout.txt"));
    // Poking 65 (A) and then 66 (B) at &FC71 sends each byte to the printer; the file must hold
    // both, even though inserting the cartridge in between rebuilt the Plus 1.
    RunFrames(t.emu, TypeText(t.emu, "?&FC71=65\n") + 10);
    ASSERT_TRUE(t.emu.InsertCartridge(1, Cartridge()));
    RunFrames(t.emu, 100);
    RunFrames(t.emu, TypeText(t.emu, "?&FC71=66\n") + 10);
    const std::vector<std::uint8_t> printed = ReadPlainFile(t.directory.path() / "printout.txt");
    EXPECT_EQ(std::string(printed.begin(), printed.end()), "AB") << "the byte sent after the Plus 1 was rebuilt";
}

TEST_F(SidewaysBanks, ACartridgeOfTwoFilesIsTheImageOfBoth) {
    Boot(t);
    const std::vector<std::uint8_t> lisp = ReadPlainFile(SharedDir() / "roms" / "cartridges" / "lisp.rom");
    // The cartridge file is two banks, 32768 bytes; its first 16 KB becomes the upper ROM and its
    // second 16 KB the lower.
    ASSERT_EQ(lisp.size(), 2 * kSidewaysBankSize);
    WritePlainFile("upper.rom", {lisp.begin(), lisp.begin() + kSidewaysBankSize});
    WritePlainFile("lower.rom", {lisp.begin() + kSidewaysBankSize, lisp.end()});
    ASSERT_TRUE(t.emu.InsertCartridgePair(2, "upper.rom", "lower.rom"));
    ASSERT_TRUE(t.emu.plus1 && t.emu.plus1->cartridge(2));
    EXPECT_EQ(t.emu.plus1->cartridge(2)->lower(), std::vector<std::uint8_t>(lisp.begin() + kSidewaysBankSize, lisp.end()));

    // The menu's way: the upper ROM into the slot, then the lower one beside it.
    ASSERT_TRUE(t.emu.InsertCartridge(1, "upper.rom"));
    // A slot given only an upper ROM has an empty lower half until AddLowerRom fills it.
    EXPECT_TRUE(t.emu.plus1->cartridge(1)->lower().empty());
    ASSERT_TRUE(t.emu.AddLowerRom(1, "lower.rom"));
    EXPECT_EQ(t.emu.plus1->cartridge(1)->upper(), t.emu.plus1->cartridge(2)->upper());
    EXPECT_EQ(t.emu.plus1->cartridge(1)->lower(), t.emu.plus1->cartridge(2)->lower());
    // After the lower ROM is added, bank 2 is still held by the cartridge in slot 1.
    EXPECT_EQ(t.emu.BankHolder(2), "the cartridge in slot 1");
    // The whole 32 KB file is offered as a lower ROM, which must be refused because it is not 16
    // KB.
    const Status refused = t.emu.AddLowerRom(1, (SharedDir() / "roms" / "cartridges" / "lisp.rom").string());
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.reason().find("the lower ROM is 32768 bytes, not 16 KB"), std::string::npos) << refused.reason();
}

}  // namespace
}  // namespace kestrove::test
