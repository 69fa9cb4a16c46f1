// SD card image files: a raw MMB and cards whose FAT file system holds BEEB.MMB found where MMFS
// finds them, hostile files refused with the reason, blocks written in place, read-only files,
// one writer at a time, and the blank MMB maker (also through mkdisc).
#include "media/SdCardImage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "media/DiscCatalogue.h"
#include "media/DiscImage.h"
#include "tests/media/FatCardBuilder.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

TEST(SdCardImage, FindsTheMmbWhereMmfsLooks) {
    ScratchDirectory scratch;
    const struct {
        const char* name;
        FatCardSpec spec;
        SdCardLayout layout;
    } cases[] = {
        {"FAT12 without a partition table", {SdCardLayout::kFat12, false, 1}, SdCardLayout::kFat12},
        {"FAT16 in a partition", {SdCardLayout::kFat16, true, 4}, SdCardLayout::kFat16},
        {"FAT16, clusters of 32 KB", {SdCardLayout::kFat16, false, 64, 0, kMmbBytes}, SdCardLayout::kFat16},
        {"FAT32 in a partition", {SdCardLayout::kFat32, true, 8}, SdCardLayout::kFat32},
        {"FAT32, a whole MMB", {SdCardLayout::kFat32, false, 1, 210000, kMmbBytes}, SdCardLayout::kFat32},
    };
    // SCOPED_TRACE tags each failure with the case name, because all cases share one file name and
    // one loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FatCard card = BuildFatCard(c.spec);
        ASSERT_TRUE(WriteFatCard("card.img", card));
        Result<SdCardImage> image = SdCardImage::Open("card.img");
        ASSERT_TRUE(image) << image.reason();
        EXPECT_EQ(image->layout(), c.layout);
        EXPECT_EQ(image->mmbOffset(), card.mmbOffset);
        EXPECT_EQ(image->mmbSize(), c.spec.mmbBytes);
        EXPECT_EQ(image->size(), card.size);
        std::vector<std::uint8_t> table(kMmbTableBytes);
        // Reading the table through the image at mmbOffset shows that the offset points at a real
        // blank disc table, not merely that it equals the builder's number.
        ASSERT_TRUE(image->Read(image->mmbOffset(), table));
        EXPECT_EQ(table, BlankMmbTable());
    }

    // A raw MMB has no FAT: the table sits at byte 0 and the MMB is the whole file.
    ASSERT_TRUE(WriteRawCard("raw.mmb", kMmbBytes));
    Result<SdCardImage> raw = SdCardImage::Open("raw.mmb");
    ASSERT_TRUE(raw) << raw.reason();
    EXPECT_EQ(raw->layout(), SdCardLayout::kRawMmb);
    EXPECT_EQ(raw->mmbOffset(), 0u);
    EXPECT_EQ(raw->mmbSize(), kMmbBytes);
}

