// The Plus 3 on the expansion port: what it claims, its banks, the control latch (drive, side,
// density, reset, NMI), discs inserted, ejected and saved through it, and its snapshot.
#include "expansion/Plus3.h"

#include <gtest/gtest.h>

#include "tests/expansion/DiscTestSupport.h"
#include "tests/expansion/FakeExpansionPort.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/ElectronConstants.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

// The values ADFS writes: drive 0, MFM, running; and ACP DFS: drive 0, FM, running.
constexpr std::uint8_t kAdfsDrive0 = 0x21;
constexpr std::uint8_t kDfsDrive0 = 0x29;

// Fills a whole sideways bank with one value, so a test can tell which image a bank holds by any
// byte in it.
std::vector<std::uint8_t> Rom(std::uint8_t fill) { return std::vector<std::uint8_t>(kSidewaysBankSize, fill); }

struct Plus3Rig {
    // ADFS alone by default; an empty DFS image leaves bank 3 unfilled, as the second half of the
    // first test checks. The power-on reset after attaching makes each rig start as after
    // switch-on.
    Plus3Rig(bool withDfs = false) : plus3(Rom(0xAD), withDfs ? Rom(0xDF) : std::vector<std::uint8_t>{}) {
        plus3.Attach(port);
        plus3.Reset(ResetKind::kPowerOn, 0);
    }
    // A disc file made from `bytes` and put in `drive`.
    void Insert(int drive, const std::string& name, const std::vector<std::uint8_t>& bytes) {
        WritePlainFile(name, bytes);
        // A failed ASSERT here returns only from Insert, so the calling test carries on after it.
        ASSERT_TRUE(plus3.InsertDisc(drive, name));
    }
    std::uint8_t Read(std::uint16_t address) { return plus3.Read(address, port.now); }
    void Write(std::uint16_t address, std::uint8_t value) { plus3.Write(address, value, port.now); }
    // Runs a command polling the status register until Busy falls; bytes read at each DRQ.
    std::vector<std::uint8_t> Run(std::uint8_t command) {
        Write(kWd1770Status, command);
        std::vector<std::uint8_t> bytes;
        // Time advances by at least 20 cycles and at most 100000 per poll, jumping straight to the
        // device's requested timer when that falls in between.
        for (;;) {
            const std::uint8_t status = Read(kWd1770Status);
            if (!(status & Wd1770::kStatusBusy)) return bytes;
            if (status & Wd1770::kStatusDataRequest) bytes.push_back(Read(kWd1770Data));
            // The timer the device asked for says when the next thing happens.
            port.now = std::max(port.now + 20, std::min(port.timer, port.now + 100000));
        }
    }
    FakeExpansionPort port;
    Plus3 plus3;
};

TEST(Plus3, ClaimsItsAddressesAndFillsItsBanks) {
    Plus3Rig rig(true);
    // The Plus 3 answers the eight offsets from &C0 to &C7 in the claims map and no further.
    for (int a = 0xC0; a <= 0xC7; ++a) EXPECT_EQ(rig.port.claims[a], &rig.plus3) << a;
    EXPECT_EQ(rig.port.claims.count(0xC8), 0u);
    // The ADFS ROM sits read-only in bank 4, and the DFS in bank 3, which stays writable.
    ASSERT_NE(rig.port.banks[4].data, nullptr);
    EXPECT_EQ(rig.port.banks[4].data[0], 0xAD);
    EXPECT_FALSE(rig.port.banks[4].writable);
    ASSERT_NE(rig.port.banks[3].data, nullptr);
    EXPECT_EQ(rig.port.banks[3].data[0x3700], 0xDF);
    EXPECT_TRUE(rig.port.banks[3].writable) << "the DFS keeps its workspace in its own bank";

    Plus3Rig adfsOnly;
    EXPECT_EQ(adfsOnly.port.banks[3].data, nullptr);
}

TEST(Plus3, PowerOnPutsTheDfsBackInItsRam) {
    Plus3Rig rig(true);
    // Offset &3700 in bank 3 is the DFS's workspace: Break keeps what was written there, and
    // power-on copies the ROM image back over it.
    rig.port.banks[3].data[0x3700] = 0x12;  // its workspace
    rig.plus3.Reset(ResetKind::kBreak, 0);
    EXPECT_EQ(rig.port.banks[3].data[0x3700], 0x12);
    rig.plus3.Reset(ResetKind::kPowerOn, 0);
    EXPECT_EQ(rig.port.banks[3].data[0x3700], 0xDF);
}

TEST(Plus3, PassesTheAdfsPresenceTest) {
    Plus3Rig rig;
    // &5A written to the track register reads back, and &FCC0 AND 3 is not 0 (it reads &FF).
    rig.Write(kWd1770Track, 0x5A);
    EXPECT_EQ(rig.Read(kWd1770Track), 0x5A);
    EXPECT_EQ(rig.Read(kPlus3Latch), 0xFF);
    EXPECT_EQ(rig.plus3.Peek(kPlus3Latch), 0xFF);
}

