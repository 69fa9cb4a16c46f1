// Disc image files: each kind read by extension and checked by its contents, presented to the
// drive as formatted tracks, written back (and grown) atomically, and hostile files refused
// with a reason.
#include "media/DiscImage.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "media/AdfsMap.h"
#include "media/UefFile.h"
#include "tests/expansion/DiscTestSupport.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

constexpr std::size_t kSector = 256;

// One image file and what it must read as. offset is where the file holds the sector named by
// side, track and sector.
struct FormatCase {
    const char* name;  // the file name, whose extension gives the kind
    std::vector<std::uint8_t> bytes;
    DiscFormat format;
    int sides;
    int sectorsPerTrack;
    DiscEncoding encoding;
    // A sector to check by place, and where the file holds it.
    int side, track, sector;
    std::size_t offset;
};

// Two 40-track DFS sides one after the other, each with its catalogue.
std::vector<std::uint8_t> SequentialSides() {
    // The second side starts at byte 102400 (40 tracks × 10 × 256). Its two catalogue sectors are
    // cleared and given a count of 400 sectors in bytes &106 and &107, with the boot option left
    // at 0.
    std::vector<std::uint8_t> bytes = DfsDiscBytes(1, 40, 204800);
    std::fill_n(bytes.begin() + 102400, 512, 0);
    bytes[102400 + 0x106] = 400 >> 8;
    bytes[102400 + 0x107] = 400 & 0xFF;
    return bytes;
}

std::vector<FormatCase> FormatCases() {
    // .ssd and .adf run track after track, while .dsd and .adl interleave sides by track. Side 1,
    // track 3, sector 4 of b.dsd is at ((3×2+1)×10+4)×256 = 18944.
    return {
        {"a.ssd", DfsDiscBytes(1, 80, 204800), DiscFormat::kSsd, 1, 10, DiscEncoding::kFm, 0, 3, 4, (3 * 10 + 4) * kSector},
        {"short40.ssd", DfsDiscBytes(1, 40, 38400), DiscFormat::kSsd, 1, 10, DiscEncoding::kFm, 0, 1, 2, (1 * 10 + 2) * kSector},
        // .dsd: side 0 track 0, side 1 track 0, side 0 track 1 ...
        {"b.dsd", DfsDiscBytes(2, 80, 409600), DiscFormat::kDsd, 2, 10, DiscEncoding::kFm, 1, 3, 4, ((3 * 2 + 1) * 10 + 4) * kSector},
        {"c.adf", AdfsDiscBytes(0x280, 163840), DiscFormat::kAdfsS, 1, 16, DiscEncoding::kMfm, 0, 5, 6, (5 * 16 + 6) * kSector},
        {"m.adf", AdfsDiscBytes(0x500, 327680), DiscFormat::kAdfsM, 1, 16, DiscEncoding::kMfm, 0, 70, 6, (70 * 16 + 6) * kSector},
        {"d.adm", AdfsDiscBytes(0x500, 327680), DiscFormat::kAdfsM, 1, 16, DiscEncoding::kMfm, 0, 70, 6, (70 * 16 + 6) * kSector},
        {"e.adl", AdfsDiscBytes(0xA00, 655360), DiscFormat::kAdfsL, 2, 16, DiscEncoding::kMfm, 1, 2, 3, ((2 * 2 + 1) * 16 + 3) * kSector},
        // Wrong extensions: the contents decide.
        {"dfs-named.adf", DfsDiscBytes(1, 80, 204800), DiscFormat::kSsd, 1, 10, DiscEncoding::kFm, 0, 3, 4, (3 * 10 + 4) * kSector},
        {"adfs-named.ssd", AdfsDiscBytes(0x500, 194048), DiscFormat::kAdfsM, 1, 16, DiscEncoding::kMfm, 0, 7, 0, 7 * 16 * kSector},
        {"no-extension", AdfsDiscBytes(0xA00, 655360), DiscFormat::kAdfsL, 2, 16, DiscEncoding::kMfm, 1, 0, 0, 16 * kSector},
        // A two-sided .ssd holds its sides one after the other.
        {"two-sided.ssd", SequentialSides(), DiscFormat::kSsd, 2, 10, DiscEncoding::kFm, 1, 0, 5, (400 + 5) * kSector},
    };
}

