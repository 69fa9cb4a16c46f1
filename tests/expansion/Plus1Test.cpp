// The Plus 1 on the expansion port: its registers, the joystick port read through its ADC, the
// printer port into a file, the cartridge slots with real and hostile images, and its snapshot.
#include "expansion/Plus1.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/expansion/FakeExpansionPort.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

// The Plus 1's four registers, &FC70 to &FC73, and the only addresses it claims.
constexpr std::uint16_t kAdc = 0xFC70;
constexpr std::uint16_t kPrinterData = 0xFC71;
constexpr std::uint16_t kStatus = 0xFC72;
constexpr std::uint16_t kRomStrobe = 0xFC73;
constexpr std::uint8_t kBusy = Plus1::kStatusPrinterBusy;
constexpr std::uint8_t kAdcIdle = Plus1::kStatusAdcIdle;

// A ROM whose bytes say where they are: byte i is `tag` + i / 256.
std::vector<std::uint8_t> TaggedRom(std::size_t size, std::uint8_t tag) {
    // Byte i is tag plus its 256-byte page number, modulo 256, so the second 16 KB of a 32 KB
    // image starts at tag + &40: TaggedRom(32 KB, 0x33) reads &33 at its start and &73 at offset
    // &4000.
    std::vector<std::uint8_t> rom(size);
    for (std::size_t i = 0; i < size; ++i) rom[i] = static_cast<std::uint8_t>(tag + i / 256);
    return rom;
}

// The name "test.rom" given here is the one a restored snapshot later reports for the cartridge.
Cartridge CartridgeOf(const std::vector<std::uint8_t>& image) {
    Result<Cartridge> cartridge = Cartridge::FromBytes(image, "test.rom");
    EXPECT_TRUE(cartridge) << (cartridge ? "" : cartridge.reason());
    return std::move(cartridge.value());
}

struct Plus1Rig {
    explicit Plus1Rig(std::span<const std::uint8_t> rom = {}) : plus1(joysticks, rom) {
        plus1.Attach(port);
        plus1.Reset(ResetKind::kPowerOn, 0);
    }
    std::uint8_t Read(std::uint16_t address) { return plus1.Read(address, port.now); }
    void Write(std::uint16_t address, std::uint8_t value) { plus1.Write(address, value, port.now); }
    // A conversion as the OS does one: the channel's single-ended address written, the status
    // polled until the conversion has ended, the result read.
    std::uint8_t Convert(int channel) {
        // Writing 3 + channel gives the ADC's single-ended addresses 4 to 7 for channels 1 to 4.
        Write(kAdc, static_cast<std::uint8_t>(3 + channel));
        // The kAdcIdle bit is clear only once a conversion has ended with its result unread, so
        // the loop polls while it is set, four cycles apart, and gives up after 100 polls.
        for (int polls = 0; Read(kStatus) & kAdcIdle; ++polls) {
            if (polls > 100) {
                ADD_FAILURE() << "the conversion never ends";
                break;
            }
            port.now += 4;
        }
        return Read(kAdc);
    }

    // The Plus 1 reads the rig's joysticks, so tests change them after construction. Members are
    // built in declaration order, so the joysticks and port exist before the Plus 1.
    JoystickState joysticks;
    FakeExpansionPort port;
    Plus1 plus1;
};

