// The files of a disc as the "Browse disc" dialog lists them: DFS catalogues (both sides of a
// .dsd), ADFS directories and the directories under them, and broken catalogues refused with
// the reason. Also the blank-disc tool, run as a user runs it.
#include "media/DiscCatalogue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "media/AdfsMap.h"
#include "tests/expansion/DiscTestSupport.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

// Sector size shared by the DFS and ADFS layouts below; every catalogue, directory and image
// offset in this file is a multiple of it.
constexpr std::size_t kSector = 256;

// One catalogue entry to write. PutDfsCatalogue keeps 18 bits of load, exec and length (16 plus
// two spare bits) and 10 bits of start (8 plus two).
struct DfsFile {
    const char* name;  // up to 7 characters
    // Directory letter. It goes in the low bits of the name's eighth byte, and bit 7 of that byte
    // carries `locked`.
    char directory;
    bool locked;
    std::uint32_t load, exec, length, start;
};

// Writes a DFS catalogue of `files` at `catalogue` (the side's track 0).
void PutDfsCatalogue(std::vector<std::uint8_t>& disc, std::size_t catalogue, const char* title, int sectors,
                     const std::vector<DfsFile>& files) {
    // s0 is the catalogue's first sector (title start and names). s1 is the second (title end,
    // file count, boot option and each file's addresses).
    std::uint8_t* s0 = disc.data() + catalogue;
    std::uint8_t* s1 = s0 + kSector;
    // Both sectors are cleared first, so entry slots past the last file read as zero.
    std::memset(s0, 0, 2 * kSector);
    const std::size_t titleLength = std::strlen(title);
    // The 12-character title is split: the first 8 bytes go in s0 and the last 4 at the start of
    // s1, padded with spaces. "GAMES DISC" becomes "GAMES DI" and "SC  ".
    for (std::size_t i = 0; i < 12; ++i) {
        const char c = i < titleLength ? title[i] : ' ';
        (i < 8 ? s0[i] : s1[i - 8]) = static_cast<std::uint8_t>(c);
    }
    // Eight times the file count, which is also the offset of the last entry in each sector.
    s1[5] = static_cast<std::uint8_t>(files.size() * 8);
    // The high nibble holds the boot option and the low two bits hold bits 8-9 of the sector
    // count. 800 sectors (&320) gives &33 here and &20 in byte 7.
    s1[6] = static_cast<std::uint8_t>(0x30 | (sectors >> 8));  // boot option 3
    s1[7] = static_cast<std::uint8_t>(sectors);
    for (std::size_t f = 0; f < files.size(); ++f) {
        const DfsFile& file = files[f];
        // Entry f takes the eight bytes at 8*(f+1) in both sectors, because the first eight hold
        // the title.
        std::uint8_t* name = s0 + 8 * (f + 1);
        std::memset(name, ' ', 7);
        // Only the name's own characters are copied over the spaces, so a name must have at most 7
        // characters to leave byte 7 for the directory.
        std::memcpy(name, file.name, std::strlen(file.name));
        name[7] = static_cast<std::uint8_t>(file.directory | (file.locked ? 0x80 : 0));
        std::uint8_t* info = s1 + 8 * (f + 1);
        info[0] = static_cast<std::uint8_t>(file.load);
        info[1] = static_cast<std::uint8_t>(file.load >> 8);
        info[2] = static_cast<std::uint8_t>(file.exec);
        info[3] = static_cast<std::uint8_t>(file.exec >> 8);
        info[4] = static_cast<std::uint8_t>(file.length);
        info[5] = static_cast<std::uint8_t>(file.length >> 8);
        // Spare bits: exec bits 16-17 go to bits 6-7, length to 4-5, load to 2-3 and start bits
        // 8-9 to 0-1. ELITE's load &31900 and exec &38023 both store 3, which the reader reports
        // as &FFFF1900 and &FFFF8023.
        info[6] = static_cast<std::uint8_t>(((file.exec >> 16) & 3) << 6 | ((file.length >> 16) & 3) << 4 |
                                            ((file.load >> 16) & 3) << 2 | ((file.start >> 8) & 3));
        info[7] = static_cast<std::uint8_t>(file.start);
    }
}