TEST(Plus3, LatchSelectsDriveSideAndDensity) {
    Plus3Rig rig;
    struct Case {
        std::uint8_t latch;
        bool running;
        bool mfm;
        int side;
    } cases[] = {{kAdfsDrive0, true, true, 0}, {0x25, true, true, 1}, {kDfsDrive0, true, false, 0}, {0x2E, true, false, 1},
                 {0x00, false, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latch);
        rig.Write(kPlus3Latch, c.latch);
        EXPECT_EQ(rig.plus3.controller().DoubleDensity(), c.mfm);
        EXPECT_EQ(rig.plus3.controller().Side(), c.side);
        rig.Write(kWd1770Sector, 7);
        // The sector register is written first, so a running controller reads back 7 and one held
        // in reset reads 1.
        EXPECT_EQ(rig.Read(kWd1770Sector), c.running ? 7 : 1) << "held in reset, the sector register reads 1";
    }
}

TEST(Plus3, ReadsTheSelectedDrive) {
    ScratchDirectory scratch;
    Plus3Rig rig;
    // A single-sided DFS disc of 80 tracks at 2560 bytes each. The file goes in drive 0, while the
    // ADFS image goes in drive 1.
    rig.Insert(0, "zero.ssd", DfsDiscBytes(1, 80, 80 * 2560));
    rig.Insert(1, "one.adl", AdfsDiscBytes(0xA00, 655360));
    // Sector takes side, track and sector, so each read below is compared with sector 5 of track 0
    // on that disc.
    const std::span<const std::uint8_t> dfsSector = rig.plus3.Disc(0)->Sector(0, 0, 5);
    const std::span<const std::uint8_t> adfsSector = rig.plus3.Disc(1)->Sector(1, 0, 5);

    rig.Write(kPlus3Latch, kDfsDrive0);
    // A restore brings the head to track 0, so the read of sector 5 that follows uses track 0.
    rig.Run(0x00);  // restore
    rig.Write(kWd1770Sector, 5);
    EXPECT_EQ(rig.Run(0x80), std::vector<std::uint8_t>(dfsSector.begin(), dfsSector.end()));

    rig.Write(kPlus3Latch, 0x26);  // drive 1, side 1, MFM
    rig.Run(0x00);
    rig.Write(kWd1770Sector, 5);
    EXPECT_EQ(rig.Run(0x80), std::vector<std::uint8_t>(adfsSector.begin(), adfsSector.end()));

    // Both select bits: no drive answers, so a read never finds its sector.
    rig.Write(kPlus3Latch, 0x23);
    rig.Write(kWd1770Sector, 5);
    rig.Write(kWd1770Status, 0x88);
    rig.port.now += 10 * FloppyDrive::kRevolutionCycles;
    EXPECT_TRUE(rig.Read(kWd1770Status) & Wd1770::kStatusBusy);
}

TEST(Plus3, LatchBit4DrivesNmi) {
    // ACP DFS writes its control value with bit 4 set and then without, in display modes 0-3.
    Plus3Rig rig(true);
    rig.Write(kPlus3Latch, kDfsDrive0 | 0x10);
    // Setting bit 4 raises NMI, and clearing it drops NMI again, giving exactly one edge.
    EXPECT_TRUE(rig.port.nmi);
    rig.Write(kPlus3Latch, kDfsDrive0);
    EXPECT_FALSE(rig.port.nmi);
    EXPECT_EQ(rig.port.nmiEdges, 1);
    // The WD1770's INTRQ reaches no interrupt line.
    rig.Write(kWd1770Status, 0x08);  // restore
    rig.port.now += 1000;
    // The test calls the device's timer itself, so the restore finishes and INTRQ rises, yet
    // neither IRQ nor NMI follows it.
    rig.plus3.TimerDue(rig.port.now);
    EXPECT_TRUE(rig.plus3.controller().Intrq());
    EXPECT_FALSE(rig.port.irq);
    EXPECT_FALSE(rig.port.nmi);
}

TEST(Plus3, AsksToBeCalledWhenTheMotorStops) {
    ScratchDirectory scratch;
    Plus3Rig rig;
    rig.Insert(0, "d.adf", AdfsDiscBytes(0x280, 163840));
    rig.Write(kPlus3Latch, kAdfsDrive0);
    rig.Run(0x08);  // restore, no spin-up wait
    // The timer rounds down to the current revolution and adds ten. For example, at now = 2.5
    // revolutions it lands on 12 revolutions.
    EXPECT_EQ(rig.port.timer, (rig.port.now / FloppyDrive::kRevolutionCycles + 10) * FloppyDrive::kRevolutionCycles);
    rig.port.now = rig.port.timer;
    rig.plus3.TimerDue(rig.port.now);
    EXPECT_FALSE(rig.plus3.controller().MotorOn());
    // Once the motor is off, the device asks for no further call.
    EXPECT_EQ(rig.port.timer, ExpansionPort::kNever);
}