TEST(Plus1, ClaimsItsRegistersAndPutsItsRomInBank12) {
    // The 4 KB Expansion ROM fills the bank four times over; a 16 KB one once.
    const std::vector<std::uint8_t> rom = TaggedRom(4096, 0x40);
    Plus1Rig rig(rom);
    for (int a = 0x70; a <= 0x73; ++a) EXPECT_EQ(rig.port.ClaimOf(a), &rig.plus1) << a;
    EXPECT_EQ(rig.port.claims.size(), 4u);
    EXPECT_FALSE(rig.port.Bank(Plus1::kRomBank).writable);
    // Offsets &1000 to &3F00 lie past the 4 KB ROM, so each must read rom[offset % 4096], the
    // repeated copy.
    for (std::size_t at : {0x0000u, 0x1000u, 0x2FFFu, 0x3F00u})
        EXPECT_EQ(rig.port.ReadBank(Plus1::kRomBank, at), rom[at % 4096]) << at;

    // Built without a ROM, the Plus 1 fills no bank at all.
    Plus1Rig withoutRom;
    EXPECT_EQ(withoutRom.port.Bank(Plus1::kRomBank).data, nullptr) << "no ROM: the bank stays empty";
    for (int bank = 0; bank < kSidewaysBankCount; ++bank) EXPECT_EQ(withoutRom.port.Bank(bank).data, nullptr) << bank;
}

TEST(Plus1, UnreadableAddressesReadAsTheFloatingBus) {
    Plus1Rig rig;
    // The printer data and ROM strobe registers are write-only: they read &FF, though the strobe's
    // value stays latched.
    rig.Write(kPrinterData, 0x41);
    rig.Write(kRomStrobe, 0x12);
    EXPECT_EQ(rig.Read(kPrinterData), 0xFF);
    EXPECT_EQ(rig.Read(kRomStrobe), 0xFF);
    EXPECT_EQ(rig.plus1.romStrobeLatch(), 0x12);
}

TEST(Plus1, EmptyJoystickPortReadsCentredSticksAndReleasedButtons) {
    Plus1Rig rig;
    // An empty port reads as centred sticks, 128 on every channel. Fire bits 4 and 5 and the
    // undriven low four bits all read 1.
    for (int channel = 1; channel <= 4; ++channel) EXPECT_EQ(rig.Convert(channel), 128) << "channel " << channel;
    EXPECT_EQ(rig.Read(kStatus) & 0x30, 0x30) << "both fire buttons released";
    EXPECT_EQ(rig.Read(kStatus) & 0x0F, 0x0F) << "the undriven bits read 1";
}

TEST(Plus1, EachChannelReadsItsAxis) {
    // Channel 1 is joystick 1's x, channel 2 its y, and channels 3 and 4 are joystick 2's. The
    // scale is reversed: left and up read 255, right and down 0. Half way reads 64 and 191, which
    // is 64 below 128 but only 63 above.
    constexpr std::int16_t kLeft = Joystick::kAxisMin, kRight = Joystick::kAxisMax;
    struct Case {
        Joystick one, two;
        std::array<std::uint8_t, 4> channels;
    } cases[] = {
        {{kLeft, 0, false}, {}, {255, 128, 128, 128}},
        {{kRight, 0, false}, {}, {0, 128, 128, 128}},
        {{0, kLeft, false}, {}, {128, 255, 128, 128}},    // up
        {{0, kRight, false}, {}, {128, 0, 128, 128}},     // down
        {{}, {kRight, kLeft, false}, {128, 128, 0, 255}},  // joystick 2 right and up
        {{16384, -16384, false}, {}, {64, 191, 128, 128}},
    };
    for (const Case& c : cases) {
        Plus1Rig rig;
        rig.joysticks.sticks = {c.one, c.two};
        for (int channel = 1; channel <= 4; ++channel)
            EXPECT_EQ(rig.Convert(channel), c.channels[static_cast<std::size_t>(channel - 1)])
                << "channel " << channel << " of joystick 1 (" << c.one.x << ", " << c.one.y << ")";
    }
}

