// The WD1770 as the Plus 3 uses it: every command's status bits, sector reads and writes in
// both densities, the errors a filing system meets (record not found, CRC, write protect, lost
// data), read address, read track, formatting with write track, and the timing of bytes, steps,
// spin-up, index pulses and the motor.
#include "expansion/Wd1770.h"

#include <gtest/gtest.h>

#include "media/DiscTrack.h"
#include "tests/expansion/DiscTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

constexpr std::uint8_t kRestore = 0x00;
constexpr std::uint8_t kSeek = 0x10;
constexpr std::uint8_t kStepIn = 0x40;
constexpr std::uint8_t kStepInUpdate = 0x50;
constexpr std::uint8_t kStepOutUpdate = 0x70;
constexpr std::uint8_t kStepUpdate = 0x30;
constexpr std::uint8_t kVerify = 0x04;
constexpr std::uint8_t kNoSpinUp = 0x08;
constexpr std::uint8_t kReadSector = 0x80;
constexpr std::uint8_t kReadSectors = 0x90;
constexpr std::uint8_t kWriteSector = 0xA0;
constexpr std::uint8_t kWriteSectors = 0xB0;
constexpr std::uint8_t kWriteDeleted = 0xA1;
constexpr std::uint8_t kReadAddress = 0xC0;
constexpr std::uint8_t kForceInterrupt = 0xD0;
constexpr std::uint8_t kForceInterruptNow = 0xD8;
constexpr std::uint8_t kReadTrack = 0xE0;
constexpr std::uint8_t kWriteTrack = 0xF0;

constexpr std::uint8_t kBusy = Wd1770::kStatusBusy;
constexpr std::uint8_t kDrq = Wd1770::kStatusDataRequest;
constexpr std::uint8_t kIndex = Wd1770::kStatusIndex;
constexpr std::uint8_t kTrack0 = Wd1770::kStatusTrack0;
constexpr std::uint8_t kLost = Wd1770::kStatusLostData;
constexpr std::uint8_t kCrc = Wd1770::kStatusCrcError;
constexpr std::uint8_t kNotFound = Wd1770::kStatusNotFound;
constexpr std::uint8_t kSpunUp = Wd1770::kStatusSpunUp;
constexpr std::uint8_t kDeleted = Wd1770::kStatusDeleted;
constexpr std::uint8_t kProtected = Wd1770::kStatusWriteProtect;
constexpr std::uint8_t kMotor = Wd1770::kStatusMotorOn;

constexpr std::size_t kSsdBytes = 80 * 10 * 256;
constexpr std::size_t kAdmBytes = 80 * 16 * 256;

ChipRig DfsRig() { return ChipRig(ImageOf(DfsDiscBytes(1, 80, kSsdBytes), "disc.ssd"), false); }
ChipRig AdfsRig() { return ChipRig(ImageOf(AdfsDiscBytes(0x500, kAdmBytes), "disc.adm"), true); }

std::vector<std::uint8_t> ExpectedSector(const ChipRig& rig, int track, int sector) {
    const std::span<const std::uint8_t> s = rig.drive.disc()->Sector(0, track, sector);
    return {s.begin(), s.end()};
}

// --- status bits of each command ----------------------------------------------------------------

struct StatusCase {
    const char* name;
    bool adfs;            // the disc: ADFS (MFM) or DFS (FM)
    bool mfm;             // the density input
    int startTrack;       // where a restore and seek put the head first (-1: motor off, untouched)
    std::uint8_t track;   // track register before the command
    std::uint8_t sector;  // sector register
    std::uint8_t data;    // data register
    std::uint8_t command;
    bool writeProtect;
    std::uint8_t expected;  // status after the command, index bit masked off
    int expectedTrack;      // the track register after it
};

