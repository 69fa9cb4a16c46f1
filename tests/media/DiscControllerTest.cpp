// The Plus 3 disc interface: the registers at &FCC0 and &FCC4-&FCC7, seeks and steps with their
// status values, sector reads located by the head, images that lie about themselves, and a 6502
// program that reads a sector the way a filing system does.
#include "media/DiscController.h"

#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

// A write to &FCC4 issues a command and a read returns the status. &FCC7 gives a seek its target
// and hands out the bytes of a read.
constexpr std::uint16_t kControl = 0xFCC0;
constexpr std::uint16_t kCommand = 0xFCC4;
constexpr std::uint16_t kTrackRegister = 0xFCC5;
constexpr std::uint16_t kSectorRegister = 0xFCC6;
constexpr std::uint16_t kData = 0xFCC7;

// The test image uses 256-byte sectors, 16 per track and 4 tracks, which is 16384 bytes per side.
constexpr int kBytes = 256;
constexpr int kSectors = 16;
constexpr int kTracks = 4;

// The byte at `offset` of a side: every sector of the image differs from every other.
std::uint8_t Pattern(int side, int offset) {
    // offset*7 adds nothing at a sector start (256*7 is a multiple of 256), so byte 0 of side 0's
    // sector n is 13n mod 256. Side 1 adds 100.
    return static_cast<std::uint8_t>(offset * 7 + offset / kBytes * 13 + side * 100);
}

std::vector<std::uint8_t> SideBytes(int side, int size) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) bytes[static_cast<std::size_t>(i)] = Pattern(side, i);
    return bytes;
}

// Six-byte geometry chunk: a zero, the sector size low then high, sectors per track, a zero, then
// the format byte.
TapeChunk Geometry(int bytesPerSector, int sectorsPerTrack, int format = 0) {
    return {kChunkDiscGeometry,
            {0, static_cast<std::uint8_t>(bytesPerSector), static_cast<std::uint8_t>(bytesPerSector >> 8),
             static_cast<std::uint8_t>(sectorsPerTrack), 0, static_cast<std::uint8_t>(format)}};
}

TapeChunk Side(int side, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> data;
    data.reserve(bytes.size() + 1);
    // The first data byte marks the side (&80 for side 1, 0 for side 0), and the side's bytes
    // follow it.
    data.push_back(static_cast<std::uint8_t>(side ? 0x80 : 0));
    data.insert(data.end(), bytes.begin(), bytes.end());
    return {kChunkDiscSide, std::move(data)};
}

// Side 1's bytes differ from side 0's, so a read from the wrong side shows up.
std::vector<TapeChunk> TwoSidedImage() {
    return {Geometry(kBytes, kSectors, 3), Side(0, SideBytes(0, kTracks * kSectors * kBytes)),
            Side(1, SideBytes(1, kTracks * kSectors * kBytes))};
}

class DiscTest : public ::testing::Test {
protected:
    // Writes the chunks as a gzip-compressed UEF file and has the controller load it.
    void Load(const std::vector<TapeChunk>& chunks) {
        WriteGzipFile("disc.uef", UefStream(chunks));
        ASSERT_TRUE(disc.LoadImage("disc.uef"));
    }

    std::uint8_t Read(std::uint16_t address) { return m.ReadByte(address); }
    void Write(std::uint16_t address, std::uint8_t value) { m.WriteByte(address, value); }
    // A seek takes its target from the data register, so that register is written before command
    // &10.
    void Seek(int track) {
        Write(kData, static_cast<std::uint8_t>(track));
        Write(kCommand, 0x10);
    }
    // Reads `count` bytes of a sector read through &FCC7.
    std::vector<std::uint8_t> ReadBytes(int count) {
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < count; ++i) bytes.push_back(Read(kData));
        return bytes;
    }
    // A sector as the image has it.
    std::vector<std::uint8_t> Expected(int track, int sector, int side = 0) {
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < kBytes; ++i) bytes.push_back(Pattern(side, (track * kSectors + sector) * kBytes + i));
        return bytes;
    }

    // m and disc are references into t's emulator. They are declared after t, so they are bound
    // once t exists.
    TestEmulator t;
    Machine& m = t.emu.machine;
    DiscController& disc = t.emu.disc;
};

// Without a disc, control writes are not stored and every command leaves status &10.
TEST_F(DiscTest, WithoutADiscControlReadsFFAndCommandsGiveStatus10) {
    Write(kControl, 0xC5);
    EXPECT_EQ(Read(kControl), 0xFF);
    Write(kCommand, 0x00);
    EXPECT_EQ(Read(kCommand), 0x10);
    Write(kCommand, 0x80);
    EXPECT_EQ(Read(kCommand), 0x10) << "no read starts without a disc";
}

