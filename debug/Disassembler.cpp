// The opcode table and the one-instruction disassembler.
#include "debug/Disassembler.h"

#include <cstdio>

namespace kestrove {
namespace {

using enum AddressingMode;

constexpr std::uint8_t LengthOf(AddressingMode mode) {
    switch (mode) {
    case kImplied:
    case kAccumulator:
        return 1;
    case kAbsolute:
    case kAbsoluteX:
    case kAbsoluteY:
    case kIndirect:
        return 3;
    default:
        return 2;
    }
}

struct Entry {
    const char* mnemonic;
    AddressingMode mode;
};

// Sixteen opcodes a row, &00 to &FF.
constexpr Entry kEntries[256] = {
    {"BRK", kImplied}, {"ORA", kIndexedIndirect}, {"JAM", kImplied}, {"SLO", kIndexedIndirect},
    {"NOP", kZeroPage}, {"ORA", kZeroPage}, {"ASL", kZeroPage}, {"SLO", kZeroPage},
    {"PHP", kImplied}, {"ORA", kImmediate}, {"ASL", kAccumulator}, {"ANC", kImmediate},
    {"NOP", kAbsolute}, {"ORA", kAbsolute}, {"ASL", kAbsolute}, {"SLO", kAbsolute},

    {"BPL", kRelative}, {"ORA", kIndirectIndexed}, {"JAM", kImplied}, {"SLO", kIndirectIndexed},
    {"NOP", kZeroPageX}, {"ORA", kZeroPageX}, {"ASL", kZeroPageX}, {"SLO", kZeroPageX},
    {"CLC", kImplied}, {"ORA", kAbsoluteY}, {"NOP", kImplied}, {"SLO", kAbsoluteY},
    {"NOP", kAbsoluteX}, {"ORA", kAbsoluteX}, {"ASL", kAbsoluteX}, {"SLO", kAbsoluteX},

    {"JSR", kAbsolute}, {"AND", kIndexedIndirect}, {"JAM", kImplied}, {"RLA", kIndexedIndirect},
    {"BIT", kZeroPage}, {"AND", kZeroPage}, {"ROL", kZeroPage}, {"RLA", kZeroPage},
    {"PLP", kImplied}, {"AND", kImmediate}, {"ROL", kAccumulator}, {"ANC", kImmediate},
    {"BIT", kAbsolute}, {"AND", kAbsolute}, {"ROL", kAbsolute}, {"RLA", kAbsolute},

    {"BMI", kRelative}, {"AND", kIndirectIndexed}, {"JAM", kImplied}, {"RLA", kIndirectIndexed},
    {"NOP", kZeroPageX}, {"AND", kZeroPageX}, {"ROL", kZeroPageX}, {"RLA", kZeroPageX},
    {"SEC", kImplied}, {"AND", kAbsoluteY}, {"NOP", kImplied}, {"RLA", kAbsoluteY},
    {"NOP", kAbsoluteX}, {"AND", kAbsoluteX}, {"ROL", kAbsoluteX}, {"RLA", kAbsoluteX},

    {"RTI", kImplied}, {"EOR", kIndexedIndirect}, {"JAM", kImplied}, {"SRE", kIndexedIndirect},
    {"NOP", kZeroPage}, {"EOR", kZeroPage}, {"LSR", kZeroPage}, {"SRE", kZeroPage},
    {"PHA", kImplied}, {"EOR", kImmediate}, {"LSR", kAccumulator}, {"ALR", kImmediate},
    {"JMP", kAbsolute}, {"EOR", kAbsolute}, {"LSR", kAbsolute}, {"SRE", kAbsolute},

    {"BVC", kRelative}, {"EOR", kIndirectIndexed}, {"JAM", kImplied}, {"SRE", kIndirectIndexed},
    {"NOP", kZeroPageX}, {"EOR", kZeroPageX}, {"LSR", kZeroPageX}, {"SRE", kZeroPageX},
    {"CLI", kImplied}, {"EOR", kAbsoluteY}, {"NOP", kImplied}, {"SRE", kAbsoluteY},
    {"NOP", kAbsoluteX}, {"EOR", kAbsoluteX}, {"LSR", kAbsoluteX}, {"SRE", kAbsoluteX},

    {"RTS", kImplied}, {"ADC", kIndexedIndirect}, {"JAM", kImplied}, {"RRA", kIndexedIndirect},
    {"NOP", kZeroPage}, {"ADC", kZeroPage}, {"ROR", kZeroPage}, {"RRA", kZeroPage},
    {"PLA", kImplied}, {"ADC", kImmediate}, {"ROR", kAccumulator}, {"ARR", kImmediate},
    {"JMP", kIndirect}, {"ADC", kAbsolute}, {"ROR", kAbsolute}, {"RRA", kAbsolute},

    {"BVS", kRelative}, {"ADC", kIndirectIndexed}, {"JAM", kImplied}, {"RRA", kIndirectIndexed},
    {"NOP", kZeroPageX}, {"ADC", kZeroPageX}, {"ROR", kZeroPageX}, {"RRA", kZeroPageX},
    {"SEI", kImplied}, {"ADC", kAbsoluteY}, {"NOP", kImplied}, {"RRA", kAbsoluteY},
    {"NOP", kAbsoluteX}, {"ADC", kAbsoluteX}, {"ROR", kAbsoluteX}, {"RRA", kAbsoluteX},

    {"NOP", kImmediate}, {"STA", kIndexedIndirect}, {"NOP", kImmediate}, {"SAX", kIndexedIndirect},
    {"STY", kZeroPage}, {"STA", kZeroPage}, {"STX", kZeroPage}, {"SAX", kZeroPage},
    {"DEY", kImplied}, {"NOP", kImmediate}, {"TXA", kImplied}, {"ANE", kImmediate},
    {"STY", kAbsolute}, {"STA", kAbsolute}, {"STX", kAbsolute}, {"SAX", kAbsolute},

    {"BCC", kRelative}, {"STA", kIndirectIndexed}, {"JAM", kImplied}, {"SHA", kIndirectIndexed},
    {"STY", kZeroPageX}, {"STA", kZeroPageX}, {"STX", kZeroPageY}, {"SAX", kZeroPageY},
    {"TYA", kImplied}, {"STA", kAbsoluteY}, {"TXS", kImplied}, {"TAS", kAbsoluteY},
    {"SHY", kAbsoluteX}, {"STA", kAbsoluteX}, {"SHX", kAbsoluteY}, {"SHA", kAbsoluteY},

    {"LDY", kImmediate}, {"LDA", kIndexedIndirect}, {"LDX", kImmediate}, {"LAX", kIndexedIndirect},
    {"LDY", kZeroPage}, {"LDA", kZeroPage}, {"LDX", kZeroPage}, {"LAX", kZeroPage},
    {"TAY", kImplied}, {"LDA", kImmediate}, {"TAX", kImplied}, {"LXA", kImmediate},
    {"LDY", kAbsolute}, {"LDA", kAbsolute}, {"LDX", kAbsolute}, {"LAX", kAbsolute},

    {"BCS", kRelative}, {"LDA", kIndirectIndexed}, {"JAM", kImplied}, {"LAX", kIndirectIndexed},
    {"LDY", kZeroPageX}, {"LDA", kZeroPageX}, {"LDX", kZeroPageY}, {"LAX", kZeroPageY},
    {"CLV", kImplied}, {"LDA", kAbsoluteY}, {"TSX", kImplied}, {"LAS", kAbsoluteY},
    {"LDY", kAbsoluteX}, {"LDA", kAbsoluteX}, {"LDX", kAbsoluteY}, {"LAX", kAbsoluteY},

    {"CPY", kImmediate}, {"CMP", kIndexedIndirect}, {"NOP", kImmediate}, {"DCP", kIndexedIndirect},
    {"CPY", kZeroPage}, {"CMP", kZeroPage}, {"DEC", kZeroPage}, {"DCP", kZeroPage},
    {"INY", kImplied}, {"CMP", kImmediate}, {"DEX", kImplied}, {"SBX", kImmediate},
    {"CPY", kAbsolute}, {"CMP", kAbsolute}, {"DEC", kAbsolute}, {"DCP", kAbsolute},

    {"BNE", kRelative}, {"CMP", kIndirectIndexed}, {"JAM", kImplied}, {"DCP", kIndirectIndexed},
    {"NOP", kZeroPageX}, {"CMP", kZeroPageX}, {"DEC", kZeroPageX}, {"DCP", kZeroPageX},
    {"CLD", kImplied}, {"CMP", kAbsoluteY}, {"NOP", kImplied}, {"DCP", kAbsoluteY},
    {"NOP", kAbsoluteX}, {"CMP", kAbsoluteX}, {"DEC", kAbsoluteX}, {"DCP", kAbsoluteX},

    {"CPX", kImmediate}, {"SBC", kIndexedIndirect}, {"NOP", kImmediate}, {"ISC", kIndexedIndirect},
    {"CPX", kZeroPage}, {"SBC", kZeroPage}, {"INC", kZeroPage}, {"ISC", kZeroPage},
    {"INX", kImplied}, {"SBC", kImmediate}, {"NOP", kImplied}, {"SBC", kImmediate},
    {"CPX", kAbsolute}, {"SBC", kAbsolute}, {"INC", kAbsolute}, {"ISC", kAbsolute},

    {"BEQ", kRelative}, {"SBC", kIndirectIndexed}, {"JAM", kImplied}, {"ISC", kIndirectIndexed},
    {"NOP", kZeroPageX}, {"SBC", kZeroPageX}, {"INC", kZeroPageX}, {"ISC", kZeroPageX},
    {"SED", kImplied}, {"SBC", kAbsoluteY}, {"NOP", kImplied}, {"ISC", kAbsoluteY},
    {"NOP", kAbsoluteX}, {"SBC", kAbsoluteX}, {"INC", kAbsoluteX}, {"ISC", kAbsoluteX},
};

constexpr std::array<OpcodeInfo, 256> BuildTable() {
    std::array<OpcodeInfo, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = {kEntries[i].mnemonic, kEntries[i].mode, LengthOf(kEntries[i].mode)};
    return table;
}

constexpr std::array<OpcodeInfo, 256> kOpcodes = BuildTable();

std::string Hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "&%0*X", digits, value);
    return text;
}