const StatusCase kStatusCases[] = {
    // Type I: motor on, spun up, track 0 while the head is there, seek error when verify fails.
    {"restore from cold", false, false, -1, 9, 0, 0, kRestore, false, kMotor | kSpunUp | kTrack0, 0},
    {"restore and verify", false, false, 5, 5, 0, 0, kRestore | kVerify, false, kMotor | kSpunUp | kTrack0, 0},
    {"seek and verify", false, false, 0, 0, 0, 12, kSeek | kVerify, false, kMotor | kSpunUp, 12},
    {"seek, verify in the wrong density", false, true, 0, 0, 0, 12, kSeek | kVerify, false, kMotor | kSpunUp | kNotFound, 12},
    {"seek, verify beyond the disc", false, false, 0, 0, 0, 82, kSeek | kVerify, false, kMotor | kSpunUp | kNotFound, 82},
    {"step in, update", false, false, 3, 3, 0, 0, kStepInUpdate, false, kMotor | kSpunUp, 4},
    {"step in, no update", false, false, 3, 3, 0, 0, kStepIn, false, kMotor | kSpunUp, 3},
    {"step out to track 0, update", false, false, 1, 1, 0, 0, kStepOutUpdate, false, kMotor | kSpunUp | kTrack0, 0},
    {"step repeats the last direction", false, false, 3, 3, 0, 0, kStepUpdate, false, kMotor | kSpunUp, 4},
    {"type I shows the write-protect sensor", false, false, 0, 0, 0, 0, kRestore, true, kMotor | kSpunUp | kProtected | kTrack0, 0},
    // Type II.
    {"read sector", false, false, 4, 4, 3, 0, kReadSector, false, kMotor, 4},
    {"read sector, MFM", true, true, 4, 4, 15, 0, kReadSector, false, kMotor, 4},
    {"read sector not on the track", false, false, 4, 4, 10, 0, kReadSector, false, kMotor | kNotFound, 4},
    {"read sector, track register wrong", false, false, 4, 5, 3, 0, kReadSector, false, kMotor | kNotFound, 5},
    {"read sector in the wrong density", true, false, 4, 4, 3, 0, kReadSector, false, kMotor | kNotFound, 4},
    {"write sector", false, false, 4, 4, 3, 0, kWriteSector, false, kMotor, 4},
    {"write sector, protected", false, false, 4, 4, 3, 0, kWriteSector, true, kMotor | kProtected, 4},
    {"write deleted sector, MFM", true, true, 2, 2, 0, 0, kWriteDeleted, false, kMotor, 2},
    // Type III.
    {"read address", false, false, 7, 0, 0, 0, kReadAddress, false, kMotor, 0},
    {"read address in the wrong density", true, false, 7, 0, 0, 0, kReadAddress, false, kMotor | kNotFound, 0},
    {"read track", true, true, 1, 1, 0, 0, kReadTrack, false, kMotor, 1},
    {"write track, protected", true, true, 1, 1, 0, 0, kWriteTrack, true, kMotor | kProtected, 1},
    // Type IV while idle: type I status.
    {"force interrupt when idle", false, false, 0, 0, 0, 0, kForceInterrupt, false, kMotor | kSpunUp | kTrack0, 0},
};

TEST(Wd1770Status, EachCommandLeavesItsBits) {
    for (const StatusCase& c : kStatusCases) {
        SCOPED_TRACE(c.name);
        ChipRig rig = c.adfs ? AdfsRig() : DfsRig();
        rig.drive.SetWriteProtectSwitch(c.writeProtect);
        if (c.startTrack >= 0) {
            rig.wd.SetDoubleDensity(!c.adfs, rig.now);
            rig.Seek(c.startTrack);
            rig.wd.SetDoubleDensity(c.mfm, rig.now);
        }
        rig.SetTrack(c.track);
        rig.SetSector(c.sector);
        rig.SetData(c.data);
        rig.Command(c.command);
        EXPECT_TRUE(rig.Status() & kBusy || c.command == kForceInterrupt) << "Busy rises with the command";
        if (c.command == kWriteSector || c.command == kWriteDeleted || c.command == kWriteTrack)
            rig.WriteBytes(std::vector<std::uint8_t>(256, 0x5A));
        else
            rig.ReadBytes();
        EXPECT_EQ(rig.Status() & ~kIndex, c.expected);
        EXPECT_EQ(rig.TrackRegister(), c.expectedTrack);
    }
}