TEST(Plus3, WritesReachTheFileOnFlushAndEject) {
    ScratchDirectory scratch;
    Plus3Rig rig;
    rig.Insert(0, "d.adm", AdfsDiscBytes(0x500, 327680));
    rig.Write(kPlus3Latch, kAdfsDrive0);
    rig.Run(0x00);
    rig.Write(kWd1770Sector, 8);
    rig.port.now += 1000;
    const Cycles started = rig.port.now;
    // Write sector 8. Each DRQ takes the next byte 0, 1, 2 and so on, so byte i of the sector ends
    // up as i.
    rig.Write(kWd1770Status, 0xA0);
    for (int written = 0; rig.Read(kWd1770Status) & Wd1770::kStatusBusy; rig.port.now += 20)
        if (rig.Read(kWd1770Status) & Wd1770::kStatusDataRequest) rig.Write(kWd1770Data, static_cast<std::uint8_t>(written++));
    const std::optional<UnsavedWrites> unsaved = rig.plus3.Unsaved(0);
    ASSERT_TRUE(unsaved);
    // The time of the last unsaved write lies between the command's start and the end of the loop.
    EXPECT_GE(unsaved->last, started);
    EXPECT_LE(unsaved->last, rig.port.now);
    // Sector 8 of track 0 starts at 8 * 256 in the file, so a byte here that read 1 would mean the
    // write reached the file early.
    EXPECT_NE(ReadPlainFile("d.adm")[8 * 256 + 1], 1) << "nothing reaches the file before a flush";

    // Eject writes the pending sector out, and the full-size check shows the file keeps its
    // length.
    ASSERT_TRUE(rig.plus3.Eject(0));
    EXPECT_EQ(rig.plus3.Disc(0), nullptr);
    const std::vector<std::uint8_t> file = ReadPlainFile("d.adm");
    ASSERT_EQ(file.size(), 327680u);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(file[static_cast<std::size_t>(8 * 256 + i)], i);
}

TEST(Plus3, EjectKeepsADiscWhoseWritesCannotBeSaved) {
    Plus3Rig rig;
    // The image names a file in a directory that does not exist, so any attempt to save it fails.
    ASSERT_TRUE(rig.plus3.InsertDisc(0, ImageOf(AdfsDiscBytes(0x500, 327680), "/nonexistent-directory/d.adm")));
    rig.Write(kPlus3Latch, kAdfsDrive0);
    rig.Run(0x00);
    rig.Write(kWd1770Sector, 8);
    rig.Write(kWd1770Status, 0xA0);
    for (; rig.Read(kWd1770Status) & Wd1770::kStatusBusy; rig.port.now += 20)
        if (rig.Read(kWd1770Status) & Wd1770::kStatusDataRequest) rig.Write(kWd1770Data, 1);
    const Status ejected = rig.plus3.Eject(0);
    ASSERT_FALSE(ejected);
    // The reason starts with the path followed by ": ", and the disc stays in the drive so its
    // writes are not lost.
    EXPECT_NE(ejected.reason().find("/nonexistent-directory/d.adm: "), std::string::npos) << ejected.reason();
    EXPECT_NE(rig.plus3.Disc(0), nullptr);
    // FlushAll fails while that disc is held, and succeeds again once its writes are discarded.
    EXPECT_FALSE(rig.plus3.FlushAll());
    rig.plus3.EjectDiscardingWrites(0);
    EXPECT_EQ(rig.plus3.Disc(0), nullptr);
    EXPECT_TRUE(rig.plus3.FlushAll());
}

TEST(Plus3, RefusesAFileThatIsNoDisc) {
    ScratchDirectory scratch;
    Plus3Rig rig;
    std::string text;
    while (text.size() < 5000) text += "hello world\n";
    WritePlainFile("notes.ssd", std::vector<std::uint8_t>(text.begin(), text.end()));
    const Status inserted = rig.plus3.InsertDisc(0, "notes.ssd");
    ASSERT_FALSE(inserted);
    EXPECT_EQ(inserted.reason().rfind("notes.ssd: ", 0), 0u) << inserted.reason();
    EXPECT_EQ(rig.plus3.Disc(0), nullptr);
}