// An address operand: its name when it has one, else &-hex of the width the instruction encodes.
std::string AddressText(std::uint16_t address, int digits, const SymbolTable* symbols) {
    if (symbols) {
        if (const std::string* name = symbols->NameAt(address)) return *name;
    }
    return Hex(address, digits);
}

}  // namespace

const OpcodeInfo& DescribeOpcode(std::uint8_t opcode) { return kOpcodes[opcode]; }

Disassembly Disassemble(std::uint16_t address, const ByteReader& read, const SymbolTable* symbols) {
    const OpcodeInfo& info = kOpcodes[read(address)];
    Disassembly out;
    out.address = address;
    out.length = info.length;
    for (int i = 0; i < info.length; ++i) out.bytes[i] = read(static_cast<std::uint16_t>(address + i));
    const std::uint8_t low = out.bytes[1];
    const std::uint16_t word = static_cast<std::uint16_t>(out.bytes[1] | out.bytes[2] << 8);

    std::string operand;
    switch (info.mode) {
    case kImplied: break;
    case kAccumulator: operand = "A"; break;
    case kImmediate: operand = "#" + Hex(low, 2); break;
    case kZeroPage: operand = AddressText(low, 2, symbols); break;
    case kZeroPageX: operand = AddressText(low, 2, symbols) + ",X"; break;
    case kZeroPageY: operand = AddressText(low, 2, symbols) + ",Y"; break;
    case kAbsolute: operand = AddressText(word, 4, symbols); break;
    case kAbsoluteX: operand = AddressText(word, 4, symbols) + ",X"; break;
    case kAbsoluteY: operand = AddressText(word, 4, symbols) + ",Y"; break;
    case kIndirect: operand = "(" + AddressText(word, 4, symbols) + ")"; break;
    case kIndexedIndirect: operand = "(" + AddressText(low, 2, symbols) + ",X)"; break;
    case kIndirectIndexed: operand = "(" + AddressText(low, 2, symbols) + "),Y"; break;
    case kRelative: {
        // The offset counts from the instruction after the branch.
        const auto target = static_cast<std::uint16_t>(address + 2 + static_cast<std::int8_t>(low));
        operand = AddressText(target, 4, symbols);
        break;
    }
    }
    out.text = operand.empty() ? info.mnemonic : std::string(info.mnemonic) + " " + operand;
    return out;
}

std::string FormatListingLine(const Disassembly& instruction) {
    char line[32];
    int used = std::snprintf(line, sizeof line, "%04X ", instruction.address);
    for (int i = 0; i < 3; ++i) {
        if (i < instruction.length) {
            used += std::snprintf(line + used, sizeof line - used, " %02X", instruction.bytes[i]);
        } else {
            used += std::snprintf(line + used, sizeof line - used, "   ");
        }
    }
    return std::string(line) + "  " + instruction.text;
}

}  // namespace kestrove