TEST(Wd1770Status, BusyAndDrqDuringATransfer) {
    ChipRig rig = DfsRig();
    rig.Seek(2);
    rig.SetTrack(2);
    rig.SetSector(0);
    rig.Command(kReadSector);
    EXPECT_EQ(rig.Status() & (kBusy | kDrq), kBusy);
    // Run until the first byte arrives: DRQ with Busy; reading the data register drops DRQ.
    while (!(rig.Status() & kDrq)) rig.now += 16;
    EXPECT_EQ(rig.Status() & (kBusy | kDrq), kBusy | kDrq);
    (void)rig.wd.Read(Wd1770::kData, rig.now);
    EXPECT_EQ(rig.Status() & kDrq, 0);
}

TEST(Wd1770Status, IntrqRisesAtTheEndAndFallsOnAStatusRead) {
    ChipRig rig = DfsRig();
    rig.Command(kRestore);
    EXPECT_FALSE(rig.wd.Intrq());
    while (rig.wd.Busy()) rig.wd.Update(rig.now = rig.wd.NextEvent());
    EXPECT_TRUE(rig.wd.Intrq());
    (void)rig.Status();
    EXPECT_FALSE(rig.wd.Intrq());
}

TEST(Wd1770Status, ForceInterruptStopsACommandWithoutIntrq) {
    ChipRig rig = DfsRig();
    rig.Seek(1);
    rig.SetTrack(1);
    rig.SetSector(5);
    rig.Command(kReadSector);
    rig.now += 1000;
    rig.Command(kForceInterrupt);
    EXPECT_FALSE(rig.Status() & kBusy);
    rig.now += 10 * FloppyDrive::kRevolutionCycles;
    rig.wd.Update(rig.now);
    EXPECT_FALSE(rig.wd.Intrq());
    rig.Command(kForceInterruptNow);
    EXPECT_TRUE(rig.wd.Intrq());
}

TEST(Wd1770Status, ResetHoldsTheChip) {
    ChipRig rig = DfsRig();
    rig.Seek(3);
    rig.wd.SetReset(true, rig.now);
    EXPECT_EQ(rig.Status(), 0);
    EXPECT_EQ(rig.SectorRegister(), 1);
    rig.SetTrack(0x5A);  // the ADFS presence test writes and reads back the track register
    EXPECT_EQ(rig.TrackRegister(), 0x5A);
    rig.Command(kRestore);
    EXPECT_FALSE(rig.wd.Busy());
    rig.wd.SetReset(false, rig.now);
    rig.Command(kRestore);
    EXPECT_TRUE(rig.wd.Busy());
}

// --- reading and writing sectors -----------------------------------------------------------------

struct DensityCase {
    const char* name;
    bool adfs;
    int sectors;
};
const DensityCase kDensities[] = {{"FM (DFS)", false, 10}, {"MFM (ADFS)", true, 16}};

TEST(Wd1770Sectors, ReadsOneSectorAndAWholeTrack) {
    for (const DensityCase& c : kDensities) {
        SCOPED_TRACE(c.name);
        ChipRig rig = c.adfs ? AdfsRig() : DfsRig();
        rig.Seek(7);
        rig.SetSector(3);
        rig.Command(kReadSector);
        EXPECT_EQ(rig.ReadBytes(), ExpectedSector(rig, 7, 3));
        EXPECT_EQ(rig.status, kMotor);

        // Multiple sectors: on to the end of the track, where the next sector is not found.
        rig.SetSector(0);
        rig.Command(kReadSectors);
        std::vector<std::uint8_t> expected;
        for (int s = 0; s < c.sectors; ++s) {
            const std::vector<std::uint8_t> one = ExpectedSector(rig, 7, s);
            expected.insert(expected.end(), one.begin(), one.end());
        }
        EXPECT_EQ(rig.ReadBytes(), expected);
        EXPECT_EQ(rig.status, kMotor | kNotFound);
        EXPECT_EQ(rig.SectorRegister(), c.sectors);
    }
}

