// The one-instruction disassembler.
#include "debug/Disassembler.h"

#include <cstdio>

namespace kestrove {
namespace {

using enum AddressingMode;

// Builds "&" followed by uppercase hex, zero-padded to `digits`. For example, Hex(0x41, 2) gives
// "&41" and Hex(0xD8F0, 4) gives "&D8F0". The largest value passed, &FFFF, needs six chars with
// the terminator, which fits the buffer.
std::string Hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "&%0*X", digits, value);
    return text;
}

// An address operand: its name when it has one, else &-hex of the width the instruction encodes.
std::string AddressText(std::uint16_t address, int digits, const SymbolTable* symbols) {
    // A null table means every operand is shown as hex.
    if (symbols) {
        if (const std::string* name = symbols->NameAt(address)) return *name;
    }
    return Hex(address, digits);
}

}  // namespace

// Looks the opcode up to get the mode and length, then copies that many bytes. The operand text is
// built only from the copied bytes, so `read` is called exactly `length` times. Bytes past
// `length` stay zero, and the modes of shorter instructions never use them.
Disassembly Disassemble(std::uint16_t address, const ByteReader& read, const SymbolTable* symbols) {
    const OpcodeInfo& info = DescribeOpcode(read(address));
    Disassembly out;
    out.address = address;
    out.length = info.length;
    // The cast wraps, so an instruction at &FFFF takes its operand bytes from &0000 and &0001.
    for (int i = 0; i < info.length; ++i) out.bytes[i] = read(static_cast<std::uint16_t>(address + i));
    const std::uint8_t low = out.bytes[1];
    // Operands are little-endian: for the bytes 20 EE FF, `word` is &FFEE.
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

// The address takes five chars and each of the three byte slots takes three, so the text always
// starts at the same column. For example, "D8D2  A9 40" is padded with three spaces for the
// missing third byte.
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