TEST(DiscImage, EachKindIsReadByNameAndContents) {
    ScratchDirectory scratch;
    for (const FormatCase& c : FormatCases()) {
        SCOPED_TRACE(c.name);
        WritePlainFile(c.name, c.bytes);
        Result<DiscImage> image = DiscImage::Open(c.name);
        ASSERT_TRUE(image) << image.reason();
        const DiscImage& disc = image.value();
        EXPECT_EQ(disc.format(), c.format);
        EXPECT_EQ(disc.sides(), c.sides);
        EXPECT_EQ(disc.geometry().sectorsPerTrack, c.sectorsPerTrack);
        EXPECT_EQ(disc.geometry().encoding, c.encoding);
        // Sector gives a 256-byte span for the named position.
        const std::span<const std::uint8_t> sector = disc.Sector(c.side, c.track, c.sector);
        ASSERT_EQ(sector.size(), kSector);
        EXPECT_TRUE(std::equal(sector.begin(), sector.end(), c.bytes.begin() + static_cast<std::ptrdiff_t>(c.offset)));
        // Past the end of a short file: blank sectors.
        const std::span<const std::uint8_t> last = disc.Sector(c.sides - 1, 79, c.sectorsPerTrack - 1);
        if (c.bytes.size() < static_cast<std::size_t>(c.sides) * 80 * c.sectorsPerTrack * kSector) {
            EXPECT_TRUE(std::all_of(last.begin(), last.end(), [](std::uint8_t b) { return b == 0; }));
        }
    }
}

TEST(DiscImage, TracksHaveTheFormattersLayout) {
    DiscImage dfs = ImageOf(DfsDiscBytes(1, 80, 204800), "a.ssd");
    // Track 12 is built as a whole FM track. Decoding its ten sectors must give the image's bytes,
    // compared over 2560 bytes from sector 0, so the test expects a track's sectors to lie one
    // after another.
    const DiscTrack& fm = dfs.Track(0, 12);
    EXPECT_EQ(fm.size(), kFmTrackBytes);
    std::vector<std::uint8_t> sectors(10 * kSector);
    ASSERT_TRUE(DecodeTrack(fm, 12, 10, 256, sectors));
    EXPECT_TRUE(std::equal(sectors.begin(), sectors.end(), dfs.Sector(0, 12, 0).begin()));

    DiscImage adfs = ImageOf(AdfsDiscBytes(0xA00, 655360), "a.adl");
    // Side 1, track 40 of the .adl: MFM with 16 sectors.
    const DiscTrack& mfm = adfs.Track(1, 40);
    EXPECT_EQ(mfm.size(), kMfmTrackBytes);
    std::vector<std::uint8_t> adfsSectors(16 * kSector);
    ASSERT_TRUE(DecodeTrack(mfm, 40, 16, 256, adfsSectors));
    EXPECT_TRUE(std::equal(adfsSectors.begin(), adfsSectors.end(), adfs.Sector(1, 40, 0).begin()));

    // A side the image lacks, and tracks past the 80th, are unformatted.
    EXPECT_FALSE(FindMark(dfs.Track(1, 0), 0, IsIdMark));
    EXPECT_FALSE(FindMark(dfs.Track(0, 81), 0, IsIdMark));
}

TEST(DiscTrack, CrcIsTheCcittOneOfTheFloppyFormats) {
    // Three &A1 syncs from &FFFF give &CDB4, the value every MFM controller presets after them.
    EXPECT_EQ(FieldCrcStart(DiscEncoding::kMfm), 0xCDB4);
    EXPECT_EQ(FieldCrcStart(DiscEncoding::kFm), 0xFFFF);
    // The CCITT check value: "123456789" gives &29B1.
    std::uint16_t crc = kCrcPreset;
    for (const char c : std::string("123456789")) crc = CrcStep(crc, static_cast<std::uint8_t>(c));
    EXPECT_EQ(crc, 0x29B1);
}