TEST(Wd1770Sectors, WritesOneSectorAndSeveral) {
    for (const DensityCase& c : kDensities) {
        SCOPED_TRACE(c.name);
        ChipRig rig = c.adfs ? AdfsRig() : DfsRig();
        rig.Seek(9);
        std::vector<std::uint8_t> one(256);
        for (int i = 0; i < 256; ++i) one[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
        rig.SetSector(4);
        rig.Command(kWriteSector);
        rig.WriteBytes(one);
        EXPECT_EQ(rig.status, kMotor);
        EXPECT_EQ(ExpectedSector(rig, 9, 4), one) << "the image holds the sector written";
        EXPECT_TRUE(rig.drive.disc()->Unsaved());

        rig.SetSector(4);
        rig.Command(kReadSector);
        EXPECT_EQ(rig.ReadBytes(), one) << "the track reads back what was written";

        // Two sectors up to the track's end: the command then looks for the next, which is not
        // there.
        const std::vector<std::uint8_t> untouched = ExpectedSector(rig, 9, 3);
        rig.SetSector(static_cast<std::uint8_t>(c.sectors - 2));
        rig.Command(kWriteSectors);
        rig.WriteBytes(std::vector<std::uint8_t>(512, 0xC3));
        EXPECT_EQ(rig.status, kMotor | kNotFound);
        EXPECT_EQ(ExpectedSector(rig, 9, c.sectors - 2), std::vector<std::uint8_t>(256, 0xC3));
        EXPECT_EQ(ExpectedSector(rig, 9, c.sectors - 1), std::vector<std::uint8_t>(256, 0xC3));
        EXPECT_EQ(ExpectedSector(rig, 9, 3), untouched);
    }
}

TEST(Wd1770Sectors, DeletedDataMarkIsReportedOnRead) {
    ChipRig rig = AdfsRig();
    rig.Seek(2);
    rig.SetSector(1);
    rig.Command(kWriteDeleted);
    rig.WriteBytes(std::vector<std::uint8_t>(256, 7));
    rig.SetSector(1);
    rig.Command(kReadSector);
    EXPECT_EQ(rig.ReadBytes(), std::vector<std::uint8_t>(256, 7));
    EXPECT_EQ(rig.status, kMotor | kDeleted);
}

// --- errors -------------------------------------------------------------------------------------

TEST(Wd1770Errors, DamagedDataFieldGivesCrcError) {
    ChipRig rig = DfsRig();
    rig.Seek(5);
    // Change one data byte of sector 2 on the track, leaving its CRC as it was.
    DiscTrack& track = rig.drive.disc()->Track(0, 5);
    std::optional<int> id;
    for (int from = 0;;) {
        id = FindMark(track, from, IsIdMark);
        ASSERT_TRUE(id);
        if (ReadIdField(track, *id).sector == 2) break;
        from = *id + 1;
    }
    const std::optional<int> data = FindMark(track, *id + 7, IsDataMark);
    ASSERT_TRUE(data);
    track.bytes[static_cast<std::size_t>(*data + 10)] ^= 0xFF;
    rig.SetSector(2);
    rig.Command(kReadSector);
    EXPECT_EQ(rig.ReadBytes().size(), 256u) << "the bytes still come";
    EXPECT_EQ(rig.status, kMotor | kCrc);

    // A damaged ID field: the sector is never found, and the CRC bit says why.
    track.bytes[static_cast<std::size_t>(*id + 5)] ^= 0xFF;  // the ID field's CRC
    rig.SetSector(2);
    rig.Command(kReadSector);
    rig.ReadBytes();
    EXPECT_EQ(rig.status, kMotor | kCrc | kNotFound);
}

TEST(Wd1770Errors, RecordNotFoundAfterFiveTurns) {
    ChipRig rig = DfsRig();
    rig.Seek(1);
    rig.SetSector(12);
    const Cycles start = rig.now;
    rig.Command(kReadSector);
    EXPECT_EQ(rig.Finish(), kMotor | kNotFound);
    const Cycles took = rig.now - start;
    EXPECT_GT(took, 4 * FloppyDrive::kRevolutionCycles);
    EXPECT_LE(took, 5 * FloppyDrive::kRevolutionCycles + 200);
}

TEST(Wd1770Errors, WriteProtectedDiscIsNotWritten) {
    for (const bool fileReadOnly : {false, true}) {
        SCOPED_TRACE(fileReadOnly ? "read-only file" : "write-protect switch");
        ChipRig rig = AdfsRig();
        if (fileReadOnly) rig.drive.disc()->SetReadOnly(true);
        else rig.drive.SetWriteProtectSwitch(true);
        rig.Seek(3);
        const std::vector<std::uint8_t> before = ExpectedSector(rig, 3, 3);
        rig.SetSector(3);
        rig.Command(kWriteSector);
        rig.WriteBytes(std::vector<std::uint8_t>(256, 0));
        EXPECT_EQ(rig.status, kMotor | kProtected);
        EXPECT_EQ(ExpectedSector(rig, 3, 3), before);
        EXPECT_FALSE(rig.drive.disc()->Unsaved());
    }
}

TEST(Wd1770Errors, LostDataWhenTheProgramReadsTooSlowly) {
    for (const DensityCase& c : kDensities) {
        SCOPED_TRACE(c.name);
        ChipRig rig = c.adfs ? AdfsRig() : DfsRig();
        rig.Seek(4);
        rig.SetSector(1);
        rig.Command(kReadSector);
        // A byte every 64 us (FM) or 32 us (MFM): polling every 200 cycles misses some.
        const std::vector<std::uint8_t> got = rig.ReadBytes(200);
        EXPECT_LT(got.size(), 256u);
        EXPECT_EQ(rig.status, kMotor | kLost);
    }
}

TEST(Wd1770Errors, LostDataOnWrites) {
    // No first byte at all: nothing is written.
    {
        ChipRig rig = DfsRig();
        rig.Seek(4);
        const std::vector<std::uint8_t> before = ExpectedSector(rig, 4, 1);
        rig.SetSector(1);
        rig.Command(kWriteSector);
        EXPECT_EQ(rig.Finish(), kMotor | kLost);
        EXPECT_EQ(ExpectedSector(rig, 4, 1), before);
    }
    // A first byte, then nothing: zeros are written for the rest.
    {
        ChipRig rig = DfsRig();
        rig.Seek(4);
        rig.SetSector(1);
        rig.Command(kWriteSector);
        while (!(rig.Status() & kDrq)) rig.now += 16;
        rig.SetData(0x99);
        EXPECT_EQ(rig.Finish(), kMotor | kLost);
        std::vector<std::uint8_t> expected(256, 0);
        expected[0] = 0x99;
        EXPECT_EQ(ExpectedSector(rig, 4, 1), expected);
    }
}

// --- read address, read track, write track -------------------------------------------------------

TEST(Wd1770Track, ReadAddressGivesTheNextIdField) {
    ChipRig rig = AdfsRig();
    rig.Seek(6);
    rig.SetTrack(0);
    rig.Command(kReadAddress);
    const std::vector<std::uint8_t> id = rig.ReadBytes();
    ASSERT_EQ(id.size(), 6u);
    EXPECT_EQ(id[0], 6);
    EXPECT_EQ(id[1], 0);
    EXPECT_LT(id[2], 16);
    EXPECT_EQ(id[3], 1) << "256-byte sectors";
    std::uint16_t crc = FieldCrcStart(DiscEncoding::kMfm);
    crc = CrcStep(crc, kIdAddressMark);
    for (int i = 0; i < 4; ++i) crc = CrcStep(crc, id[static_cast<std::size_t>(i)]);
    EXPECT_EQ(id[4] << 8 | id[5], crc);
    EXPECT_EQ(rig.SectorRegister(), 6) << "the track number goes to the sector register";
    EXPECT_EQ(rig.status, kMotor);
}

TEST(Wd1770Track, ReadTrackStartsAtTheIndexPulse) {
    ChipRig rig = DfsRig();
    rig.Seek(0);
    rig.Command(kReadTrack);
    const std::vector<std::uint8_t> bytes = rig.ReadBytes();
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kFmTrackBytes));
    // The DFS layout: 16 x &FF, 6 x &00, then the first ID field.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[15], 0xFF);
    EXPECT_EQ(bytes[16], 0x00);
    EXPECT_EQ(bytes[22], kIdAddressMark);
    EXPECT_EQ(bytes[23], 0);  // track
    EXPECT_EQ(bytes[25], 0);  // sector
}