TEST(Plus1, ConversionTakesItsTimeAndEndOfConversionClearsOnRead) {
    Plus1Rig rig;
    rig.joysticks.sticks[0].x = Joystick::kAxisMin;
    EXPECT_NE(rig.Read(kStatus) & kAdcIdle, 0) << "no conversion has ended";
    rig.port.now = 1000;
    // Address 4 converts channel 1, joystick 1's x, held at its minimum, so the result will be
    // 255; until then the latch holds its starting 0.
    rig.Write(kAdc, 0x04);
    rig.port.now = 1000 + Adc0844::kConversionCycles - 1;
    EXPECT_NE(rig.Read(kStatus) & kAdcIdle, 0) << "still converting";
    EXPECT_EQ(rig.Read(kAdc), 0) << "the latch holds the last result until the conversion ends";
    rig.port.now = 1000 + Adc0844::kConversionCycles;
    // The bit clears at exactly the conversion time. Peek sees that too, but unlike reading &FC70
    // it leaves the result marked unread.
    EXPECT_EQ(rig.plus1.Peek(kStatus) & kAdcIdle, 0);
    EXPECT_EQ(rig.Read(kStatus) & kAdcIdle, 0) << "ended, result unread";
    EXPECT_EQ(rig.plus1.Peek(kAdc), 255);
    EXPECT_EQ(rig.Read(kStatus) & kAdcIdle, 0) << "peeking leaves it unread";
    EXPECT_EQ(rig.Read(kAdc), 255);
    // Reading the result sets the bit again, while the latch keeps 255 for later reads.
    EXPECT_NE(rig.Read(kStatus) & kAdcIdle, 0) << "read: nothing new";
    EXPECT_EQ(rig.Read(kAdc), 255) << "the result stays latched";
}

TEST(Plus1, FireButtonsAreActiveLow) {
    struct Case {
        bool one, two;
        std::uint8_t bits;
    } cases[] = {{false, false, 0x30}, {true, false, 0x20}, {false, true, 0x10}, {true, true, 0x00}};
    for (const Case& c : cases) {
        Plus1Rig rig;
        rig.joysticks.sticks[0].fire = c.one;
        rig.joysticks.sticks[1].fire = c.two;
        EXPECT_EQ(rig.Read(kStatus) & 0x30, c.bits) << c.one << c.two;
    }
}

TEST(Plus1, FollowsPagingWritesWhoseHighBitsAreClear) {
    Plus1Rig rig;
    struct Case {
        std::uint8_t written, selected;
    } cases[] = {{0x0C, 12}, {0x03, 3}, {0x30, 3}, {0x13, 3}, {0x8A, 3}, {0x0A, 10}};
    for (const Case& c : cases) {
        rig.plus1.PagingWritten(c.written, 0);
        EXPECT_EQ(rig.plus1.selectedRom(), c.selected) << "after &" << std::hex << int{c.written};
    }
}

// --- the printer ------------------------------------------------------------------------------

// Sends bytes as the OS's printer driver does: each written to &FC71, then BUSY polled until it
// falls. The polls it took in all.
int Print(Plus1Rig& rig, const std::string& text) {
    // The poll budget is 100 per byte across the whole text. Each poll moves 7 cycles on, and 30
    // more follow each byte, so a printer stuck busy ends in a failure rather than a hang.
    int polls = 0;
    for (const char c : text) {
        rig.Write(kPrinterData, static_cast<std::uint8_t>(c));
        while (rig.Read(kStatus) & kBusy) {
            if (++polls > 100 * static_cast<int>(text.size())) {
                ADD_FAILURE() << "the printer stays busy";
                return polls;
            }
            rig.port.now += 7;
        }
        rig.port.now += 30;
    }
    return polls;
}