// The boundary lies exactly at 2 GiB (2 × 2^30 bytes). A card of that size is standard capacity;
// one 512-byte block more makes it high capacity, as does 32 GiB.
TEST(SdCardImage, CardsOver2GbAreHighCapacity) {
    ScratchDirectory scratch;
    const struct {
        std::uint64_t size;
        bool highCapacity;
    } cases[] = {{kMmbBytes, false}, {2 * kGiB, false}, {2 * kGiB + kSdBlockBytes, true}, {32 * kGiB, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_TRUE(WriteRawCard("card.mmb", c.size));
        Result<SdCardImage> image = SdCardImage::Open("card.mmb");
        ASSERT_TRUE(image) << image.reason();
        EXPECT_EQ(image->highCapacity(), c.highCapacity);
    }
}

// Files that are no card MMFS could use, each refused with its reason.
TEST(SdCardImage, RefusesWhatIsNoCardImageWithTheReason) {
    ScratchDirectory scratch;
    const FatCardSpec fat16{SdCardLayout::kFat16, true, 4};
    const FatCard card = BuildFatCard(fat16);
    // fatCard wraps a damage step so that each case first rewrites the intact FAT16 card and then
    // spoils it. The card is captured by reference and outlives every case. The std::function is
    // copied, because the temporary passed in is gone by the time the case runs.
    const auto fatCard = [&](const std::function<void()>& damage) {
        return [&card, damage] {
            ASSERT_TRUE(WriteFatCard("card.img", card));
            damage();
        };
    };
    // patch captures the offset and bytes by value, since the returned lambda runs long after the
    // call.
    const auto patch = [](std::uint64_t offset, std::vector<std::uint8_t> bytes) {
        return [offset, bytes] { ASSERT_TRUE(PatchFile("card.img", offset, bytes)); };
    };
    const auto le32 = [](std::uint32_t v) {
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                         static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    };
    const std::uint64_t mmbEntry = card.mmbEntryOffset;
    // FAT16 entries are 2 bytes each, so this is the entry for the cluster after BEEB.MMB's first.
    // Setting it to &1000 breaks the file's chain of consecutive clusters.
    const std::uint64_t mmbFatEntry = card.fatOffset + 2 * (card.mmbCluster + 1);
    const struct {
        const char* name;
        std::function<void()> make;
        const char* reason;
    } cases[] = {
        {"empty", [] { WritePlainFile("card.img", {}); }, "too small to be a card image"},
        {"not whole blocks", [] { WritePlainFile("card.img", std::vector<std::uint8_t>(9000, 0)); }, "not a whole number of 512-byte blocks"},
        {"a ROM image", [] { WritePlainFile("card.img", std::vector<std::uint8_t>(16384, 0x3C)); },
         "not a card image: block 0 has no FAT signature (&55 &AA), and the file holds no MMB disc table (disc 0's status is &3C)"},
        {"an MMB too short for its table", [] { ASSERT_TRUE(WriteRawCard("card.img", 4096)); }, "too small for an MMB's disc table"},
        {"compressed", [] { WriteGzipFile("card.img", std::vector<std::uint8_t>(65536, 0)); }, "gzip-compressed"},
        {"larger than a card", [] { ASSERT_TRUE(WriteRawCard("card.img", 32 * kGiB + kSdBlockBytes)); }, "larger than a card can be"},
        {"a partition table with no first partition", fatCard(patch(0x1BE + 8, le32(0))), "first partition is empty"},
        {"a partition past the end", fatCard(patch(0x1BE + 8, le32(0x7FFFFFFF))), "past the card's end"},
        {"no boot sector in the partition", fatCard(patch(card.bootOffset, {0x00})), "no FAT boot sector (MMFS says \"Card format?\")"},
        {"1 KB sectors", fatCard(patch(card.bootOffset + 11, {0x00, 0x04})), "sectors are 1024 bytes, not 512"},
        {"three sectors a cluster", fatCard(patch(card.bootOffset + 13, {3})), "boot sector at block 2048 is damaged"},
        {"no BEEB.MMB", fatCard(patch(mmbEntry, {'B', 'E', 'E', 'B', ' ', ' ', ' ', ' ', 'S', 'S', 'D'})),
         "no BEEB.MMB in the root directory (MMFS says \"Image not found!\")"},
        {"BEEB.MMB in pieces", fatCard(patch(mmbFatEntry, {0x00, 0x10})), "BEEB.MMB is in pieces"},
        {"BEEB.MMB past the end", fatCard(patch(mmbEntry + 28, le32(0x7FFFFFFF))), "BEEB.MMB runs past the card's end"},
        {"BEEB.MMB too small", fatCard(patch(mmbEntry + 28, le32(100))), "BEEB.MMB is 100 bytes, too small for an MMB"},
        {"BEEB.MMB outside the volume", fatCard(patch(mmbEntry + 26, {0xFF, 0xFF})), "outside the file system"},
        {"BEEB.MMB holding no disc table", fatCard(patch(card.mmbOffset + 16 + 15, {0x12})),
         "BEEB.MMB holds no MMB disc table (disc 0's status is &12)"},
        {"a directory", [] { fs::create_directory("card.img"); }, "Is a directory"},
        {"a named pipe", [] { ASSERT_EQ(::mkfifo("card.img", 0600), 0); }, "not a regular file"},
        {"missing", [] {}, "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all is used, not remove, because earlier cases leave a directory or a FIFO at
        // this name.
        fs::remove_all("card.img");
        c.make();
        const Result<SdCardImage> image = SdCardImage::Open("card.img");
        ASSERT_FALSE(image);
        EXPECT_NE(image.reason().find(c.reason), std::string::npos) << image.reason();
    }
}

TEST(SdCardImage, WritesReachTheFileInPlaceAndNothingElse) {
    ScratchDirectory scratch;
    const FatCard card = BuildFatCard({SdCardLayout::kFat32, true, 8});
    ASSERT_TRUE(WriteFatCard("card.img", card));
    const std::vector<std::uint8_t> bootBefore = ReadFileAt("card.img", card.bootOffset, kSdBlockBytes);
    Result<SdCardImage> image = SdCardImage::Open("card.img");
    ASSERT_TRUE(image) << image.reason();
    EXPECT_FALSE(image->readOnly());

    std::vector<std::uint8_t> block(kSdBlockBytes);
    // i*3+1 gives a block whose bytes vary and are not all zero, so a write that landed elsewhere
    // or not at all would show.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 3 + 1);
    const std::uint64_t at = card.mmbOffset + kMmbTableBytes + 5 * kSdBlockBytes;
    ASSERT_TRUE(image.value().Write(at, block));
    // The file is read while the image is still open, so the data must already be in the file, not
    // held in a buffer.
    EXPECT_EQ(ReadFileAt("card.img", at, kSdBlockBytes), block) << "in the file at once";
    EXPECT_EQ(ReadFileAt("card.img", card.bootOffset, kSdBlockBytes), bootBefore);
    EXPECT_EQ(fs::file_size("card.img"), card.size);
    std::vector<std::uint8_t> back(kSdBlockBytes);
    ASSERT_TRUE(image->Read(at, back));
    EXPECT_EQ(back, block);

    const Status past = image.value().Write(card.size - 256, block);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.reason(), "past the card's end");
    EXPECT_FALSE(image->Read(card.size, std::span(back).first(1)));
    EXPECT_EQ(fs::file_size("card.img"), card.size);
}

TEST(SdCardImage, AFileNobodyMayWriteIsALockedCard) {
    ScratchDirectory scratch;
    ASSERT_TRUE(WriteRawCard("locked.mmb", kMmbBytes));
    // With every write bit cleared, Open is still expected to succeed, but read-only.
    fs::permissions("locked.mmb", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Result<SdCardImage> image = SdCardImage::Open("locked.mmb");
    ASSERT_TRUE(image) << image.reason();
    EXPECT_TRUE(image->readOnly());
    const Status written = image.value().Write(kMmbTableBytes, std::vector<std::uint8_t>(kSdBlockBytes, 0x77));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.reason(), "the card is write-protected (its file is read-only)");
    // The first byte after the table stays 0, so the refused write left nothing behind.
    EXPECT_EQ(ReadFileAt("locked.mmb", kMmbTableBytes, 1), std::vector<std::uint8_t>{0});
    // A locked card may be read beside another program.
    EXPECT_TRUE(SdCardImage::Open("locked.mmb"));
}

TEST(SdCardImage, OneWriterAtATime) {
    ScratchDirectory scratch;
    ASSERT_TRUE(WriteRawCard("card.mmb", kMmbBytes));
    std::optional<Result<SdCardImage>> first(SdCardImage::Open("card.mmb"));
    ASSERT_TRUE(*first);
    const Result<SdCardImage> second = SdCardImage::Open("card.mmb");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.reason(), "in use: another program, or another card, has it open for writing");
    // Moved, the card keeps its file and its lock; gone, it lets go of both.
    SdCardImage moved = std::move(first->value());
    // The lock travelled with the move, so a second writer is still turned away.
    EXPECT_FALSE(SdCardImage::Open("card.mmb"));
    EXPECT_TRUE(moved.IsOpen());
    first.reset();
    moved = SdCardImage();
    EXPECT_TRUE(SdCardImage::Open("card.mmb"));
}