// A formatter's bytes for a track, as write track takes them.
std::vector<std::uint8_t> FormatterBytes(bool mfm, int track, int sectors, std::uint8_t fill) {
    std::vector<std::uint8_t> out;
    auto put = [&](std::uint8_t byte, int count) { out.insert(out.end(), static_cast<std::size_t>(count), byte); };
    const std::uint8_t gap = mfm ? 0x4E : 0xFF;
    put(gap, mfm ? 60 : 16);
    if (!mfm) put(0, 6);
    for (int s = 0; s < sectors; ++s) {
        if (mfm) {
            put(0, 12);
            put(0xF5, 3);
        }
        out.insert(out.end(), {0xFE, static_cast<std::uint8_t>(track), 0, static_cast<std::uint8_t>(s), 1, 0xF7});
        put(gap, mfm ? 22 : 11);
        put(0, mfm ? 12 : 6);
        if (mfm) put(0xF5, 3);
        out.push_back(0xFB);
        put(static_cast<std::uint8_t>(fill + s), 256);
        out.push_back(0xF7);
        put(gap, mfm ? 24 : 21);
        if (!mfm) put(0, 6);
    }
    put(gap, 2000);  // to the index pulse
    return out;
}

TEST(Wd1770Track, WriteTrackFormatsATrackThatReadsBack) {
    for (const DensityCase& c : kDensities) {
        SCOPED_TRACE(c.name);
        ChipRig rig = c.adfs ? AdfsRig() : DfsRig();
        rig.Seek(11);
        rig.Command(kWriteTrack);
        rig.WriteBytes(FormatterBytes(c.adfs, 11, c.sectors, 0x40));
        EXPECT_EQ(rig.status, kMotor);
        for (int s = 0; s < c.sectors; ++s) {
            rig.SetSector(static_cast<std::uint8_t>(s));
            rig.Command(kReadSector);
            EXPECT_EQ(rig.ReadBytes(), std::vector<std::uint8_t>(256, static_cast<std::uint8_t>(0x40 + s))) << "sector " << s;
            EXPECT_EQ(rig.status, kMotor);
        }
        EXPECT_EQ(ExpectedSector(rig, 11, 0), std::vector<std::uint8_t>(256, 0x40)) << "the image took the new track";
    }
}