TEST(Plus3, OneFileGoesInOneDriveOnly) {
    ScratchDirectory scratch;
    Plus3Rig rig;
    rig.Insert(0, "d.adm", AdfsDiscBytes(0x500, 327680));
    // "./d.adm" names the same file under another spelling, and it is still refused for drive 1.
    const Status second = rig.plus3.InsertDisc(1, "./d.adm");
    ASSERT_FALSE(second);
    EXPECT_NE(second.reason().find("in drive 0 already"), std::string::npos) << second.reason();
    EXPECT_EQ(rig.plus3.Disc(1), nullptr);
    // Inserting the file again into the drive that holds it is accepted.
    EXPECT_TRUE(rig.plus3.InsertDisc(0, "d.adm")) << "the same drive may take it again";
}

TEST(Plus3, WriteProtectSwitch) {
    Plus3Rig rig;
    ASSERT_TRUE(rig.plus3.InsertDisc(0, ImageOf(AdfsDiscBytes(0x500, 327680), "d.adm")));
    rig.plus3.SetWriteProtect(0, true);
    EXPECT_TRUE(rig.plus3.WriteProtect(0));
    rig.Write(kPlus3Latch, kAdfsDrive0);
    rig.Run(0x00);
    // After the restore, the status register shows the write-protect bit.
    EXPECT_TRUE(rig.Read(kWd1770Status) & Wd1770::kStatusWriteProtect);
    rig.Write(kWd1770Sector, 8);
    rig.Run(0xA0);
    // Among the bits in 0x5C, only write-protect is set after the write command, and nothing is
    // left unsaved because no byte was taken.
    EXPECT_EQ(rig.Read(kWd1770Status) & 0x5C, Wd1770::kStatusWriteProtect) << "ADFS's write error mask sees it";
    EXPECT_FALSE(rig.plus3.Unsaved(0));
}

TEST(Plus3, SnapshotRestoresTheControllerTheDrivesAndTheDfsRam) {
    ScratchDirectory scratch;
    WritePlainFile("a.ssd", DfsDiscBytes(1, 80, 80 * 2560));
    // A double-sided image of twice the single-sided size.
    WritePlainFile("b.dsd", DfsDiscBytes(2, 80, 2 * 80 * 2560));
    std::vector<StateChunk> chunks;
    {
        Plus3Rig rig(true);
        ASSERT_TRUE(rig.plus3.InsertDisc(0, "a.ssd"));
        ASSERT_TRUE(rig.plus3.InsertDisc(1, "b.dsd"));
        rig.plus3.SetWriteProtect(1, true);
        rig.Write(kPlus3Latch, kDfsDrive0);
        rig.Run(0x00);
        rig.Write(kWd1770Data, 17);
        // Seek (0x10) to the track held in the data register, 17. The sector register is then set
        // but no command is run, so the snapshot catches it mid-setup.
        rig.Run(0x10);
        rig.Write(kWd1770Sector, 4);
        rig.port.banks[3].data[0x3710] = 0x77;
        rig.plus3.SaveState(chunks);
    }
    Plus3Rig rig(true);
    ASSERT_TRUE(rig.plus3.LoadState(chunks));
    EXPECT_EQ(rig.plus3.controlLatch(), kDfsDrive0);
    EXPECT_EQ(rig.Read(kWd1770Track), 17);
    EXPECT_EQ(rig.Read(kWd1770Sector), 4);
    EXPECT_EQ(rig.plus3.drive(0).headTrack(), 17);
    ASSERT_NE(rig.plus3.Disc(0), nullptr);
    ASSERT_NE(rig.plus3.Disc(1), nullptr);
    EXPECT_EQ(rig.plus3.Disc(1)->format(), DiscFormat::kDsd);
    EXPECT_TRUE(rig.plus3.WriteProtect(1));
    EXPECT_EQ(rig.port.banks[3].data[0x3710], 0x77);
    // The restored controller reads on where it was.
    const std::span<const std::uint8_t> sector = rig.plus3.Disc(0)->Sector(0, 17, 4);
    // Read sector (0x80) picks up track 17, sector 4 on side 0 straight from the restored
    // registers.
    EXPECT_EQ(rig.Run(0x80), std::vector<std::uint8_t>(sector.begin(), sector.end()));

    // A snapshot naming a disc that is gone fails, changing nothing.
    std::filesystem::remove("b.dsd");
    Plus3Rig other(true);
    const Status loaded = other.plus3.LoadState(chunks);
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.reason().find("b.dsd"), std::string::npos) << loaded.reason();
    EXPECT_EQ(other.plus3.Disc(0), nullptr);
    EXPECT_EQ(other.plus3.controlLatch(), 0);

    // A damaged chunk fails.
    std::vector<StateChunk> damaged = chunks;
    // A first chunk cut to 5 bytes is refused; `other` is still untouched from the failed load
    // above.
    damaged[0].bytes.resize(5);
    EXPECT_FALSE(other.plus3.LoadState(damaged));
}

}  // namespace
}  // namespace kestrove::test