TEST(Plus1, PrintsIntoAFileAsTheBytesCome) {
    ScratchDirectory scratch;
    Plus1Rig rig;
    ASSERT_TRUE(rig.plus1.printer().Open("printout.txt"));
    const std::string listing = "   10 PRINT \"HELLO\"\r\n   20 GOTO 10\r\n";
    Print(rig, listing.substr(0, 20));
    // The first 20 bytes must be in the file before Close, so bytes reach the file as they arrive.
    EXPECT_EQ(ReadPlainFile("printout.txt").size(), 20u) << "written as they come, not held back";
    Print(rig, listing.substr(20));
    rig.plus1.printer().Close();
    const std::vector<std::uint8_t> file = ReadPlainFile("printout.txt");
    EXPECT_EQ(std::string(file.begin(), file.end()), listing);

    // Opened again, the file is added to.
    ASSERT_TRUE(rig.plus1.printer().Open("printout.txt"));
    Print(rig, "X");
    rig.plus1.printer().Close();
    // Reopening adds to the file: the listing plus one byte, not a fresh one-byte file.
    EXPECT_EQ(ReadPlainFile("printout.txt").size(), listing.size() + 1);
}

TEST(Plus1, PrinterIsBusyBrieflyAfterEachByte) {
    ScratchDirectory scratch;
    Plus1Rig rig;
    ASSERT_TRUE(rig.plus1.printer().Open("printout.txt"));
    EXPECT_EQ(rig.Read(kStatus) & kBusy, 0);
    // A byte written at cycle 500 holds BUSY up until 500 + kPrinterBusyCycles, and it falls
    // exactly then.
    rig.port.now = 500;
    rig.Write(kPrinterData, 'A');
    EXPECT_NE(rig.Read(kStatus) & kBusy, 0);
    rig.port.now = 500 + Plus1::kPrinterBusyCycles - 1;
    EXPECT_NE(rig.Read(kStatus) & kBusy, 0);
    rig.port.now = 500 + Plus1::kPrinterBusyCycles;
    EXPECT_EQ(rig.Read(kStatus) & kBusy, 0);
}

TEST(Plus1, WithoutAPrinterThePortIsNeverBusy) {
    Plus1Rig rig;
    // With no printer file open BUSY never rises, so Print needs no polls.
    EXPECT_EQ(Print(rig, "nobody reads this"), 0);
    EXPECT_EQ(rig.Read(kStatus) & kBusy, 0);
}

TEST(Plus1, PrinterFileThatCannotBeOpenedSaysWhy) {
    ScratchDirectory scratch;
    std::filesystem::create_directory("folder");
    PrinterFile printer;
    ASSERT_TRUE(printer.Open("first.txt"));
    struct Case {
        std::string path, reason;
    } cases[] = {{"folder", "Is a directory"}, {"missing/out.txt", "No such file or directory"}, {"", "No such file"}};
    for (const Case& c : cases) {
        const Status opened = printer.Open(c.path);
        ASSERT_FALSE(opened) << c.path;
        EXPECT_NE(opened.reason().find(c.reason), std::string::npos) << opened.reason();
        EXPECT_EQ(printer.path(), "first.txt") << "the printer keeps the file it had";
        EXPECT_TRUE(printer.IsOpen());
    }
    // A pipe with no reader would hold the emulator up for ever.
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    const Status pipe = printer.Open("pipe");
    ASSERT_FALSE(pipe);
    EXPECT_NE(pipe.reason().find("not a regular file"), std::string::npos) << pipe.reason();
}

// --- cartridges -------------------------------------------------------------------------------