TEST(Wd1770Track, TrackFormattedInALayoutTheFileCannotHoldIsReported) {
    ScratchDirectory scratch;
    ChipRig rig(ImageOf(DfsDiscBytes(1, 80, kSsdBytes), "disc.ssd"), true);
    rig.Seek(11);
    rig.Command(kWriteTrack);
    rig.WriteBytes(FormatterBytes(true, 11, 16, 0x40));  // MFM on a DFS image
    EXPECT_EQ(rig.status, kMotor);
    const Status flushed = rig.drive.disc()->Flush();
    ASSERT_FALSE(flushed);
    EXPECT_NE(flushed.reason().find("track 11 of side 0"), std::string::npos) << flushed.reason();
    // The track stays as written while the disc is in.
    rig.SetSector(3);
    rig.Command(kReadSector);
    EXPECT_EQ(rig.ReadBytes(), std::vector<std::uint8_t>(256, 0x43));
}

TEST(Wd1770Track, WriteTrackWithoutAFirstByteIsLostData) {
    ChipRig rig = AdfsRig();
    rig.Seek(1);
    rig.Command(kWriteTrack);
    EXPECT_EQ(rig.Finish(), kMotor | kLost);
}

// --- timing -------------------------------------------------------------------------------------

TEST(Wd1770Timing, BytesComeAtTheDataRate) {
    // 125 kbit/s FM: 64 us a byte, 128 cycles; 250 kbit/s MFM: 32 us, 64 cycles.
    for (const DensityCase& c : kDensities) {
        SCOPED_TRACE(c.name);
        ChipRig rig = c.adfs ? AdfsRig() : DfsRig();
        rig.Seek(2);
        rig.SetSector(0);
        rig.Command(kReadSector);
        std::vector<Cycles> arrivals;
        while (rig.wd.Busy()) {
            rig.now = rig.wd.NextEvent();
            rig.wd.Update(rig.now);
            if (rig.wd.Drq()) {
                arrivals.push_back(rig.now);
                (void)rig.wd.Read(Wd1770::kData, rig.now);
            }
        }
        ASSERT_EQ(arrivals.size(), 256u);
        const Cycles expected = c.adfs ? Wd1770::kMfmByteCycles : Wd1770::kFmByteCycles;
        for (std::size_t i = 1; i < arrivals.size(); ++i) ASSERT_EQ(arrivals[i] - arrivals[i - 1], expected) << "byte " << i;
    }
}