TEST(DiscImage, AdfsLogicalSectorsRunDownSideZeroThenSideOne) {
    DiscImage disc = ImageOf(AdfsDiscBytes(0xA00, 655360), "a.adl");
    // Logical 256 is track 16 of side 0 (256/16). The two spans must point at the same bytes.
    EXPECT_EQ(disc.AdfsSector(256).data(), disc.Sector(0, 16, 0).data());
    // 1280+17 is 17 sectors into side 1: track 1, sector 1.
    EXPECT_EQ(disc.AdfsSector(1280 + 17).data(), disc.Sector(1, 1, 1).data());
    // 2560 is one past the last logical sector, so the span is empty.
    EXPECT_TRUE(disc.AdfsSector(2560).empty());
}

// Writes through the track the drive sees, as the controller does.
void WriteSector(DiscImage& disc, int side, int track, int sector, std::uint8_t fill) {
    // Gathers the whole track's current sectors so that only one sector changes.
    std::vector<std::uint8_t> data;
    for (int s = 0; s < disc.geometry().sectorsPerTrack; ++s) {
        const std::span<const std::uint8_t> old = disc.Sector(side, track, s);
        data.insert(data.end(), old.begin(), old.end());
    }
    std::fill_n(data.begin() + sector * disc.geometry().sectorBytes, disc.geometry().sectorBytes, fill);
    // The track is rebuilt in the disc's encoding and replaces the image's track. TrackWritten
    // then marks it unsaved, so the next Flush writes it.
    disc.Track(side, track) =
        *FormatTrack(disc.geometry().encoding, track, disc.geometry().sectorsPerTrack, disc.geometry().sectorBytes, data);
    disc.TrackWritten(side, track, 1000);
}

TEST(DiscImage, WrittenBackAndGrown) {
    ScratchDirectory scratch;
    for (const FormatCase& c : FormatCases()) {
        SCOPED_TRACE(c.name);
        WritePlainFile(c.name, c.bytes);
        Result<DiscImage> image = DiscImage::Open(c.name);
        ASSERT_TRUE(image);
        DiscImage& disc = image.value();
        WriteSector(disc, c.side, c.track, c.sector, 0xE5);
        // WriteSector changes only memory; the file stays as first written.
        EXPECT_EQ(ReadPlainFile(c.name), c.bytes) << "nothing is written before a flush";
        ASSERT_TRUE(disc.Unsaved());
        ASSERT_TRUE(disc.Flush());
        EXPECT_FALSE(disc.Unsaved());
        std::vector<std::uint8_t> expected = c.bytes;
        std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(c.offset), kSector, 0xE5);
        EXPECT_EQ(ReadPlainFile(c.name), expected);

        // The last track of the last side: a short file grows to hold it.
        const int lastTrack = disc.geometry().tracks - 1;
        WriteSector(disc, c.sides - 1, lastTrack, 0, 0x6C);
        ASSERT_TRUE(disc.Flush());
        const std::vector<std::uint8_t> grown = ReadPlainFile(c.name);
        // SectorOffset gives where the file holds that sector, so the grown file can be checked at
        // that position.
        const std::size_t at = disc.SectorOffset(c.sides - 1, lastTrack, 0);
        ASSERT_GE(grown.size(), at + (static_cast<std::size_t>(c.sectorsPerTrack) * kSector));
        EXPECT_EQ(grown[at], 0x6C);
        // Every byte of the old file outside the written sector must survive the growth.
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (i < at || i >= at + kSector) {
                ASSERT_EQ(grown[i], expected[i]) << "what was there stays, byte " << i;
            }
        // Reopening shows that both writes reached the file.
        Result<DiscImage> again = DiscImage::Open(c.name);
        ASSERT_TRUE(again) << again.reason();
        EXPECT_EQ(again.value().Sector(c.side, c.track, c.sector)[0], 0xE5);
        EXPECT_EQ(again.value().Sector(c.sides - 1, lastTrack, 0)[0], 0x6C);
    }
}

