// ROM loading under its three names, resets and the memory map.
#include <sys/stat.h>
#include <zlib.h>

#include <fstream>

#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;

void WritePlain(const fs::path& path, std::size_t size, std::uint8_t value) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, static_cast<char>(value));
}

void WriteGzip(const fs::path& path, std::size_t size, std::uint8_t value) {
    fs::create_directories(path.parent_path());
    gzFile file = gzopen(path.c_str(), "wb9");
    const std::string data(size, static_cast<char>(value));
    gzwrite(file, data.data(), static_cast<unsigned>(data.size()));
    gzclose(file);
}

class RomLoading : public ::testing::Test {
protected:
    TestEmulator t;
    Machine& m = t.emu.machine;
};

TEST_F(RomLoading, AcceptsThePlainNameTheGzSuffixAndTheShortExtension) {
    const struct {
        const char* file;
        bool compressed;
    } cases[] = {{"roms/adfs.rom", false}, {"roms/adfs.rom.gz", true}, {"roms/adfs.rgz", true}, {"roms/adfs.rgz", false}};
    for (const auto& c : cases) {
        fs::remove_all("roms");
        if (c.compressed) WriteGzip(c.file, kRomSize, 0xA5); else WritePlain(c.file, kRomSize, 0xA5);
        m.romPresent[4] = 0;
        m.romSlots[4][0] = 0;
        EXPECT_FALSE(m.LoadRom(4, "roms/adfs.rom")) << c.file;
        EXPECT_EQ(m.romSlots[4][0], 0xA5) << c.file;
        EXPECT_EQ(m.romPresent[4], 1) << c.file;
    }
}

TEST_F(RomLoading, RefusesKeyboardSlotsMissingFilesAndDirectories) {
    WritePlain("roms/x.rom", kRomSize, 1);
    EXPECT_TRUE(m.LoadRom(8, "roms/x.rom"));
    EXPECT_TRUE(m.LoadRom(9, "roms/x.rom"));
    EXPECT_TRUE(m.LoadRom(16, "roms/x.rom"));
    EXPECT_TRUE(m.LoadRom(3, "roms/missing.rom"));
    fs::create_directories("roms/dir.rom");
    EXPECT_TRUE(m.LoadRom(3, "roms/dir.rom"));
    ASSERT_EQ(mkfifo("roms/pipe.rom", 0600), 0);
    EXPECT_TRUE(m.LoadRom(3, "roms/pipe.rom")) << "a named pipe is refused at once, not waited on";
    EXPECT_EQ(m.romPresent[3], 0);
}

TEST_F(RomLoading, ShortFilesFillTheStartAndLongOnesTheirFirst16K) {
    std::uint8_t* slot = m.romSlots[6];
    std::fill(slot, slot + kRomSize, 0x11);
    WritePlain("roms/half.rom", kRomSize / 2, 0x22);
    EXPECT_FALSE(m.LoadRom(6, "roms/half.rom"));
    EXPECT_EQ(slot[0], 0x22);
    EXPECT_EQ(slot[kRomSize / 2 - 1], 0x22);
    EXPECT_EQ(slot[kRomSize / 2], 0x11) << "the second half keeps its contents";

    WritePlain("roms/empty.rom", 0, 0);
    EXPECT_FALSE(m.LoadRom(6, "roms/empty.rom")) << "a file that opens counts as loaded";
    EXPECT_EQ(slot[0], 0x22);

    WritePlain("roms/long.rom", 3 * kRomSize, 0x33);
    EXPECT_FALSE(m.LoadRom(kOsSlot, "roms/long.rom"));
    EXPECT_EQ(m.ReadByte(0xFFFF), 0x33);
}

TEST_F(RomLoading, BasicInSlotTenAppearsAsSlotElevenToo) {
    WritePlain("roms/basic.rom", kRomSize, 0x42);
    ASSERT_FALSE(m.LoadRom(10, "roms/basic.rom"));
    m.WriteByte(0xFE05, 0x0B);
    EXPECT_EQ(m.ReadByte(0x8000), 0x42);
}

TEST(Machine, ResetKeepsTheInterruptStateAndSuperHardResetRestoresPowerOn) {
    TestEmulator t;
    Machine& m = t.emu.machine;
    m.memoryBlock[0x8000 + 0x3FFC] = 0x34;  // reset vector in the OS area
    m.memoryBlock[0x8000 + 0x3FFD] = 0x12;
    m.p = 0;
    m.ReadByte(0xFE00);
    m.irqEnable = 0x0C;
    m.Reset();
    EXPECT_EQ(m.pc, 0x1234);
    EXPECT_EQ(m.p, kFlagU) << "reset does not set I";
    EXPECT_EQ(m.irqEnable, 0x0C);
    m.SuperHardReset();
    EXPECT_EQ(m.p & kFlagI, kFlagI);
    EXPECT_EQ(m.irqEnable, 0);
    EXPECT_EQ(m.ReadByte(0xFE00), kIrqPowerOn);
    EXPECT_EQ(m.HostPointer(0x0000) + 0x7FFF, m.HostPointer(0x7FFF)) << "RAM is one contiguous block";
}

}  // namespace
}  // namespace kestrove::test
