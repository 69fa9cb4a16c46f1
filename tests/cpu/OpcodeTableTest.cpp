// The opcode table against the core: the instruction timing charges every opcode the cycles of
// the pattern the table names for it, and the table's lengths are how far pc moves.
#include <gtest/gtest.h>

#include <vector>

#include "cpu/FlatMemory.h"
#include "cpu/Opcodes.h"

namespace kestrove {
namespace {

bool MovesPcByItsLength(const OpcodeInfo& info) {
    // Jumps, calls, returns, branches and the locking opcodes go elsewhere (or nowhere).
    for (const char* name : {"JMP", "JSR", "RTS", "RTI", "BRK", "JAM"})
        if (std::string_view(info.mnemonic) == name) return false;
    return info.mode != AddressingMode::kRelative;
}

TEST(OpcodeTable, NamesThePatternTheInstructionTimingChargesAndTheLengthPcMoves) {
    for (int opcode = 0; opcode < 256; ++opcode) {
        std::vector<std::uint8_t> memory(0x10000);
        constexpr std::uint16_t kAt = 0x0200;
        memory[kAt] = static_cast<std::uint8_t>(opcode);
        memory[kAt + 1] = 0x10;  // operands that point into RAM
        memory[kAt + 2] = 0x03;
        FlatMemoryCpu cpu(std::span<std::uint8_t, 0x10000>(memory.data(), memory.size()), TimingModel::kInstruction);
        cpu.SetRegisters({kAt, 0, 0, 0, 0xFF, kFlagU | kFlagI});

        const OpcodeInfo& info = DescribeOpcode(static_cast<std::uint8_t>(opcode));
        EXPECT_EQ(cpu.Step(), kPatternShapes[info.pattern].cycles) << info.mnemonic << " (opcode " << opcode << ")";
        if (MovesPcByItsLength(info)) {
            EXPECT_EQ(cpu.Registers().pc, kAt + info.length) << info.mnemonic << " (opcode " << opcode << ")";
        }
    }
}

}  // namespace
}  // namespace kestrove