TEST(Plus1, CartridgeHalvesGoInTheBanksTheSlotMaps) {
    Plus1Rig rig;
    // A 32 KB image is the upper ROM (odd bank) then the lower one (even bank).
    std::vector<std::uint8_t> image = TaggedRom(2 * kSidewaysBankSize, 0);
    ASSERT_TRUE(rig.plus1.InsertCartridge(1, CartridgeOf(image)));
    ASSERT_TRUE(rig.plus1.InsertCartridge(2, CartridgeOf(TaggedRom(kSidewaysBankSize, 0x80))));
    // TaggedRom(32 KB, 0) starts its upper half with &00 and its lower half with &40, so slot 1
    // shows &00 in bank 3 and &40 in bank 2. Slot 2's 16 KB cartridge tagged &80 fills bank 1 and
    // leaves bank 0 empty.
    struct Case {
        int bank;
        std::uint8_t first;  // the byte at &8000, or &FF for an empty bank
    } cases[] = {{3, 0x00}, {2, 0x40}, {1, 0x80}, {0, 0xFF}};
    for (const Case& c : cases) {
        EXPECT_EQ(rig.port.ReadBank(c.bank, 0), c.first) << "bank " << c.bank;
        EXPECT_FALSE(rig.port.Bank(c.bank).writable);
    }
    EXPECT_EQ(rig.port.Bank(0).data, nullptr) << "a 16 KB cartridge has no lower ROM";
    // OddBank and EvenBank give a slot's banks: 3 and 2 for slot 1, 1 and 0 for slot 2.
    EXPECT_EQ(Plus1::OddBank(1), 3);
    EXPECT_EQ(Plus1::EvenBank(2), 0);

    rig.plus1.RemoveCartridge(1);
    EXPECT_EQ(rig.port.Bank(2).data, nullptr);
    EXPECT_EQ(rig.port.Bank(3).data, nullptr);
    EXPECT_FALSE(rig.plus1.cartridge(1));
    EXPECT_EQ(rig.port.ReadBank(1, 0), 0x80) << "the other slot is untouched";

    // Only slots 1 and 2 exist, so slot 3 is refused.
    EXPECT_FALSE(rig.plus1.InsertCartridge(3, CartridgeOf(image)));
}

TEST(Plus1, CartridgeInsertedBeforeAttachingIsShownWhenAttached) {
    JoystickState joysticks;
    Plus1 plus1(joysticks);
    // Inserted before Attach, the cartridge is held until Attach fills the banks: the upper ROM
    // (&10) goes to bank 1 and the lower (&50) to bank 0.
    ASSERT_TRUE(plus1.InsertCartridge(2, CartridgeOf(TaggedRom(2 * kSidewaysBankSize, 0x10))));
    FakeExpansionPort port;
    plus1.Attach(port);
    EXPECT_EQ(port.ReadBank(1, 0), 0x10);
    EXPECT_EQ(port.ReadBank(0, 0), 0x50);
}

TEST(Plus1, TwoHalvesMakeTheSameCartridgeAsOneImage) {
    ScratchDirectory scratch;
    const std::vector<std::uint8_t> image = TaggedRom(2 * kSidewaysBankSize, 0x20);
    WritePlainFile("whole.rom", image);
    // cart_1.rom is the image's first 16 KB, its upper ROM, and cart_2.rom its second, the lower;
    // the pair, the plain whole and the gzipped whole must give the same two ROMs.
    WritePlainFile("cart_1.rom", std::vector<std::uint8_t>(image.begin(), image.begin() + kSidewaysBankSize));
    WritePlainFile("cart_2.rom", std::vector<std::uint8_t>(image.begin() + kSidewaysBankSize, image.end()));
    WriteGzipFile("whole.rom.gz", image);
    Result<Cartridge> whole = Cartridge::Open("whole.rom");
    Result<Cartridge> halves = Cartridge::Open("cart_1.rom", "cart_2.rom");
    Result<Cartridge> compressed = Cartridge::Open("whole.rom.gz");
    ASSERT_TRUE(whole && halves && compressed);
    EXPECT_EQ(halves->upper(), whole->upper());
    EXPECT_EQ(halves->lower(), whole->lower());
    EXPECT_EQ(compressed->lower(), whole->lower());
    EXPECT_EQ(whole->name(), "whole.rom");
}