// A 409600-byte .dsd holds 80 tracks of 10 sectors per side with tracks interleaved, so side 1's
// catalogue starts at sector 10, right after side 0's track 0.
TEST(DiscCatalogue, ListsBothSidesOfADfsDisc) {
    std::vector<std::uint8_t> bytes(409600, 0);
    PutDfsCatalogue(bytes, 0, "GAMES DISC", 800,
                    {{"ELITE", '$', true, 0x31900, 0x38023, 0x4000, 2}, {"LOADER", 'G', false, 0x1900, 0x1900, 0x10200, 0x212}});
    PutDfsCatalogue(bytes, 10 * kSector, "SIDE TWO", 800, {{"README", '$', false, 0, 0, 10, 2}});
    const Result<DiscCatalogue> catalogue = ReadDiscCatalogue(ImageOf(bytes, "games.dsd"));
    ASSERT_TRUE(catalogue) << catalogue.reason();
    const DiscCatalogue& c = catalogue.value();
    EXPECT_EQ(c.filingSystem, DiscCatalogue::FilingSystem::kDfs);
    // Title and boot option come from side 0; side 1's "SIDE TWO" is not reported.
    EXPECT_EQ(c.title, "GAMES DISC");
    EXPECT_EQ(c.bootOption, 3);
    ASSERT_EQ(c.entries.size(), 3u);
    EXPECT_EQ(c.entries[0].name, "$.ELITE");
    EXPECT_TRUE(c.entries[0].locked);
    EXPECT_EQ(c.entries[0].load, 0xFFFF1900u) << "address bits 16-17 both set: the I/O processor";
    EXPECT_EQ(c.entries[0].exec, 0xFFFF8023u);
    EXPECT_EQ(c.entries[0].length, 0x4000u);
    EXPECT_EQ(c.entries[1].name, "G.LOADER");
    EXPECT_EQ(c.entries[1].load, 0x1900u);
    EXPECT_EQ(c.entries[1].length, 0x10200u);
    EXPECT_EQ(c.entries[1].startSector, 0x212u);
    // Side 1's file is listed after all of side 0's and is marked with its side number.
    EXPECT_EQ(c.entries[2].name, "$.README");
    EXPECT_EQ(c.entries[2].side, 1);
}

struct AdfsEntry {
    const char* name;
    const char* access;  // "RWLDE" letters set
    // start is a logical sector number, stored in three bytes.
    std::uint32_t load, exec, length, start;
};

// Writes a directory at logical sector `sector` of an ADFS disc held in logical order.
void PutAdfsDirectory(std::vector<std::uint8_t>& disc, std::uint32_t sector, const char* name, std::uint32_t parent,
                      const std::vector<AdfsEntry>& entries) {
    // Each directory is &500 bytes (five sectors) at sector*256, because the disc vector holds
    // sectors in logical order.
    std::uint8_t* d = disc.data() + sector * kSector;
    std::memset(d, 0, 0x500);
    // Opening sequence number 9 and "Hugo". The closing pair at &4FA must match, which the broken
    // cases test by changing each one.
    d[0] = 9;
    std::memcpy(d + 1, "Hugo", 4);
    for (std::size_t e = 0; e < entries.size(); ++e) {
        // Entries are 26 bytes from offset 5: name in bytes 0-9, load 10-13, exec 14-17, length
        // 18-21 and start 22-24, all little-endian.
        std::uint8_t* p = d + 5 + 26 * e;
        // Names are padded with &0D, so a full 10-character name has no terminator.
        std::memset(p, 0x0D, 10);
        std::memcpy(p, entries[e].name, std::strlen(entries[e].name));
        // Access letters live in bit 7 of the first five name bytes, in the order R, W, L, D, E.
        // "DL" sets bit 7 of bytes 2 and 3, so the reader must strip these bits from the name.
        for (int bit = 0; bit < 5; ++bit)
            if (std::strchr(entries[e].access, "RWLDE"[bit])) p[bit] |= 0x80;
        for (int i = 0; i < 4; ++i) {
            p[10 + i] = static_cast<std::uint8_t>(entries[e].load >> (8 * i));
            p[14 + i] = static_cast<std::uint8_t>(entries[e].exec >> (8 * i));
            p[18 + i] = static_cast<std::uint8_t>(entries[e].length >> (8 * i));
        }
        for (int i = 0; i < 3; ++i) p[22 + i] = static_cast<std::uint8_t>(entries[e].start >> (8 * i));
    }
    // The directory's own name, at &4CC, is padded like entry names.
    std::memset(d + 0x4CC, 0x0D, 10);
    std::memcpy(d + 0x4CC, name, std::strlen(name));
    // Only the parent's low byte is written; &4D7 and &4D8 stay zero from the memset.
    d[0x4D6] = static_cast<std::uint8_t>(parent);
    // Title field of 19 bytes padded with &0D. The root's title is what the catalogue reports.
    std::memset(d + 0x4D9, 0x0D, 19);
    std::memcpy(d + 0x4D9, "My disc", 7);
    d[0x4FA] = 9;
    std::memcpy(d + 0x4FB, "Hugo", 4);
}