TEST_F(DiscTest, SeeksAndStepsSetTheTrackZeroBitAndTheRegisters) {
    Load(TwoSidedImage());
    ASSERT_TRUE(disc.DiscPresent());
    Write(kControl, 0xC5);
    EXPECT_EQ(Read(kControl), 0xC5) << "stored and read back";

    // Rows run in order, and each starts from the head and track register the previous row left.
    const struct {
        const char* what;
        std::uint8_t dataRegister;
        std::uint8_t command;
        std::uint8_t status;
        std::uint8_t trackRegister;
        int headTrack;
    } steps[] = {
        {"seek 5", 5, 0x10, 0xA0, 5, 5},
        {"seek 0", 0, 0x10, 0xA4, 0, 0},
        {"step in, register kept", 0, 0x40, 0xA0, 0, 1},
        {"step in, register updated", 0, 0x50, 0xA0, 2, 2},
        {"step out, register kept", 0, 0x60, 0xA0, 2, 1},
        {"step out, register updated", 0, 0x70, 0xA4, 0, 0},
        {"step out past track 0", 0, 0x70, 0xA0, 0xFF, -1},
        {"seek 9", 9, 0x10, 0xA0, 9, 9},
        {"restore", 9, 0x00, 0xA4, 0, 0},
        {"unmodelled command", 9, 0xF0, 0xA4, 0, 0},
    };
    // Status is &A4 with the head on track 0 and &A0 elsewhere. Bit 4 of a step decides whether
    // the track register follows the head. Stepping out from 0 gives head -1 and register &FF.
    // Restore returns to 0 whatever the data register holds, and &F0 moves nothing.
    for (const auto& s : steps) {
        Write(kData, s.dataRegister);
        Write(kCommand, s.command);
        EXPECT_EQ(Read(kCommand), s.status) << s.what;
        EXPECT_EQ(Read(kTrackRegister), s.trackRegister) << s.what;
        EXPECT_EQ(disc.headTrack, s.headTrack) << s.what;
    }
}

TEST_F(DiscTest, ASectorIsFoundByTheHeadTrackAndEndsWithStatus80) {
    Load(TwoSidedImage());
    Seek(2);
    Write(kTrackRegister, 7);  // the track register does not locate the sector
    Write(kSectorRegister, 3);
    Write(kCommand, 0x80);
    // &83 while bytes of the sector remain to be taken.
    EXPECT_EQ(Read(kCommand), 0x83);
    // Takes 255 bytes, so the status can be checked before the last one.
    const std::vector<std::uint8_t> first = ReadBytes(kBytes - 1);
    EXPECT_EQ(Read(kCommand), 0x83) << "busy until the last byte";
    Write(kCommand, 0x10);
    EXPECT_EQ(Read(kCommand), 0x83) << "a command during a read is ignored";
    std::vector<std::uint8_t> sector = first;
    sector.push_back(Read(kData));
    EXPECT_EQ(Read(kCommand), 0x80) << "the 256th byte ends the read";
    EXPECT_EQ(sector, Expected(2, 3)) << "bytes from offset (2 x 16 + 3) x 256 = 8960";
    // After the read, the data register still holds the last byte delivered.
    EXPECT_EQ(Read(kData), sector.back()) << "once idle, &FCC7 reads the data register";
    EXPECT_EQ(disc.headTrack, 2);
}

TEST_F(DiscTest, SectorsOffTheDiscReadFF) {
    Load(TwoSidedImage());
    Write(kCommand, 0x70);  // step out from track 0
    // A fresh fixture starts with the head on track 0, so one step out reaches -1.
    ASSERT_EQ(disc.headTrack, -1);
    Write(kSectorRegister, 0);
    Write(kCommand, 0x80);
    EXPECT_EQ(ReadBytes(kBytes), std::vector<std::uint8_t>(kBytes, 0xFF)) << "track -1";
    // A read off the disc still runs its full 256 bytes and ends with &80.
    EXPECT_EQ(Read(kCommand), 0x80);

    Seek(kTracks);  // one past the last track of the image
    Write(kCommand, 0x80);
    EXPECT_EQ(ReadBytes(kBytes), std::vector<std::uint8_t>(kBytes, 0xFF)) << "beyond the end of the side";
}

