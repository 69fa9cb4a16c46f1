// The sideways RAM board: its banks, images loaded into them, and its snapshot.
#include "expansion/SidewaysRam.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/expansion/FakeExpansionPort.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

// The board is attached to a fake expansion port at construction. Tests then see its banks through
// the port's Bank, ReadBank and WriteBank.
struct RamRig {
    explicit RamRig(std::vector<int> banks) : ram(banks) { ram.Attach(port); }
    FakeExpansionPort port;
    SidewaysRam ram;
};

TEST(SidewaysRam, CommonBoardsGiveTheirBanks) {
    struct Case {
        int count;
        std::vector<int> banks;
    } cases[] = {{-1, {}}, {0, {}}, {1, {5}}, {2, {5, 6}}, {4, {5, 6, 7, 14}}, {9, {5, 6, 7, 14}}};
    for (const Case& c : cases) EXPECT_EQ(SidewaysRam::CommonBanks(c.count), c.banks) << c.count;
}

TEST(SidewaysRam, BanksAreWritableRamThatReadsBack) {
    RamRig rig({5, 14});
    // Only the board's banks have data and are writable; every other bank has null data and is not
    // writable.
    for (int bank = 0; bank < kSidewaysBankCount; ++bank) {
        const bool ram = bank == 5 || bank == 14;
        EXPECT_EQ(rig.port.Bank(bank).data != nullptr, ram) << bank;
        EXPECT_EQ(rig.port.Bank(bank).writable, ram) << bank;
    }
    // Freshly made RAM reads 0xFF.
    EXPECT_EQ(rig.port.ReadBank(5, 0), 0xFF) << "fresh RAM";
    // What a sideways RAM search does: invert a byte, write it back, and see it change.
    for (std::size_t at : {0x0000u, 0x0007u, 0x3FFFu}) {
        const std::uint8_t before = rig.port.ReadBank(14, at);
        // Inverting the byte guarantees a change, whatever it held before.
        rig.port.WriteBank(14, at, static_cast<std::uint8_t>(~before));
        EXPECT_EQ(rig.port.ReadBank(14, at), static_cast<std::uint8_t>(~before)) << at;
    }
    // Bank 5 still reads 0xFF at 0x3FFF after bank 14's write at that offset.
    EXPECT_EQ(rig.port.ReadBank(5, 0x3FFF), 0xFF) << "each bank is its own";
    rig.ram.Reset(ResetKind::kPowerOn, 0);
    // Offset 0 started as 0xFF and was inverted to 0x00. The power-on reset leaves that value in
    // place.
    EXPECT_EQ(rig.port.ReadBank(14, 0), 0x00) << "kept through a reset";
}

TEST(SidewaysRam, TakesOnlyBanksThatCanHoldIt) {
    RamRig rig({8, 11, 6, 6, 16, -1, 0});
    // The banks kept are in the order given. 8 and 11 are refused, the second 6 is dropped, 16 and
    // -1 are out of range, and 0 is kept.
    EXPECT_EQ(rig.ram.banks(), (std::vector<int>{6, 0})) << "not the keyboard's or BASIC's, nor twice, nor out of range";
    EXPECT_TRUE(rig.ram.Has(6));
    EXPECT_FALSE(rig.ram.Has(8));
    // A bank the board does not have gives an empty view.
    EXPECT_TRUE(rig.ram.Bank(8).empty());
}

TEST(SidewaysRam, ImagesLoadIntoABank) {
    ScratchDirectory scratch;
    RamRig rig({6, 7});
    rig.port.WriteBank(6, 0x3000, 0x12);
    const std::vector<std::uint8_t> rom8k(8192, 0xA5);
    // An 8 KB image fills offsets 0 to 0x1FFF. The rest of the bank reverts to 0xFF, wiping the
    // 0x12 written at 0x3000.
    ASSERT_TRUE(rig.ram.Load(6, rom8k));
    EXPECT_EQ(rig.port.ReadBank(6, 0x1FFF), 0xA5);
    EXPECT_EQ(rig.port.ReadBank(6, 0x3000), 0xFF) << "the rest of the bank is cleared";

    WritePlainFile("full.rom", std::vector<std::uint8_t>(kSidewaysBankSize, 0x5A));
    WriteGzipFile("packed.rom.gz", std::vector<std::uint8_t>(100, 0x3C));
    ASSERT_TRUE(rig.ram.LoadFile(7, "full.rom"));
    EXPECT_EQ(rig.port.ReadBank(7, 0x3FFF), 0x5A);
    // The gzip file loads decompressed: 100 bytes of 0x3C, with 0xFF from offset 100 on.
    ASSERT_TRUE(rig.ram.LoadFile(7, "packed.rom.gz"));
    EXPECT_EQ(rig.port.ReadBank(7, 99), 0x3C);
    EXPECT_EQ(rig.port.ReadBank(7, 100), 0xFF);
}