// The root at sector 2 is its own parent. GAMES at sector 8 lies past the root's five sectors
// (2-6) and holds one file at sector 16.
std::vector<std::uint8_t> AdfsWithTree() {
    // 0x500 sectors make 327680 bytes, the size of an .adm image.
    std::vector<std::uint8_t> disc = BlankAdfsDisc(0x500);
    PutAdfsDirectory(disc, 2, "$", 2,
                     {{"!BOOT", "WR", 0x1900, 0x1900, 100, 7}, {"GAMES", "DL", 0, 0, 0x500, 8}, {"Zap", "RWE", 0xFFFF0E00, 0xFFFF0E00, 0x300, 13}});
    PutAdfsDirectory(disc, 8, "GAMES", 2, {{"Elite", "LR", 0x3000, 0x3000, 0x5000, 16}});
    return disc;
}

TEST(DiscCatalogue, ListsAnAdfsTree) {
    const Result<DiscCatalogue> catalogue = ReadDiscCatalogue(ImageOf(AdfsWithTree(), "tree.adm"));
    ASSERT_TRUE(catalogue) << catalogue.reason();
    const DiscCatalogue& c = catalogue.value();
    EXPECT_EQ(c.filingSystem, DiscCatalogue::FilingSystem::kAdfs);
    EXPECT_EQ(c.title, "My disc");
    ASSERT_EQ(c.entries.size(), 4u);
    EXPECT_EQ(c.entries[0].name, "$.!BOOT");
    // "WR" is written and "RW" read back: access letters come out in R, W, L, D, E order whatever
    // order they were given in.
    EXPECT_EQ(c.entries[0].access, "RW");
    EXPECT_EQ(c.entries[1].name, "$.GAMES");
    EXPECT_TRUE(c.entries[1].directory);
    EXPECT_TRUE(c.entries[1].locked);
    EXPECT_EQ(c.entries[2].name, "$.GAMES.Elite") << "a directory's files follow it";
    EXPECT_EQ(c.entries[2].length, 0x5000u);
    EXPECT_EQ(c.entries[3].name, "$.Zap");
    EXPECT_EQ(c.entries[3].load, 0xFFFF0E00u);
    EXPECT_EQ(c.entries[3].startSector, 13u);
}

TEST(DiscCatalogue, AdfsLDiscsAreReadByLogicalSector) {
    // In an .adl file logical sectors past the first track are not where a plain file has them.
    std::vector<std::uint8_t> logical = BlankAdfsDisc(0xA00);
    // DEEP sits at logical sector 1300, past side 0's 1280 sectors, so in an .adl it lies on side
    // 1.
    PutAdfsDirectory(logical, 2, "$", 2, {{"DEEP", "DLR", 0, 0, 0x500, 1300}});
    PutAdfsDirectory(logical, 1300, "DEEP", 2, {{"FILE", "WR", 0, 0, 10, 1400}});
    std::vector<std::uint8_t> adl(655360);
    // Logical sector l is side l/1280, track (l/16)%80, sector l%16, stored at
    // ((track*2+side)*16+sector)*256. Sector 1300 is side 1, track 1, sector 4, which is file
    // sector 52, not 1300.
    for (std::size_t l = 0; l < 0xA00; ++l) {
        const std::size_t side = l / 1280, track = (l / 16) % 80, sector = l % 16;
        std::memcpy(adl.data() + ((track * 2 + side) * 16 + sector) * kSector, logical.data() + l * kSector, kSector);
    }
    const Result<DiscCatalogue> catalogue = ReadDiscCatalogue(ImageOf(adl, "l.adl"));
    ASSERT_TRUE(catalogue) << catalogue.reason();
    ASSERT_EQ(catalogue.value().entries.size(), 2u);
    EXPECT_EQ(catalogue.value().entries[1].name, "$.DEEP.FILE");
}

// A catalogue that must be refused: its bytes, a file name whose extension picks the kind, and a
// fragment of the expected reason.
struct BrokenCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* file;
    const char* reason;
};