// A UEF file holding a disc (and a tape chunk, which must survive the write-back).
std::vector<std::uint8_t> DiscUef(int sides, std::size_t sideBytes) {
    std::vector<std::uint8_t> stream = UefHeader();
    // A tape chunk that the disc write-back must carry over.
    AppendChunk(stream, 0x0100, {1, 2, 3});
    // Geometry: 256-byte sectors (&00 &01), 16 per track, format 3.
    AppendChunk(stream, 0x0200, {0, 0, 1, 16, 0, 3});
    for (int side = 0; side < sides; ++side) {
        std::vector<std::uint8_t> data{static_cast<std::uint8_t>(side ? 0x80 : 0)};
        const std::vector<std::uint8_t> bytes = PatternBytes(sideBytes);
        data.insert(data.end(), bytes.begin(), bytes.end());
        AppendChunk(stream, 0x0201, data);
    }
    return stream;
}

TEST(DiscImage, UefDiscIsWrittenBackAsAUefFile) {
    ScratchDirectory scratch;
    // Two sides of 3 tracks each (12288 bytes).
    WriteGzipFile("disc.uef", DiscUef(2, 3 * 16 * kSector));
    Result<DiscImage> image = DiscImage::Open("disc.uef");
    ASSERT_TRUE(image) << image.reason();
    DiscImage& disc = image.value();
    EXPECT_EQ(disc.format(), DiscFormat::kUef);
    EXPECT_EQ(disc.sides(), 2);
    EXPECT_EQ(disc.geometry().encoding, DiscEncoding::kMfm);
    // DiscPattern takes the byte's offset within the side; track 2, sector 3 starts at 8960.
    EXPECT_EQ(disc.Sector(1, 2, 3)[0], DiscPattern((2 * 16 + 3) * kSector));
    WriteSector(disc, 1, 2, 3, 0x31);
    WriteSector(disc, 0, 5, 0, 0x32);  // past the side's end: it grows
    ASSERT_TRUE(disc.Flush());

    UefFile file;
    ASSERT_TRUE(file.OpenForReading("disc.uef"));
    // &1F is the first byte of gzip's magic number.
    ASSERT_EQ(ReadPlainFile("disc.uef")[0], 0x1F) << "written gzip-compressed";
    // Reading the file back as a UEF finds the tape chunk with its 3 bytes.
    ASSERT_TRUE(file.FindChunk(0x0100)) << "the other chunks stay";
    EXPECT_EQ(file.ChunkLength(), 3u);
    Result<DiscImage> again = DiscImage::Open("disc.uef");
    ASSERT_TRUE(again) << again.reason();
    EXPECT_EQ(again.value().Sector(1, 2, 3)[0], 0x31);
    EXPECT_EQ(again.value().Sector(0, 5, 0)[0], 0x32);
    // Side 0's own track 2, sector 3 keeps its pattern; only sector 0 of track 5 was written on
    // that side.
    EXPECT_EQ(again.value().Sector(0, 2, 3)[0], DiscPattern((2 * 16 + 3) * kSector));
}

TEST(DiscImage, KilledFlushLeavesTheOldOrTheNewImage) {
    ScratchDirectory scratch;
    const std::vector<std::uint8_t> original = AdfsDiscBytes(0xA00, 655360);
    WritePlainFile("d.adl", original);
    // A child flushes a changed image again and again and is killed at some moment; the file is
    // then one of the two images whole, never a mixture or a short one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The child never returns from the branch below. It exits with 1 if the open fails, and
        // otherwise loops until killed.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Result<DiscImage> image = DiscImage::Open("d.adl");
            if (!image) _exit(1);
            for (int round = 0;; ++round) {
                // Alternates &55 and &AA in side 1, track 79, sector 15. That is
                // ((79×2+1)×16+15)×256 = 655104, the last 256 bytes of the 655360-byte file.
                WriteSector(image.value(), 1, 79, 15, static_cast<std::uint8_t>(round & 1 ? 0xAA : 0x55));
                (void)image.value().Flush();
            }
        }
        // Sleeps 20 ms plus 7 ms per attempt, so the kill lands at different points of a flush.
        usleep(static_cast<useconds_t>(20000 + attempt * 7000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const std::vector<std::uint8_t> now = ReadPlainFile("d.adl");
        ASSERT_EQ(now.size(), original.size());
        const std::size_t at = ((79 * 2 + 1) * 16 + 15) * kSector;
        EXPECT_TRUE(std::equal(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(at), original.begin()));
        const std::uint8_t b = now[at];
        // If the first byte equals the original's, the rest of the sector is not checked.
        // Otherwise all 256 bytes must equal that first byte.
        EXPECT_TRUE(b == original[at] || b == 0xAA || b == 0x55);
        EXPECT_TRUE(std::all_of(now.begin() + static_cast<std::ptrdiff_t>(at), now.begin() + static_cast<std::ptrdiff_t>(at + kSector),
                                [b](std::uint8_t x) { return x == b; }) || b == original[at]);
    }
}