TEST(SidewaysRam, UnloadableImagesAreRefusedWithTheReason) {
    ScratchDirectory scratch;
    RamRig rig({6});
    // Bank 6 first holds 16 bytes of 0x77, so each refusal below can be shown to leave the bank as
    // it was.
    ASSERT_TRUE(rig.ram.Load(6, std::vector<std::uint8_t>(16, 0x77)));
    WritePlainFile("empty.rom", {});
    WritePlainFile("big.rom", std::vector<std::uint8_t>(kSidewaysBankSize + 1, 0));
    WritePlainFile("small.rom", std::vector<std::uint8_t>(16, 0));
    WritePlainFile("huge.rom", {});
    // The file is resized to 64 MB of zeros; it is refused with the decompressed-size reason.
    std::filesystem::resize_file("huge.rom", 64 << 20);
    struct Case {
        int bank;
        const char* path;
        const char* reason;
    } cases[] = {
        {6, "empty.rom", "empty.rom: the ROM image is empty"},
        {6, "big.rom", "big.rom: the ROM image is 16385 bytes, more than a 16 KB bank holds"},
        {6, "huge.rom", "huge.rom: more than 1 MB when decompressed"},
        {6, "missing.rom", "missing.rom: No such file or directory"},
        {5, "small.rom", "small.rom: there is no sideways RAM in bank 5"},
    };
    for (const Case& c : cases) {
        const Status loaded = rig.ram.LoadFile(c.bank, c.path);
        // Each reason starts with the path. A missing file gives the system's error text.
        ASSERT_FALSE(loaded) << c.path;
        EXPECT_EQ(loaded.reason(), c.reason);
        EXPECT_EQ(rig.port.ReadBank(6, 0), 0x77) << "the bank is untouched";
    }
}

TEST(SidewaysRam, SnapshotKeepsEveryBank) {
    RamRig rig({5, 14});
    rig.port.WriteBank(5, 0x0100, 0x11);
    rig.port.WriteBank(14, 0x3FFF, 0x22);
    std::vector<StateChunk> chunks;
    // All of the board's banks go into a single chunk.
    rig.ram.SaveState(chunks);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].id, kChunkSidewaysRam);

    RamRig other({5, 14});
    ASSERT_TRUE(other.ram.LoadState(chunks));
    EXPECT_EQ(other.port.ReadBank(5, 0x0100), 0x11);
    EXPECT_EQ(other.port.ReadBank(14, 0x3FFF), 0x22);
    // A byte never written on the source board comes back as 0xFF.
    EXPECT_EQ(other.port.ReadBank(14, 0), 0xFF);
    // LoadState with no chunk at all returns success and changes nothing.
    EXPECT_TRUE(other.ram.LoadState({})) << "no chunk: nothing to restore";

    // What a program reads to plug in the board a snapshot needs before loading it.
    EXPECT_EQ(SidewaysRam::BanksInState(chunks), (std::vector<int>{5, 14}));
    EXPECT_EQ(SidewaysRam::BanksInState({}), std::nullopt);
    std::vector<StateChunk> cut = chunks;
    cut[0].bytes.pop_back();
    // The chunk is one byte short.
    EXPECT_EQ(SidewaysRam::BanksInState(cut), std::nullopt) << "a damaged chunk names no banks";
    // The second byte is the bank count, and 200 is more than a board can hold.
    cut[0].bytes = {1, 200};
    EXPECT_EQ(SidewaysRam::BanksInState(cut), std::nullopt) << "more banks than a board has";
}

TEST(SidewaysRam, SnapshotOfOtherBanksOrDamagedIsRefused) {
    RamRig source({5, 14});
    std::vector<StateChunk> chunks;
    source.ram.SaveState(chunks);
    // From the cases below: byte 0 is the version, byte 1 the bank count, and byte 2 the first
    // bank number.
    const std::vector<std::uint8_t> good = chunks[0].bytes;
    auto changed = [&](std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> bytes = good;
        bytes.at(at) = value;
        return bytes;
    };
    std::vector<std::uint8_t> cut = good;
    cut.resize(good.size() - 1);
    std::vector<std::uint8_t> longer = good;
    longer.push_back(0);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"other banks", changed(2, 6), "the snapshot has sideways RAM in banks 6, 14, this machine in banks 5, 14"},
        {"fewer banks", changed(1, 1), "damaged"},
        {"more banks than it holds", changed(1, 200), "damaged"},
        {"unknown version", changed(0, 2), "damaged"},
        {"cut short", cut, "damaged"},
        {"longer", longer, "damaged"},
        {"empty", {}, "damaged"},
    };
    for (const Case& c : cases) {
        RamRig rig({5, 14});
        // A marker byte is written so that each refusal can be shown to leave bank 5 unchanged.
        rig.port.WriteBank(5, 0, 0x99);
        const Status loaded = rig.ram.LoadState(std::vector<StateChunk>{{kChunkSidewaysRam, c.bytes}});
        ASSERT_FALSE(loaded) << c.what;
        EXPECT_NE(loaded.reason().find(c.reason), std::string::npos) << c.what << ": " << loaded.reason();
        EXPECT_EQ(rig.port.ReadBank(5, 0), 0x99) << c.what;
    }
    RamRig smaller({5});
    const Status loaded = smaller.ram.LoadState(chunks);
    ASSERT_FALSE(loaded);
    // A snapshot naming more banks than the machine has is refused, and both bank lists are given
    // in the reason.
    EXPECT_EQ(loaded.reason(), "the snapshot has sideways RAM in banks 5, 14, this machine in bank 5");
}

}  // namespace
}  // namespace kestrove::test
