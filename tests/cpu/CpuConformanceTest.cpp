// The two standard NMOS 6502 test programs, run on the core with the whole address space made of
// RAM.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "cpu/FlatMemory.h"

namespace kestrove {
namespace {

std::filesystem::path SharedDir() { return KESTROVE_SHARED_DIR; }

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::span<std::uint8_t, 0x10000> Flat(std::vector<std::uint8_t>& memory) {
    memory.resize(0x10000);
    return std::span<std::uint8_t, 0x10000>(memory.data(), 0x10000);
}

void JumpTo(FlatMemoryCpu& cpu, std::uint16_t address) {
    CpuRegisters r = cpu.Registers();
    r.pc = address;
    cpu.SetRegisters(r);
}

TEST(CpuConformance, DormannFunctionalTestReachesItsSuccessLoop) {
    const auto image = SharedDir() / "cpu-tests" / "6502_functional_test.bin";
    if (!std::filesystem::exists(image)) GTEST_SKIP() << "needs " << image;
    std::vector<std::uint8_t> memory = ReadFile(image);
    ASSERT_EQ(memory.size(), 0x10000u);
    FlatMemoryCpu m(Flat(memory), TimingModel::kCycle);
    JumpTo(m, 0x0400);

    // Every failure, and the success, is a JMP to itself.
    std::uint16_t previous = 0;
    for (long steps = 0; steps < 200'000'000 && m.Registers().pc != previous; ++steps) {
        previous = m.Registers().pc;
        m.Step();
    }
    EXPECT_EQ(m.Registers().pc, 0x3469) << std::hex << "trapped at &" << m.Registers().pc;
}

TEST(CpuConformance, ClarkDecimalTestEndsWithoutError) {
#ifndef KESTROVE_DECIMAL_TEST_BIN
    GTEST_SKIP() << "needs ca65/ld65 and " << SharedDir() / "cpu-tests";
#else
    std::vector<std::uint8_t> memory;
    FlatMemoryCpu m(Flat(memory), TimingModel::kCycle);
    const std::vector<std::uint8_t> program = ReadFile(KESTROVE_DECIMAL_TEST_BIN);
    ASSERT_FALSE(program.empty());
    std::copy(program.begin(), program.end(), memory.begin() + 0x0200);
    JumpTo(m, 0x0200);

    // The program ends on a 65C02 STP, &DB, which is DCP abs,Y on an NMOS 6502: the run stops
    // when it reaches it.
    for (long steps = 0; steps < 100'000'000 && memory[m.Registers().pc] != 0xDB; ++steps) m.Step();
    constexpr int kError = 0x0B;
    ASSERT_EQ(memory[m.Registers().pc], 0xDB) << "never reached the end";
    EXPECT_EQ(memory[kError], 0) << "decimal arithmetic differs from an NMOS 6502";
#endif
}

}  // namespace
}  // namespace kestrove
