// ROM loading under its three names, resets and the memory map.
#include <sys/stat.h>
#include <zlib.h>

#include <fstream>

#include "tests/support/ElectronConstants.h"
#include "tests/support/MachineRig.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;

// Creates any missing parent directories, then writes `size` copies of `value`. A size of 0 leaves
// an empty file. The stream is a temporary, so it is closed, and its bytes are on disk, before the
// statement ends and the caller loads the file.
void WritePlain(const fs::path& path, std::size_t size, std::uint8_t value) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, static_cast<char>(value));
}

// Writes `size` copies of `value` through zlib at compression level 9 (the "wb9" mode). The file
// holds the same bytes as WritePlain once decompressed, so a test can compare a slot byte with
// `value` either way.
void WriteGzip(const fs::path& path, std::size_t size, std::uint8_t value) {
    fs::create_directories(path.parent_path());
    gzFile file = gzopen(path.c_str(), "wb9");
    const std::string data(size, static_cast<char>(value));
    gzwrite(file, data.data(), static_cast<unsigned>(data.size()));
    gzclose(file);
}

class RomLoading : public ::testing::Test {
protected:
    // The byte at `address` of a slot, paged in to be read.
    std::uint8_t SlotByte(int slot, std::uint16_t address) {
        // Pages the slot into the &8000 window first, because Peek reads whatever is paged there.
        // Peek rather than ReadByte keeps the check from disturbing the machine.
        m.PageRom(slot);
        return m.Peek(address);
    }

    MachineRig t;
    // Declared after `t` because members are built in order, and this reference needs the rig's
    // machine to exist already.
    Machine& m = t.machine;
};

TEST_F(RomLoading, AcceptsThePlainNameTheGzSuffixAndTheShortExtension) {
    const struct {
        const char* file;
        bool compressed;
    } cases[] = {{"roms/adfs.rom", false}, {"roms/adfs.rom.gz", true}, {"roms/adfs.rgz", true}, {"roms/adfs.rgz", false}};
    std::uint8_t value = 0xA0;
    for (const auto& c : cases) {
        // Clearing the directory each pass leaves exactly one candidate file, so a leftover from
        // an earlier case cannot be the one found.
        fs::remove_all("roms");
        // Gives the cases the values &A1 to &A4, so a slot still holding the previous image fails
        // the byte check.
        ++value;
        if (c.compressed) WriteGzip(c.file, kRomSize, value); else WritePlain(c.file, kRomSize, value);
        EXPECT_TRUE(m.LoadRom(4, "roms/adfs.rom")) << c.file;
        EXPECT_EQ(SlotByte(4, 0x8000), value) << c.file;
        EXPECT_TRUE(m.RomPresent(4)) << c.file;
    }
}

TEST_F(RomLoading, RefusesKeyboardSlotsMissingFilesAndDirectoriesSayingWhy) {
    WritePlain("roms/x.rom", kRomSize, 1);
    fs::create_directories("roms/dir.rom");
    // Makes a named pipe. Opening one for reading can block until a writer appears, which is why
    // the pipe case matters. The test cannot run without it.
    ASSERT_EQ(mkfifo("roms/pipe.rom", 0600), 0);
    const struct {
        int slot;
        const char* name;
        const char* reason;
    } cases[] = {
        {8, "roms/x.rom", "slot 8 cannot hold a ROM"},
        {9, "roms/x.rom", "slot 9 cannot hold a ROM"},
        {16, "roms/x.rom", "slot 16 cannot hold a ROM"},
        {3, "roms/missing.rom", "No such file or directory"},
        {3, "roms/dir.rom", "Is a directory"},
        {3, "roms/pipe.rom", "not a regular file"},  // refused at once, not waited on
    };
    for (const auto& c : cases) {
        const Status loaded = m.LoadRom(c.slot, c.name);
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_EQ(loaded.reason(), c.reason) << c.name;
    }
    // None of the refused loads into slot 3 may leave it marked present.
    EXPECT_FALSE(m.RomPresent(3));
}