struct HostileCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason;  // a part of the reason given
};

std::vector<HostileCase> HostileCases() {
    // A 2048-byte file whose only content is "Nick" at &401; it must be refused as a new-map disc.
    std::vector<std::uint8_t> newMap(2048, 0);
    std::memcpy(newMap.data() + 0x401, "Nick", 4);
    std::vector<std::uint8_t> badCatalogue = DfsDiscBytes(1, 80, 204800);
    badCatalogue[0x105] = 0x07;  // not a whole number of entries
    std::vector<std::uint8_t> uefBadGeometry = UefHeader();
    AppendChunk(uefBadGeometry, 0x0200, {0, 0x2C, 0x01, 16, 0, 3});  // 300-byte sectors
    std::vector<std::uint8_t> uefTooManySectors = UefHeader();
    // 200 sectors per track cannot fit on a track.
    AppendChunk(uefTooManySectors, 0x0200, {0, 0, 1, 200, 0, 3});
    std::vector<std::uint8_t> uefHugeSide = UefHeader();
    AppendChunk(uefHugeSide, 0x0200, {0, 0, 1, 16, 0, 3});
    // The side byte plus one byte more than 80 tracks of 16 × 256.
    AppendChunk(uefHugeSide, 0x0201, std::vector<std::uint8_t>(80 * 16 * 256 + 2, 0));
    std::vector<std::uint8_t> uefNoSide = UefHeader();
    AppendChunk(uefNoSide, 0x0200, {0, 0, 1, 16, 0, 3});
    std::vector<std::uint8_t> uefTape = UefHeader();
    AppendChunk(uefTape, 0x0100, {1});
    std::vector<std::uint8_t> uefCut = DiscUef(1, 4096);
    // Cuts 100 bytes from the end, inside the only side chunk.
    uefCut.resize(uefCut.size() - 100);
    // 655361 is one byte over the .adl size of 655360; 409600+256 and 327680+256 are one sector
    // over the largest DFS and ADFS M sizes.
    return {
        {"empty.ssd", {}, "empty"},
        {"huge.adl", std::vector<std::uint8_t>(655361, 0), "larger than any Electron disc"},
        {"huger.adl", std::vector<std::uint8_t>(3 << 20, 0), "larger than any Electron disc"},
        {"big.ssd", DfsDiscBytes(1, 80, 409600 + 256), "larger than a"},
        {"adfs-too-big.adf", AdfsDiscBytes(0x500, 327680 + 256), "larger than a"},
        {"garbage.ssd", std::vector<std::uint8_t>(10000, 0xA7), "neither a DFS disc"},
        {"tiny.adf", {1, 2, 3}, "neither a DFS disc"},
        {"bad-catalogue.ssd", badCatalogue, "neither a DFS disc"},
        {"text.adf", std::vector<std::uint8_t>(5000, 'x'), "neither a DFS disc"},
        {"newmap.adf", newMap, "new-map"},
        {"sectors.uef", uefBadGeometry, "sectors of 300 bytes"},
        {"crowded.uef", uefTooManySectors, "do not fit on a track"},
        {"hugeside.uef", uefHugeSide, "more than 80 tracks"},
        {"noside.uef", uefNoSide, "no disc side"},
        {"tape.uef", uefTape, "no disc in this UEF file"},
        {"cut.uef", uefCut, "chunk"},
    };
}