TEST(Wd1770Timing, SpinUpWaitsSixIndexPulses) {
    ChipRig rig = DfsRig();
    rig.now = 123456;
    rig.Command(kRestore);  // the head is on track 0 already: no steps
    rig.Finish();
    // The sixth index pulse after the command, then the 32 us end.
    EXPECT_EQ(rig.now, 6 * FloppyDrive::kRevolutionCycles + 64);
    EXPECT_TRUE(rig.Status() & kSpunUp);

    // With the motor on, no wait; with h set and the motor off, no wait either.
    ChipRig warm = DfsRig();
    warm.Command(kRestore);
    warm.Finish();
    const Cycles start = warm.now;
    warm.Command(kRestore);
    EXPECT_EQ(warm.Finish() & kBusy, 0);
    EXPECT_EQ(warm.now - start, 64u);

    ChipRig cold = DfsRig();
    cold.Command(kRestore | kNoSpinUp);
    cold.Finish();
    EXPECT_EQ(cold.now, 64u);
    EXPECT_FALSE(cold.Status() & kSpunUp);
}

TEST(Wd1770Timing, IndexPulsesAndMotorOff) {
    ChipRig rig = DfsRig();
    rig.Command(kRestore | kNoSpinUp);
    rig.Finish();
    // The index bit: 4 ms in every 200 ms while the motor turns.
    int pulses = 0;
    bool last = false;
    const Cycles start = rig.now;
    for (Cycles t = start; t < start + 3 * FloppyDrive::kRevolutionCycles; t += 1000) {
        rig.now = t;
        const bool index = rig.Status() & kIndex;
        if (index && !last) ++pulses;
        last = index;
    }
    EXPECT_EQ(pulses, 3);
    // The motor stops at the tenth index pulse after the command ended.
    EXPECT_EQ(rig.wd.NextEvent(), 10 * FloppyDrive::kRevolutionCycles);
    rig.now = 10 * FloppyDrive::kRevolutionCycles - 1;
    EXPECT_TRUE(rig.Status() & kMotor);
    rig.now += 1;
    EXPECT_EQ(rig.Status() & (kMotor | kIndex | kTrack0), 0) << "the drive's signals go with the motor";
}

TEST(Wd1770Timing, StepsAtTheChosenRate) {
    const Cycles rates[] = {12000, 24000, 40000, 60000};  // 6, 12, 20 and 30 ms
    for (std::uint8_t r = 0; r < 4; ++r) {
        ChipRig rig = DfsRig();
        rig.Command(kRestore);
        rig.Finish();
        const Cycles start = rig.now;
        rig.SetData(10);
        rig.Command(static_cast<std::uint8_t>(kSeek | r));
        rig.Finish();
        EXPECT_EQ(rig.now - start, 10 * rates[r] + 64) << "rate " << int(r);
        EXPECT_EQ(rig.drive.headTrack(), 10);
    }
}

TEST(Wd1770Timing, NoDiscNoIndexPulsesSoTheCommandWaits) {
    FloppyDrive empty;
    Wd1770 wd;
    wd.SelectDrive(&empty, 0);
    wd.Write(Wd1770::kCommandStatus, kRestore, 0);
    wd.Update(100 * FloppyDrive::kRevolutionCycles);
    EXPECT_TRUE(wd.Busy());
    EXPECT_EQ(wd.NextEvent(), ExpansionPort::kNever);
    // A disc arrives: the pulses start and the command goes on.
    ChipRig donor = DfsRig();
    empty.Insert(std::move(*donor.drive.disc()));
    const Cycles now = 100 * FloppyDrive::kRevolutionCycles;
    wd.MediaChanged(now);
    EXPECT_EQ(wd.NextEvent(), 106 * FloppyDrive::kRevolutionCycles);
}