TEST_F(DiscTest, MultipleSectorReadsRunToTheEndOfTheTrack) {
    Load(TwoSidedImage());
    Seek(1);
    Write(kSectorRegister, 14);
    // Command &90 reads on from sector 14 until the track's 16 sectors are used up: here 14 then
    // 15.
    Write(kCommand, 0x90);
    EXPECT_EQ(Read(kCommand), 0x83);
    EXPECT_EQ(ReadBytes(kBytes), Expected(1, 14));
    EXPECT_EQ(Read(kCommand), 0x83) << "still reading: sector 15 follows";
    // The sector register advances as each sector finishes.
    EXPECT_EQ(Read(kSectorRegister), 15);
    EXPECT_EQ(ReadBytes(kBytes), Expected(1, 15));
    EXPECT_EQ(Read(kCommand), 0x80) << "the track's last sector ends the read";
    Seek(0);
    EXPECT_EQ(Read(kCommand), 0xA4) << "the controller takes commands again";
}

TEST_F(DiscTest, ReadsComeFromSideZeroWhateverTheDriveControlSays) {
    Load(TwoSidedImage());
    // Side 1 is confirmed loaded, so the read below shows the control value is ignored, not that
    // side 1 is absent.
    EXPECT_EQ(disc.SideData(1).size(), static_cast<std::size_t>(kTracks * kSectors * kBytes)) << "side 1 is loaded";
    Write(kControl, 0x25);  // what selects side 1 on a Plus 3
    Write(kSectorRegister, 1);
    Write(kCommand, 0x80);
    EXPECT_EQ(ReadBytes(kBytes), Expected(0, 1, 0));
}

TEST_F(DiscTest, ResetClearsTheRegistersButKeepsTheDiscAndTheHead) {
    Load(TwoSidedImage());
    Seek(3);
    Write(kSectorRegister, 2);
    Write(kCommand, 0x80);
    m.Reset();
    // Reset leaves control at &01 and the other registers at 0, while the image and head track 3
    // survive.
    EXPECT_EQ(Read(kControl), 0x01);
    EXPECT_EQ(Read(kCommand), 0x00);
    EXPECT_EQ(Read(kTrackRegister), 0x00);
    EXPECT_EQ(Read(kSectorRegister), 0x00);
    EXPECT_EQ(disc.headTrack, 3);
    EXPECT_TRUE(disc.DiscPresent());
    // The sector register is 0 after reset, so this reads track 3, sector 0.
    Write(kCommand, 0x80);
    EXPECT_EQ(ReadBytes(kBytes), Expected(3, 0)) << "the interrupted read is forgotten, a new one is served";
}

TEST_F(DiscTest, EjectEmptiesTheDrive) {
    Load(TwoSidedImage());
    disc.Eject();
    Write(kCommand, 0x80);
    // After eject, a read command behaves as with no disc at all.
    EXPECT_EQ(Read(kCommand), 0x10);
}