TEST(SdCardImage, TheSerialNumberIsTheFilesWhateverItsName) {
    ScratchDirectory scratch;
    ASSERT_TRUE(WriteRawCard("card.mmb", kMmbBytes));
    ASSERT_TRUE(WriteRawCard("other.mmb", kMmbBytes));
    fs::create_directory("sub");
    // Each Result here is a temporary gone at the end of its statement, so the one-writer lock
    // never blocks the next Open. The serial must follow the file, whether reached through "..",
    // an absolute path or a plain name.
    const std::uint32_t serial = SdCardImage::Open("card.mmb")->serial();
    EXPECT_EQ(SdCardImage::Open("sub/../card.mmb")->serial(), serial);
    EXPECT_EQ(SdCardImage::Open((fs::current_path() / "card.mmb").string())->serial(), serial);
    EXPECT_NE(SdCardImage::Open("other.mmb")->serial(), serial);
}

TEST(SdCardImage, BlankMmbHoldsEmptyDiscsAndReplacesNothing) {
    ScratchDirectory scratch;
    ASSERT_TRUE(MakeBlankMmb("blank.mmb"));
    EXPECT_EQ(fs::file_size("blank.mmb"), kMmbBytes);
    Result<SdCardImage> image = SdCardImage::Open("blank.mmb");
    ASSERT_TRUE(image) << image.reason();
    EXPECT_EQ(image->layout(), SdCardLayout::kRawMmb);
    const std::vector<std::uint8_t> table = ReadFileAt("blank.mmb", 0, kMmbTableBytes);
    EXPECT_EQ(std::vector<std::uint8_t>(table.begin(), table.begin() + 8), (std::vector<std::uint8_t>{0, 1, 2, 3, 0, 0, 0, 0}))
        << "discs 0-3 in drives 0-3";
    // A spread of slots is checked. Each must be marked unlocked and, read as an SSD image, hold a
    // valid empty catalogue.
    for (const int disc : {0, 1, 255, 510}) {
        SCOPED_TRACE(disc);
        EXPECT_EQ(table[kMmbEntryBytes * static_cast<std::size_t>(disc + 1) + kMmbStatusOffset], kMmbUnlocked);
        Result<DiscImage> slot = DiscImage::FromBytes(
            ReadFileAt("blank.mmb", kMmbTableBytes + static_cast<std::uint64_t>(disc) * kMmbDiscBytes, kMmbDiscBytes), "slot.ssd");
        ASSERT_TRUE(slot) << slot.reason();
        const Result<DiscCatalogue> catalogue = ReadDiscCatalogue(slot.value());
        ASSERT_TRUE(catalogue) << catalogue.reason();
        EXPECT_TRUE(catalogue->entries.empty());
    }

    // MakeBlankMmb refuses an existing file, even one it made itself.
    const Status again = MakeBlankMmb("blank.mmb");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.reason(), "the file exists already; a blank MMB never replaces one");
    // mkdisc is expected to exit 0 having made a card that Open accepts, and to exit 1 on an
    // existing file while leaving its bytes untouched.
    EXPECT_EQ(RunMkdisc("tool.mmb"), 0);
    EXPECT_TRUE(SdCardImage::Open("tool.mmb"));
    WritePlainFile("keep.mmb", {1, 2, 3});
    EXPECT_EQ(RunMkdisc("keep.mmb"), 1);
    EXPECT_EQ(ReadPlainFile("keep.mmb"), (std::vector<std::uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace kestrove::test