TEST(Plus1, HostileCartridgeImagesAreRefusedWithTheReason) {
    ScratchDirectory scratch;
    struct Case {
        const char* name;
        std::size_t size;
        const char* reason;
    } cases[] = {
        {"empty.rom", 0, "empty.rom: a cartridge image is empty"},
        {"one.rom", 1, "one.rom: a cartridge image is 1 byte, not 16 KB or 32 KB"},
        {"short.rom", 16383, "short.rom: a cartridge image is 16383 bytes, not 16 KB or 32 KB"},
        {"33k.rom", 33 * 1024, "33k.rom: a cartridge image is 33792 bytes, not 16 KB or 32 KB"},
        {"48k.rom", 48 * 1024, "48k.rom: a cartridge image is 49152 bytes, not 16 KB or 32 KB"},
        {"huge.rom", 64 << 20, "huge.rom: more than 1 MB when decompressed"},
    };
    // Each reason begins with the file's name; a size other than 16 KB or 32 KB is reported in
    // bytes.
    for (const Case& c : cases) {
        if (c.size > Cartridge::kMaxFileBytes) {
            // Sparse: no disc space, and read no further than just past the limit.
            std::filesystem::path path = c.name;
            WritePlainFile(path, {});
            std::filesystem::resize_file(path, c.size);
        } else {
            WritePlainFile(c.name, std::vector<std::uint8_t>(c.size, 0xEA));
        }
        Result<Cartridge> cartridge = Cartridge::Open(c.name);
        ASSERT_FALSE(cartridge) << c.name;
        EXPECT_EQ(cartridge.reason(), c.reason);
    }

    // The pair cases reuse one.rom and 33k.rom written by the loop above, so that loop must run
    // first.
    std::filesystem::create_directory("folder");
    WritePlainFile("half.rom", std::vector<std::uint8_t>(kSidewaysBankSize, 0));
    struct PathCase {
        std::string upper, lower, reason;
    } pathCases[] = {
        {"missing.rom", "", "missing.rom: No such file or directory"},
        {"folder", "", "folder: Is a directory"},
        {"half.rom", "one.rom", "one.rom: the lower ROM is 1 byte, not 16 KB"},
        {"33k.rom", "half.rom", "33k.rom: the upper ROM is 33792 bytes, not 16 KB"},
        {"half.rom", "missing.rom", "missing.rom: No such file or directory"},
    };
    for (const PathCase& c : pathCases) {
        // Given a lower ROM, each half must be exactly 16 KB; the reason names the file at fault
        // and which half it was meant to be.
        Result<Cartridge> cartridge = c.lower.empty() ? Cartridge::Open(c.upper) : Cartridge::Open(c.upper, c.lower);
        ASSERT_FALSE(cartridge) << c.upper << " " << c.lower;
        EXPECT_EQ(cartridge.reason(), c.reason);
    }
}

TEST(Plus1, RealCartridgesShowTheirRomsInTheRightBanks) {
    const std::filesystem::path dir = SharedDir() / "roms" / "cartridges";
    if (!std::filesystem::exists(dir / "lisp.rom") || !std::filesystem::exists(dir / "hopper.rom"))
        GTEST_SKIP() << "needs the cartridges in " << dir;
    Plus1Rig rig;
    Result<Cartridge> lisp = Cartridge::Open((dir / "lisp.rom").string());
    Result<Cartridge> hopper = Cartridge::Open((dir / "hopper.rom").string());
    ASSERT_TRUE(lisp) << lisp.reason();
    ASSERT_TRUE(hopper) << hopper.reason();
    ASSERT_TRUE(rig.plus1.InsertCartridge(1, std::move(lisp.value())));
    ASSERT_TRUE(rig.plus1.InsertCartridge(2, std::move(hopper.value())));

    // A sideways ROM's header: its type at &8006, its title from &8009.
    auto title = [&](int bank) {
        std::string text;
        // The title is read from offset 9 up to its zero byte, stopping at 32 characters if no
        // zero comes.
        for (std::size_t at = 9; rig.port.ReadBank(bank, at) != 0 && text.size() < 32; ++at) text += static_cast<char>(rig.port.ReadBank(bank, at));
        return text;
    };
    EXPECT_EQ(title(3), "LISP") << "LISP's language ROM is the upper one, in the odd bank";
    EXPECT_EQ(rig.port.ReadBank(3, 6), 0xE2) << "a language with a service entry";
    EXPECT_EQ(title(2), "Serial Rom") << "its ROM filing system in the even bank";
    EXPECT_EQ(title(1), "ROM Cartridge");
    // hopper.rom has no lower ROM, so it fills only bank 1 of slot 2.
    EXPECT_EQ(rig.port.Bank(0).data, nullptr);
}