// ADFS 1.00 reads a file one sector per command (&80), polling the status register, and at the
// end of a track steps in with verify (&54) before reading on. A 20 KB file (80 sectors) that
// starts a track fills five tracks. Sector 0's ID field passes 75 bytes after the index pulse
// and sector 15's CRC 5,508 bytes after it: a track reads in 5,433 bytes (174 ms). The step
// (6 ms) and the verify's settling (30 ms) let sector 0 of the next track pass, so every track
// after the first costs two turns (400 ms). With the motor running and the head on the first
// track, the load takes the wait for sector 0 (0-200 ms), 174 ms and 4 x 400 ms: 1.77-1.97 s.
TEST(Wd1770Timing, AdfsStyleLoadOfTwentyKilobytes) {
    constexpr Cycles kCommandDelay = 45;     // ADFS's wait after writing a command
    constexpr Cycles kSectorOverhead = 400;  // its work between two sectors
    constexpr Cycles kTrackRead = 5433 * Wd1770::kMfmByteCycles;
    for (const Cycles angle : {Cycles{0}, Cycles{150000}, Cycles{399000}}) {
        SCOPED_TRACE(angle);
        ChipRig rig = AdfsRig();
        rig.Seek(16);
        rig.now = (rig.now / FloppyDrive::kRevolutionCycles + 1) * FloppyDrive::kRevolutionCycles + angle;
        const Cycles start = rig.now;
        for (int n = 0; n < 80; ++n) {
            if (n > 0 && n % 16 == 0) {
                rig.Command(0x54);  // step in, update the track register, verify
                rig.now += kCommandDelay;
                rig.ReadBytes(30);
                ASSERT_EQ(rig.status & 0x18, 0) << "the verify found the new track";
            }
            rig.SetSector(static_cast<std::uint8_t>(n % 16));
            rig.Command(kReadSector);
            rig.now += kCommandDelay;
            ASSERT_EQ(rig.ReadBytes(30), ExpectedSector(rig, 16 + n / 16, n % 16)) << "sector " << n;
            ASSERT_EQ(rig.status & 0x1C, 0);
            rig.now += kSectorOverhead;
        }
        const Cycles elapsed = rig.now - start;
        const Cycles wait = (75 * Wd1770::kMfmByteCycles + FloppyDrive::kRevolutionCycles - angle) % FloppyDrive::kRevolutionCycles;
        const Cycles expected = wait + kTrackRead + 4 * 2 * FloppyDrive::kRevolutionCycles;
        EXPECT_NEAR(static_cast<double>(elapsed), static_cast<double>(expected), 2000.0)
            << "took " << elapsed / 2000.0 << " ms";
    }
}

TEST(Wd1770State, SnapshotMidTransferContinues) {
    ChipRig rig = AdfsRig();
    rig.Seek(3);
    rig.SetSector(9);
    rig.Command(kReadSector);
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < 100) {
        rig.now = rig.wd.NextEvent();
        rig.wd.Update(rig.now);
        if (rig.wd.Drq()) bytes.push_back(rig.wd.Read(Wd1770::kData, rig.now));
    }
    const std::vector<std::uint8_t> saved = rig.wd.SaveState();
    Wd1770 copy;
    ASSERT_TRUE(copy.LoadState(saved, rig.now));
    copy.RestoreDrive(&rig.drive);
    rig.wd = copy;
    std::vector<std::uint8_t> rest = rig.ReadBytes();
    EXPECT_EQ(rig.status, kMotor);
    std::vector<std::uint8_t> whole = bytes;
    whole.insert(whole.end(), rest.begin(), rest.end());
    EXPECT_EQ(whole, ExpectedSector(rig, 3, 9));

    // Restored into a machine whose clock reads otherwise: the transfer goes on from the same
    // place on the track, up to a turn later.
    for (const Cycles elsewhere : {rig.now + 7 * FloppyDrive::kRevolutionCycles + 120000, Cycles{5000}}) {
        SCOPED_TRACE(elsewhere);
        Wd1770 moved;
        ASSERT_TRUE(moved.LoadState(saved, elsewhere));
        moved.RestoreDrive(&rig.drive);
        rig.wd = moved;
        rig.now = elsewhere;
        rest = rig.ReadBytes();
        EXPECT_EQ(rig.status, kMotor);
        whole = bytes;
        whole.insert(whole.end(), rest.begin(), rest.end());
        EXPECT_EQ(whole, ExpectedSector(rig, 3, 9));
    }

    // A damaged state is refused.
    Wd1770 other;
    EXPECT_FALSE(other.LoadState(std::vector<std::uint8_t>(saved.begin(), saved.begin() + 10), 0));
    std::vector<std::uint8_t> badPhase = saved;
    badPhase[16] = 0xEE;
    EXPECT_FALSE(other.LoadState(badPhase, 0));
}

}  // namespace
}  // namespace kestrove::test