TEST(DiscImage, HostileFilesAreRefusedWithTheReason) {
    ScratchDirectory scratch;
    for (const HostileCase& c : HostileCases()) {
        SCOPED_TRACE(c.name);
        WritePlainFile(c.name, c.bytes);
        const Result<DiscImage> image = DiscImage::Open(c.name);
        ASSERT_FALSE(image);
        EXPECT_NE(image.reason().find(c.reason), std::string::npos) << image.reason();
    }
    // A missing file and a directory named like a disc are refused as well.
    EXPECT_FALSE(DiscImage::Open("missing.ssd"));
    std::filesystem::create_directory("dir.ssd");
    EXPECT_FALSE(DiscImage::Open("dir.ssd"));
}

TEST(DiscImage, ShortAndOddSizedImagesReadBlankPastTheirEnd) {
    // ADFS images of 12,032 bytes are found in the wild; an odd tail is padded.
    DiscImage disc = ImageOf(AdfsDiscBytes(0x500, 12032 + 77), "short.adf");
    EXPECT_EQ(disc.Sector(0, 2, 15)[0], DiscPattern((2 * 16 + 15) * kSector));
    EXPECT_EQ(disc.Sector(0, 2, 15)[77], 0);
    EXPECT_EQ(disc.Sector(0, 3, 0)[0], 0);
    std::vector<std::uint8_t> sectors(16 * kSector);
    // Track 60 lies far past the data yet still decodes as 16 sectors.
    EXPECT_TRUE(DecodeTrack(disc.Track(0, 60), 60, 16, 256, sectors)) << "a blank track is still formatted";
}

TEST(DiscImage, BlankDiscsOfEachKind) {
    const struct {
        DiscFormat format;
        std::size_t size;
        const char* name;
    } cases[] = {{DiscFormat::kSsd, 204800, "x.ssd"},    {DiscFormat::kDsd, 409600, "x.dsd"},
                 {DiscFormat::kAdfsS, 163840, "x.adf"},  {DiscFormat::kAdfsM, 327680, "x.adm"},
                 {DiscFormat::kAdfsL, 655360, "x.adl"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result<std::vector<std::uint8_t>> bytes = BlankDiscBytes(c.format);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes.value().size(), c.size);
        const DiscImage disc = ImageOf(bytes.value(), c.name);
        EXPECT_EQ(disc.format(), c.format);
    }
    // The map's checksums are ADFS's own: bytes &FE down to 0 added with carry from &FF.
    const std::vector<std::uint8_t> adfs = BlankAdfsDisc(0x500);
    // The first map sector's last byte holds the checksum of its first 255 bytes.
    EXPECT_EQ(adfs[0xFF], AdfsMapChecksum({adfs.data(), 256}));
    std::vector<std::uint8_t> ones(256, 0);
    ones[0] = 1;
    EXPECT_EQ(AdfsMapChecksum(ones), 0x00) << "&FF + 1 carries out";
    ones[1] = 1;
    EXPECT_EQ(AdfsMapChecksum(ones), 0x02) << "the carry comes back in at the next byte";
}

TEST(DiscImage, MakeBlankDiscNeverReplacesAFile) {
    ScratchDirectory scratch;
    // The .adl extension alone picks the kind, giving a 655360-byte disc.
    ASSERT_TRUE(MakeBlankDisc("new.adl"));
    EXPECT_EQ(std::filesystem::file_size("new.adl"), 655360u);
    WritePlainFile("mine.ssd", {1, 2, 3});
    const Status refused = MakeBlankDisc("mine.ssd");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.reason().find("exists"), std::string::npos);
    EXPECT_EQ(ReadPlainFile("mine.ssd"), (std::vector<std::uint8_t>{1, 2, 3}));
    // .txt names no kind of disc, and a missing directory cannot hold the new file.
    EXPECT_FALSE(MakeBlankDisc("disc.txt"));
    EXPECT_FALSE(MakeBlankDisc("no-such-directory/new.ssd"));
}

}  // namespace
}  // namespace kestrove::test
