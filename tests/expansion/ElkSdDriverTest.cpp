// The ElkSD interfaces on the machine: the processor's writes reach only the RAM of their banks
// (the ElkSD-Plus 1's ROM and RAM in one bank, the ElkSD128's lock); and, booted on the real
// ROMs, a small driver of our own in 6502 (ElkSdDriver.s), called from BASIC, initialises the
// card through the ElkSD128's SPI controller as MMFS does, reads a block into RAM and writes one
// from RAM, on a standard- and a high-capacity card: the block read is the file's, and the one
// written reaches the file.
#include <fstream>
#include <iterator>

#include "expansion/ElkSd128.h"
#include "expansion/ElkSdPlus1.h"
#include "tests/expansion/SdTestSupport.h"
#include "tests/support/MachineRig.h"

namespace kestrove::test {
namespace {

TEST(ElkSdOnTheMachine, WritesReachOnlyTheRamInABank) {
    ElkSdPlus1 cartridge(1, SdBytes(kSidewaysBankSize, 0xC5));
    ElkSd128 board;
    MachineRig rig;  // no ROMs needed: the banks are the devices'
    rig.machine.expansion().Plug(board);      // banks 0-7
    rig.machine.expansion().Plug(cartridge);  // then slot 1's banks, 2 and 3
    const struct {
        int bank;
        std::uint8_t lock;
        std::uint16_t address;
        bool writable;
    } cases[] = {
        {2, 0x00, 0x8000, false}, {2, 0x00, 0xB5FF, false}, {2, 0x00, 0xB600, true}, {3, 0x00, 0x8000, true},
        {5, 0x40, 0x8000, true},  {6, 0x00, 0xB5FF, true},  {6, 0x40, 0xB5FF, false}, {6, 0x40, 0xB600, true},
        {7, 0x00, 0x9000, false}, {7, 0x80, 0x9000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "bank " << c.bank << ", lock " << int(c.lock) << ", &" << std::hex << c.address);
        // The lock changes while its bank is paged in.
        rig.machine.PageRom(c.bank);
        rig.machine.WriteByte(ElkSd128::kLock, c.lock);
        const std::uint8_t before = rig.machine.ReadByte(c.address);
        rig.machine.WriteByte(c.address, static_cast<std::uint8_t>(~before));
        EXPECT_EQ(rig.machine.ReadByte(c.address), c.writable ? static_cast<std::uint8_t>(~before) : before);
    }
    rig.machine.PageRom(2);
    EXPECT_EQ(rig.machine.ReadByte(0x8000), 0xC5) << "the cartridge's ROM";
}

#ifdef KESTROVE_ELKSD_DRIVER_BIN

constexpr std::uint16_t kDriverAddress = 0x1100;
constexpr std::uint16_t kReadBlockNumber = 0x70;
constexpr std::uint16_t kWriteBlockNumber = 0x74;
constexpr std::uint16_t kReadBuffer = 0x2000;
constexpr std::uint16_t kWriteBuffer = 0x2200;
constexpr std::uint16_t kResult = 0x2400;
constexpr std::uint8_t kNotDone = 0xEE;

SdBytes ReadImage(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PokeLe32(Machine& machine, std::uint16_t address, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) machine.Poke(static_cast<std::uint16_t>(address + i), static_cast<std::uint8_t>(value >> (8 * i)));
}

TEST(ElkSdDriver, InitialisesReadsAndWritesThroughTheController) {
    KESTROVE_REQUIRE_ROMS();
    const struct {
        const char* what;
        std::uint64_t size;
        std::uint32_t readBlock, writeBlock;
        std::uint8_t ocr0;
    } cases[] = {{"SDSC", kMmbBytes, 100, 300, 0x80}, {"SDHC", std::uint64_t{3} << 30, 4000000, 5000000, 0xC0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ElkSd128 elksd;  // outlives the machine it is plugged into
        MachineRig rig;
        ASSERT_TRUE(rig.Boot());
        const SdBytes block = MakeSdCard("card.mmb", c.size, c.readBlock, 9);
        elksd.card().Insert(OpenSdCard("card.mmb"));
        rig.machine.expansion().Plug(elksd);
        rig.machine.SuperHardReset();
        rig.RunFrames(100);

        const SdBytes driver = ReadImage(KESTROVE_ELKSD_DRIVER_BIN);
        ASSERT_FALSE(driver.empty());
        for (std::size_t i = 0; i < driver.size(); ++i) rig.machine.Poke(static_cast<std::uint16_t>(kDriverAddress + i), driver[i]);
        PokeLe32(rig.machine, kReadBlockNumber, c.readBlock);
        PokeLe32(rig.machine, kWriteBlockNumber, c.writeBlock);
        SdBytes written(kSdBlockBytes);
        for (std::size_t i = 0; i < written.size(); ++i) {
            written[i] = static_cast<std::uint8_t>(i * 13 + 5);
            rig.machine.Poke(static_cast<std::uint16_t>(kWriteBuffer + i), written[i]);
        }
        rig.machine.Poke(kResult, kNotDone);
        rig.RunFrames(rig.TypeText("CALL &1100\n"));
        for (int frames = 0; frames < 500 && rig.machine.Ram()[kResult] == kNotDone; frames += 10) rig.RunFrames(10);

        const auto ram = rig.machine.Ram();
        const auto at = [&](int offset) { return static_cast<int>(ram[kResult + offset]); };
        ASSERT_EQ(at(0), 0) << "the step that failed; R1s: CMD0 " << at(1) << ", CMD8 " << at(2) << ", CMD16 " << at(12)
                            << ", CMD17 " << at(13) << ", CMD24 " << at(14) << "; data response " << at(15);
        EXPECT_EQ(at(1), 0x01);
        EXPECT_EQ(at(2), 0x01);
        EXPECT_EQ(at(6), 0xAA) << "CMD8's check pattern";
        EXPECT_EQ(at(7), SdCard::kInitPolls + 1) << "ACMD41s until ready";
        EXPECT_EQ(at(8), c.ocr0) << "the OCR's first byte: powered up, and the capacity";
        EXPECT_EQ(at(15) & 0x1F, SdCard::kDataAccepted);
        EXPECT_EQ(at(18), SdCard::kWriteBusyBytes);
        EXPECT_EQ(SdBytes(ram.begin() + kReadBuffer, ram.begin() + kReadBuffer + kSdBlockBytes), block) << "the block read";
        EXPECT_EQ(at(16) << 8 | at(17), SdCrc16(block));
        EXPECT_EQ(ReadFileAt("card.mmb", std::uint64_t{c.writeBlock} * kSdBlockBytes, kSdBlockBytes), written)
            << "the block written, in the file";
    }
}

#endif  // KESTROVE_ELKSD_DRIVER_BIN

}  // namespace
}  // namespace kestrove::test
