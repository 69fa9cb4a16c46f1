// The NMOS 6502's 256 opcodes, documented and not, and a one-instruction disassembler in the
// Acorn style (&-prefixed hex) that names addresses from a symbol table.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "cpu/Opcodes.h"
#include "debug/Symbols.h"

namespace kestrove {

struct Disassembly {
    std::uint16_t address = 0;
    std::uint8_t length = 1;
    std::array<std::uint8_t, 3> bytes{};  // the first `length` are the instruction's
    std::string text;                     // "LDA #&41", "JSR OSWRCH"
};

// Reads one byte of the machine's memory, without side effects.
using ByteReader = std::function<std::uint8_t(std::uint16_t)>;

// The instruction at `address`; its operand bytes follow it round from &FFFF to &0000. Operand
// addresses with a name in `symbols` are shown by name.
Disassembly Disassemble(std::uint16_t address, const ByteReader& read, const SymbolTable* symbols = nullptr);

// "D8D2  A9 40     LDA #&40": the address, the bytes in a fixed-width column, the text.
std::string FormatListingLine(const Disassembly& instruction);

}  // namespace kestrove