// --- snapshots --------------------------------------------------------------------------------

TEST(Plus1, SnapshotKeepsTheRegistersAndTheCartridges) {
    ScratchDirectory scratch;
    Plus1Rig rig;
    ASSERT_TRUE(rig.plus1.printer().Open("printout.txt"));
    ASSERT_TRUE(rig.plus1.InsertCartridge(1, CartridgeOf(TaggedRom(2 * kSidewaysBankSize, 0x33))));
    rig.joysticks.sticks[0].x = Joystick::kAxisMin;
    // The conversion and the printer byte both start at cycle 100 and are saved at 110, while both
    // are under way.
    rig.port.now = 100;
    rig.Write(kAdc, 0x04);
    rig.Write(kPrinterData, 'Z');
    rig.Write(kRomStrobe, 0x05);
    rig.plus1.PagingWritten(0x07, 100);
    rig.port.now = 110;  // mid-conversion, and the printer busy
    std::vector<StateChunk> chunks;
    rig.plus1.SaveState(chunks);

    Plus1Rig other;
    ASSERT_TRUE(other.plus1.printer().Open("other.txt"));
    // The second rig has its own printer file and a clock at 5000, so the busy state and
    // conversion that survive the load must be kept as time left, not as the saver's cycle
    // numbers.
    other.port.now = 5000;
    ASSERT_TRUE(other.plus1.LoadState(chunks));
    EXPECT_EQ(other.plus1.selectedRom(), 7);
    EXPECT_EQ(other.plus1.romStrobeLatch(), 0x05);
    EXPECT_NE(other.Read(kStatus) & kBusy, 0) << "busy for what was left of it";
    EXPECT_NE(other.Read(kStatus) & kAdcIdle, 0) << "the conversion still under way";
    other.port.now += Adc0844::kConversionCycles;
    EXPECT_EQ(other.Read(kStatus) & (kBusy | kAdcIdle), 0);
    // The loading rig's joysticks are centred, so 255 can only come from the input captured when
    // the conversion began in the saving rig.
    EXPECT_EQ(other.Read(kAdc), 255) << "the joystick as it was when the conversion began";
    EXPECT_EQ(other.port.ReadBank(3, 0), 0x33);
    // &33 and &73 are the upper and lower starts of TaggedRom(32 KB, 0x33), so both ROMs of slot
    // 1's cartridge came back.
    EXPECT_EQ(other.port.ReadBank(2, 0), 0x73);
    ASSERT_TRUE(other.plus1.cartridge(1));
    EXPECT_EQ(other.plus1.cartridge(1)->name(), "test.rom");
    EXPECT_FALSE(other.plus1.cartridge(2));
}