// Images that are not what they claim: the drive ends up empty, or holds a disc that reads &FF
// where the image gives nothing; never the previous image's data.
TEST_F(DiscTest, BadImagesLoadNothing) {
    // One full side, 16384 bytes.
    const int side = kTracks * kSectors * kBytes;
    std::vector<std::uint8_t> fourGigabytes = UefHeader();
    AppendChunk(fourGigabytes, kChunkDiscGeometry, Geometry(kBytes, kSectors).data);
    // The chunk's length field claims &FFFFFFFF bytes while only four follow.
    AppendChunk(fourGigabytes, kChunkDiscSide, {0, 1, 2, 3}, 0xFFFFFFFF);
    std::vector<std::uint8_t> shortSide = UefStream({Geometry(kBytes, kSectors)});
    // The length field claims a whole side plus its side byte, but only two sectors' worth
    // follows.
    AppendChunk(shortSide, kChunkDiscSide, Side(0, SideBytes(0, 2 * kBytes)).data, 1 + side);  // 2 sectors of a side

    const struct {
        const char* what;
        std::vector<std::uint8_t> stream;
        bool present;
        int sectorsThatRead;  // sectors at the start of track 0 that read from the image
    } cases[] = {
        {"no geometry chunk", UefStream({Side(0, SideBytes(0, side))}), true, 0},
        {"format byte 5", UefStream({Geometry(kBytes, kSectors, 5), Side(0, SideBytes(0, side))}), true, 0},
        {"0 bytes per sector", UefStream({Geometry(0, kSectors), Side(0, SideBytes(0, side))}), false, 0},
        {"0 sectors per track", UefStream({Geometry(kBytes, 0), Side(0, SideBytes(0, side))}), false, 0},
        {"geometry chunk of 4 bytes", UefStream({{kChunkDiscGeometry, {0, 0, 1, 16}}, Side(0, SideBytes(0, side))}),
         false, 0},
        {"side chunk claiming 4 GB", fourGigabytes, false, 0},
        {"side larger than an Electron disc",
         UefStream({Geometry(kBytes, kSectors), Side(0, SideBytes(0, DiscController::kMaxSideBytes + 1))}), false, 0},
        {"empty side chunk", UefStream({Geometry(kBytes, kSectors), {kChunkDiscSide, {}}}), false, 0},
        {"no side chunk", UefStream({Geometry(kBytes, kSectors)}), true, 0},
        {"side cut short by the end of the file", shortSide, false, 0},  // refused as it opens
        {"largest Electron side",
         UefStream({Geometry(kBytes, kSectors), Side(0, SideBytes(0, DiscController::kMaxSideBytes))}), true, 3},
    };
    for (const auto& c : cases) {
        // Loading the good image first on every pass gives each case old data that it must not
        // leave behind.
        Load(TwoSidedImage());
        WritePlainFile("bad.uef", c.stream);
        (void)disc.LoadImage("bad.uef");
        EXPECT_EQ(disc.DiscPresent(), c.present) << c.what;
        // Reset, then restore (&00), puts the head on track 0, so the reads take track 0's first
        // three sectors.
        m.Reset();
        Write(kCommand, 0x00);
        for (int s = 0; s < 3; ++s) {
            Write(kSectorRegister, static_cast<std::uint8_t>(s));
            Write(kCommand, 0x80);
            const std::vector<std::uint8_t> bytes = ReadBytes(kBytes);
            // With no disc the read never starts and the status stays &10.
            if (!c.present) {
                EXPECT_EQ(Read(kCommand), 0x10) << c.what;
                continue;
            }
            // Only sectors 0-2 are read, so a sectorsThatRead of 3 means all of them must match
            // the image.
            EXPECT_EQ(bytes, s < c.sectorsThatRead ? Expected(0, s) : std::vector<std::uint8_t>(kBytes, 0xFF))
                << c.what << ", sector " << s;
            EXPECT_EQ(Read(kCommand), 0x80) << c.what << ": the read ends";
        }
    }
}

TEST_F(DiscTest, A6502ProgramSeeksAndReadsASector) {
#ifndef KESTROVE_DISC_READ_BIN
    // KESTROVE_DISC_READ_BIN is defined only when the program has been built; otherwise the test
    // is skipped.
    GTEST_SKIP() << "needs ca65 and ld65";
#else
    const std::vector<std::uint8_t> program = ReadPlainFile(KESTROVE_DISC_READ_BIN);
    ASSERT_FALSE(program.empty());
    Load(TwoSidedImage());
    // The program is copied into RAM at &0200 and run from there.
    std::copy(program.begin(), program.end(), m.Ram().begin() + 0x0200);
    constexpr std::uint16_t kBuffer = 0x3000;
    m.WriteByte(kBuffer + kBytes, 0x5A);  // must stay: no byte beyond the sector is taken
    CpuRegisters r = m.Registers();
    r.pc = 0x0200;
    m.SetRegisters(r);

    std::uint16_t previous = 0;
    // Runs until the program counter stops changing, as a jump to itself does, or until a million
    // steps pass.
    for (long steps = 0; steps < 1'000'000 && m.Registers().pc != previous; ++steps) {
        previous = m.Registers().pc;
        m.Step();
    }
    ASSERT_EQ(m.Registers().pc, previous) << "the program did not reach its end";
    // `count` and `final` are the program's first two zero-page bytes.
    EXPECT_EQ(m.ReadByte(0x00), 0) << "256 bytes taken (mod 256)";
    // &80 is the status a finished read leaves, as the tests above show.
    EXPECT_EQ(m.ReadByte(0x01), 0x80) << "final status";
    EXPECT_EQ(disc.headTrack, 2);
    const std::vector<std::uint8_t> buffer(m.Ram().begin() + kBuffer, m.Ram().begin() + kBuffer + kBytes);
    EXPECT_EQ(buffer, Expected(2, 3)) << "track 2, sector 3 in RAM at &3000";
    // The guard byte just past the buffer must be untouched.
    EXPECT_EQ(m.ReadByte(kBuffer + kBytes), 0x5A);
#endif
}

}  // namespace
}  // namespace kestrove::test
