// What each of the NMOS 6502's 256 opcodes is: its mnemonic, addressing mode, length and bus
// cycle pattern. The disassembler reads it; the processor's tests check the core against it.
#pragma once

#include <cstdint>

#include "cpu/BusCycles.h"

namespace kestrove {

enum class AddressingMode : std::uint8_t {
    kImplied,           // NOP
    kAccumulator,       // ASL A
    kImmediate,         // LDA #&41
    kZeroPage,          // LDA &70
    kZeroPageX,         // LDA &70,X
    kZeroPageY,         // LDX &70,Y
    kAbsolute,          // LDA &1234
    kAbsoluteX,         // LDA &1234,X
    kAbsoluteY,         // LDA &1234,Y
    kIndirect,          // JMP (&0200)
    kIndexedIndirect,   // LDA (&70,X)
    kIndirectIndexed,   // LDA (&70),Y
    kRelative,          // BNE &D8F0
};

struct OpcodeInfo {
    const char* mnemonic;
    AddressingMode mode;
    std::uint8_t length;  // bytes, opcode included
    PatternId pattern;    // its bus cycles, as the instruction timing charges them
};

// What an opcode is. The twelve opcodes that lock the NMOS 6502 up are JAM.
const OpcodeInfo& DescribeOpcode(std::uint8_t opcode);

}  // namespace kestrove