TEST(Plus1, DamagedSnapshotChunksAreRefusedBeforeAnythingChanges) {
    Plus1Rig source;
    ASSERT_TRUE(source.plus1.InsertCartridge(2, CartridgeOf(TaggedRom(kSidewaysBankSize, 0x11))));
    std::vector<StateChunk> good;
    source.plus1.SaveState(good);
    // With a cartridge present the Plus 1 saves two chunks: the registers, then the cartridges.
    ASSERT_EQ(good.size(), 2u);
    const std::vector<std::uint8_t> registers = good[0].bytes;
    const std::vector<std::uint8_t> cartridges = good[1].bytes;

    auto with = [](std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t value) {
        bytes.at(at) = value;
        return bytes;
    };
    auto cut = [](std::vector<std::uint8_t> bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    // The registers: version, result, pending, INTR, conversion left (4), printer data, busy
    // left (4), ROMSTB, selected ROM.
    // The cartridges: version, then for each slot its name (length, bytes) and its two ROMs
    // (length, bytes); slot 1 empty here, slot 2 "test.rom" with only an upper ROM.
    const std::size_t kSlot2Upper = 1 + (4 + 4 + 4) + (4 + 8);
    // By the layout above, registers byte 4 begins the conversion time left, byte 10 is the second
    // byte of the busy time left, and the last byte is the selected ROM, where 16 is out of range.
    // Cutting at 5 ends inside the conversion time. Cartridges byte 4 is the top byte of slot 1's
    // name length.
    struct Case {
        const char* what;
        StateChunk chunk;
        const char* reason;
    } cases[] = {
        {"unknown version", {kChunkPlus1Registers, with(registers, 0, 9)}, "chunk &0480"},
        {"cut short", {kChunkPlus1Registers, cut(registers, 5)}, "chunk &0480"},
        {"longer than it should be", {kChunkPlus1Registers, [&] { auto b = registers; b.push_back(0); return b; }()}, "chunk &0480"},
        {"conversion longer than the chip's", {kChunkPlus1Registers, with(registers, 4, 0xFF)}, "chunk &0480"},
        {"printer busy for ever", {kChunkPlus1Registers, with(registers, 10, 0xFF)}, "chunk &0480"},
        {"bank number out of range", {kChunkPlus1Registers, with(registers, registers.size() - 1, 0x10)}, "chunk &0480"},
        {"cartridges cut short", {kChunkPlus1Cartridges, cut(cartridges, cartridges.size() - 1)}, "chunk &0481"},
        {"a ROM of the wrong size", {kChunkPlus1Cartridges, with(cartridges, kSlot2Upper + 1, 0x41)}, "chunk &0481"},
        {"a name longer than the chunk", {kChunkPlus1Cartridges, with(cartridges, 4, 0x7F)}, "chunk &0481"},
        {"empty", {kChunkPlus1Cartridges, {}}, "chunk &0481"},
    };
    // kSlot2Upper is 1 for the version, plus 12 for slot 1's empty name length and two empty ROM
    // lengths, plus 4 + 8 for slot 2's length and "test.rom". Offset 21 thus begins slot 2's upper
    // ROM length. 16 KB is &4000, little-endian, so &40 sits at offset 22; the &41 case makes the
    // length &4100.
    ASSERT_EQ(cartridges.at(kSlot2Upper + 1), 0x40) << "the fixture's offset of slot 2's upper ROM length";
    for (const Case& c : cases) {
        // Each case loads into a rig in a different state from the source (a cartridge in slot 1,
        // ROM 5 selected), so any applied part of a damaged load would show.
        Plus1Rig rig;
        ASSERT_TRUE(rig.plus1.InsertCartridge(1, CartridgeOf(TaggedRom(kSidewaysBankSize, 0x22))));
        rig.plus1.PagingWritten(0x05, 0);
        // Only the chunk with the case's id is swapped for the damaged one, and the other stays
        // good; the checks below show a refusal changes nothing, whichever chunk is bad.
        const std::vector<StateChunk> chunks = {good[0].id == c.chunk.id ? c.chunk : good[0], good[1].id == c.chunk.id ? c.chunk : good[1]};
        const Status loaded = rig.plus1.LoadState(chunks);
        ASSERT_FALSE(loaded) << c.what;
        EXPECT_NE(loaded.reason().find(c.reason), std::string::npos) << c.what << ": " << loaded.reason();
        EXPECT_EQ(rig.plus1.selectedRom(), 5) << c.what;
        EXPECT_EQ(rig.port.ReadBank(3, 0), 0x22) << c.what;
        EXPECT_FALSE(rig.plus1.cartridge(2)) << c.what;
    }
}

}  // namespace
}  // namespace kestrove::test