std::vector<BrokenCase> BrokenCases() {
    std::vector<std::uint8_t> pastEnd(204800, 0);
    // The disc has 400 sectors. BIG starts at sector 300 and is &30000 bytes (768 sectors) long,
    // so it ends at sector 1068.
    PutDfsCatalogue(pastEnd, 0, "X", 400, {{"BIG", '$', false, 0, 0, 0x30000, 300}});
    std::vector<std::uint8_t> badName(204800, 0);
    PutDfsCatalogue(badName, 0, "X", 800, {{"A", '$', false, 0, 0, 1, 2}});
    // Byte 8 is the first character of the only file's name; &01 replaces 'A'.
    badName[8] = 0x01;
    std::vector<std::uint8_t> badMap = AdfsWithTree();
    // Flips one bit of the first map sector so its checksum no longer agrees.
    badMap[0x10] ^= 1;
    std::vector<std::uint8_t> badDirectory = AdfsWithTree();
    // Spoils the closing "Hugo" of GAMES, the directory at sector 8.
    badDirectory[8 * kSector + 0x4FB] = 'X';
    std::vector<std::uint8_t> loop = AdfsWithTree();
    // GAMES now lists a directory at its own sector, so following entries blindly would never end;
    // the reader has to notice the repeat visit.
    PutAdfsDirectory(loop, 8, "GAMES", 2, {{"Again", "D", 0, 0, 0x500, 8}});
    std::vector<std::uint8_t> outside = AdfsWithTree();
    // &FFFFFF is the largest start sector the three-byte field can hold.
    PutAdfsDirectory(outside, 8, "GAMES", 2, {{"Far", "D", 0, 0, 0x500, 0xFFFFFF}});
    std::vector<std::uint8_t> sequence = AdfsWithTree();
    // The root's closing sequence number becomes 8 while its opening one is 9.
    sequence[2 * kSector + 0x4FA] = 8;
    return {
        {"file past the disc's end", pastEnd, "p.ssd", "$.BIG lies outside the disc's 400 sectors"},
        {"file without a name", badName, "n.ssd", "no proper name"},
        {"map checksum", badMap, "m.adm", "free-space map is broken"},
        {"directory without its closing Hugo", badDirectory, "d.adm", "directory $.GAMES at sector &8 is broken"},
        {"directory inside itself", loop, "l.adm", "appears twice"},
        {"directory past the disc", outside, "o.adm", "lies past the end of the disc"},
        {"sequence numbers differ", sequence, "s.adm", "sequence numbers differ"},
    };
}

TEST(DiscCatalogue, BrokenCataloguesAreRefusedWithTheReason) {
    // Only a fragment of each reason is matched, and SCOPED_TRACE names the case in any failure.
    for (const BrokenCase& c : BrokenCases()) {
        SCOPED_TRACE(c.name);
        const Result<DiscCatalogue> catalogue = ReadDiscCatalogue(ImageOf(c.bytes, c.file));
        ASSERT_FALSE(catalogue);
        EXPECT_NE(catalogue.reason().find(c.reason), std::string::npos) << catalogue.reason();
    }
}

TEST(DiscCatalogue, BlankDiscsHaveEmptyCatalogues) {
    for (const DiscFormat format : {DiscFormat::kSsd, DiscFormat::kDsd, DiscFormat::kAdfsS, DiscFormat::kAdfsM, DiscFormat::kAdfsL}) {
        Result<std::vector<std::uint8_t>> bytes = BlankDiscBytes(format);
        ASSERT_TRUE(bytes);
        // Both smaller ADFS kinds are named .adm here.
        const char* name = format == DiscFormat::kSsd ? "b.ssd" : format == DiscFormat::kDsd ? "b.dsd" : format == DiscFormat::kAdfsL ? "b.adl" : "b.adm";
        const Result<DiscCatalogue> catalogue = ReadDiscCatalogue(ImageOf(bytes.value(), name));
        ASSERT_TRUE(catalogue) << name << ": " << catalogue.reason();
        EXPECT_TRUE(catalogue.value().entries.empty());
    }
}

// RunMkdisc's exit codes checked here: 0 when the disc is made, 1 when the file already exists, 2
// for a name that gives no kind.
TEST(Mkdisc, MakesEachKindAndReplacesNothing) {
    ScratchDirectory scratch;
    const struct {
        const char* name;
        std::uintmax_t size;
        DiscFormat format;
    } cases[] = {{"a.ssd", 204800, DiscFormat::kSsd},   {"b.dsd", 409600, DiscFormat::kDsd},
                 {"c.adf", 163840, DiscFormat::kAdfsS}, {"d.adm", 327680, DiscFormat::kAdfsM},
                 {"e.adl", 655360, DiscFormat::kAdfsL}};
    // Each file must have the kind's exact size, open as that kind, and give a readable catalogue.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(RunMkdisc(c.name), 0);
        EXPECT_EQ(std::filesystem::file_size(c.name), c.size);
        const Result<DiscImage> image = DiscImage::Open(c.name);
        ASSERT_TRUE(image) << image.reason();
        EXPECT_EQ(image.value().format(), c.format);
        EXPECT_TRUE(ReadDiscCatalogue(image.value()));
    }
    WritePlainFile("keep.adl", {9, 9, 9});
    // The existing three-byte file must come through unchanged.
    EXPECT_EQ(RunMkdisc("keep.adl"), 1);
    EXPECT_EQ(ReadPlainFile("keep.adl"), (std::vector<std::uint8_t>{9, 9, 9}));
    // An unknown extension and an empty name both give 2, and no file is created.
    EXPECT_EQ(RunMkdisc("disc.img"), 2);
    EXPECT_EQ(RunMkdisc(""), 2);
    EXPECT_FALSE(std::filesystem::exists("disc.img"));
}

}  // namespace
}  // namespace kestrove::test