TEST_F(RomLoading, ShortFilesFillTheStartAndLongOnesTheirFirst16K) {
    WritePlain("roms/full.rom", kRomSize, 0x11);
    ASSERT_TRUE(m.LoadRom(6, "roms/full.rom"));
    WritePlain("roms/half.rom", kRomSize / 2, 0x22);
    EXPECT_TRUE(m.LoadRom(6, "roms/half.rom"));
    EXPECT_EQ(SlotByte(6, 0x8000), 0x22);
    EXPECT_EQ(SlotByte(6, 0x8000 + kRomSize / 2 - 1), 0x22);
    // A file shorter than 16K overwrites only as many bytes as it holds, so bytes from the earlier
    // full image remain.
    EXPECT_EQ(SlotByte(6, 0x8000 + kRomSize / 2), 0x11) << "the second half keeps its contents";

    WritePlain("roms/empty.rom", 0, 0);
    EXPECT_TRUE(m.LoadRom(6, "roms/empty.rom")) << "a file that opens counts as loaded";
    // The empty file reports success yet changes no byte.
    EXPECT_EQ(SlotByte(6, 0x8000), 0x22);

    // A 48K file is accepted for the OS slot, and the top of the OS area reads the file's bytes.
    WritePlain("roms/long.rom", 3 * kRomSize, 0x33);
    EXPECT_TRUE(m.LoadRom(kOsSlot, "roms/long.rom"));
    EXPECT_EQ(m.ReadByte(0xFFFF), 0x33);
}

TEST_F(RomLoading, BasicInSlotTenAppearsAsSlotElevenToo) {
    WritePlain("roms/basic.rom", kRomSize, 0x42);
    ASSERT_TRUE(m.LoadRom(kBasicSlot, "roms/basic.rom"));
    // Writing &0B pages slot 11, which must show the image loaded into slot 10.
    m.WriteByte(0xFE05, 0x0B);
    EXPECT_EQ(m.ReadByte(0x8000), 0x42);
}

TEST(Machine, ResetKeepsTheInterruptStateAndSuperHardResetRestoresPowerOn) {
    MachineRig t;
    Machine& m = t.machine;
    // The vector is little-endian: &34 at &FFFC and &12 at &FFFD make pc &1234 after reset.
    m.PatchRom(0xFFFC, 0x34);  // the reset vector
    m.PatchRom(0xFFFD, 0x12);
    // Zeroes every register, so any flag seen after Reset was put there by the reset itself.
    m.SetRegisters({});
    // The first status read clears the power-on bit. Seeing kIrqPowerOn again after SuperHardReset
    // therefore proves that reset restored it.
    m.ReadByte(0xFE00);
    m.WriteByte(0xFE00, 0x0C);
    m.Reset();
    EXPECT_EQ(m.Registers().pc, 0x1234);
    EXPECT_EQ(m.Registers().p, kFlagU) << "reset does not set I";
    EXPECT_EQ(m.ula().State().irqEnable, 0x0C);
    m.SuperHardReset();
    EXPECT_EQ(m.Registers().p & kFlagI, kFlagI);
    EXPECT_EQ(m.ula().State().irqEnable, 0);
    EXPECT_EQ(m.ReadByte(0xFE00), kIrqPowerOn);
}

TEST(Machine, PeekShowsMemoryAndLatchedRegistersWithoutSideEffects) {
    MachineRig t;
    Machine& m = t.machine;
    m.Poke(0x1234, 0x56);
    // &9000 is ROM, so this poke must leave the byte as it was.
    m.Poke(0x9000, 0x77);  // ROM space: nothing changes
    // The source is enabled first, because a disabled source is not latched when raised.
    m.WriteByte(0xFE00, kIrqEndOfFrame);
    m.ula().RaiseInterrupt(kIrqEndOfFrame);
    m.WriteByte(0xFE08, 0x5A);
    const std::uint8_t status = m.ula().State().irqStatus;
    EXPECT_EQ(m.Peek(0x1234), 0x56);
    EXPECT_EQ(m.Peek(0x9000), m.ReadByte(0x9000));
    EXPECT_NE(m.Peek(0x9000), 0x77);
    EXPECT_EQ(m.Peek(0xFE00), status);
    EXPECT_EQ(m.ula().State().irqStatus, status) << "a peek clears nothing";
    EXPECT_EQ(m.Peek(0xFE08), 0x5A) << "the last value written";
    EXPECT_EQ(m.Peek(0xFC72), 0xFF);
}

}  // namespace
}  // namespace kestrove::test
