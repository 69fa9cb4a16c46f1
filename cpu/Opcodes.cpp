// The opcode table: every one of the NMOS 6502's 256 opcodes, documented or not.
#include "cpu/Opcodes.h"

#include <initializer_list>

namespace kestrove {
namespace {

using enum AddressingMode;

// Instruction length in bytes is the opcode plus its operand: none for implied and accumulator, a
// 16-bit address for the absolute forms and JMP indirect, and one byte for every mode the default
// catches (immediate, zero page and its indexed forms, relative, both indirect forms). So &BD (LDA
// abs,X) and &6C (JMP indirect) give 3, &D0 (BNE) gives 2, and BRK, as kImplied, gives 1.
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

// The mnemonic is read only through Named, which looks at exactly its first three characters, so
// every mnemonic here must be three letters long.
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

// The bus cycles of an instruction follow from what it does with its operand.
enum class Access : std::uint8_t { kRead, kWrite, kModify };

// Compares the first three characters of the mnemonic with each name in turn, using a plain loop,
// which, unlike std::strcmp, can run in a constant expression. Both strings need at least three
// characters, a longer name would match on its prefix, and an empty list matches nothing.
constexpr bool Named(const char* mnemonic, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        bool same = true;
        for (int i = 0; i < 3; ++i) same = same && mnemonic[i] == name[i];
        if (same) return true;
    }
    return false;
}

// Classifies by mnemonic alone, ignoring the mode. Stores, including the undocumented SAX, SHA,
// SHX, SHY and TAS, are writes. Shifts, rotates, INC, DEC and the undocumented opcodes that
// combine them with another operation are read-modify-write. Everything else counts as a read:
// loads, compares, BIT, arithmetic and NOP.
constexpr Access AccessOf(const char* mnemonic) {
    if (Named(mnemonic, {"STA", "STX", "STY", "SAX", "SHA", "SHX", "SHY", "TAS"})) return Access::kWrite;
    if (Named(mnemonic, {"ASL", "LSR", "ROL", "ROR", "INC", "DEC", "SLO", "RLA", "SRE", "RRA", "DCP", "ISC"}))
        return Access::kModify;
    return Access::kRead;
}

// Instructions whose bus cycles do not follow from their operand mode are matched by name first:
// BRK, RTI, RTS and the pushes and pulls share kImplied with CLC, and JSR shares kAbsolute with
// LDA. Every other opcode takes its pattern family from the mode and the member of that family
// from AccessOf. For &9D (STA abs,X) that is kAbsoluteX and kWrite, giving
// kPatternAbsoluteIndexedWrite, while &FE (INC abs,X) gives kPatternAbsoluteIndexedModify.
constexpr PatternId PatternOf(const Entry& entry) {
    const char* m = entry.mnemonic;
    if (Named(m, {"BRK"})) return kPatternBrk;
    if (Named(m, {"RTI"})) return kPatternRti;
    if (Named(m, {"RTS"})) return kPatternRts;
    if (Named(m, {"PHA", "PHP"})) return kPatternPush;
    if (Named(m, {"PLA", "PLP"})) return kPatternPull;
    if (Named(m, {"JSR"})) return kPatternJsr;
    if (Named(m, {"JAM"})) return kPatternJam;
    if (Named(m, {"JMP"})) return entry.mode == kIndirect ? kPatternJmpIndirect : kPatternJmpAbsolute;
    const Access access = AccessOf(m);
    auto by = [access](PatternId read, PatternId write, PatternId modify) {
        return access == Access::kRead ? read : access == Access::kWrite ? write : modify;
    };
    // Implied and accumulator share one pattern whatever the access, so ASL A (&0A), which
    // AccessOf classes as modify, still gets kPatternImplied.
    switch (entry.mode) {
    case kImplied:
    case kAccumulator: return kPatternImplied;
    case kImmediate: return kPatternImmediate;
    case kRelative: return kPatternBranch;
    case kZeroPage: return by(kPatternZeroPageRead, kPatternZeroPageWrite, kPatternZeroPageModify);
    // Both indexed zero-page forms share one family; in the table only STX, SAX, LDX and LAX use
    // the Y form.
    case kZeroPageX:
    case kZeroPageY: return by(kPatternZeroPageIndexedRead, kPatternZeroPageIndexedWrite, kPatternZeroPageIndexedModify);
    // The undocumented NOP with an absolute operand fetches the operand and nothing more.
    case kAbsolute:
        // &0C is the only NOP with kAbsolute. The indexed undocumented NOPs such as &1C are not
        // caught here and take the absolute-indexed read pattern below.
        return Named(m, {"NOP"}) ? kPatternJmpAbsolute : by(kPatternAbsoluteRead, kPatternAbsoluteWrite, kPatternAbsoluteModify);
    case kAbsoluteX:
    case kAbsoluteY:
        return by(kPatternAbsoluteIndexedRead, kPatternAbsoluteIndexedWrite, kPatternAbsoluteIndexedModify);
    case kIndirect: return kPatternJmpIndirect;
    case kIndexedIndirect: return by(kPatternIndirectXRead, kPatternIndirectXWrite, kPatternIndirectXModify);
    case kIndirectIndexed: return by(kPatternIndirectYRead, kPatternIndirectYWrite, kPatternIndirectYModify);
    }
    // Reached only for a mode value outside the cases above.
    return kPatternImplied;
}

// A row's position in kEntries is its opcode byte, so reordering rows changes what each opcode
// decodes to. Length and pattern are derived for each row rather than written in the table.
constexpr std::array<OpcodeInfo, 256> BuildTable() {
    std::array<OpcodeInfo, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = {kEntries[i].mnemonic, kEntries[i].mode, LengthOf(kEntries[i].mode), PatternOf(kEntries[i])};
    return table;
}

// As a constexpr variable, the whole table, with every LengthOf and PatternOf call, is built
// during compilation, so a lookup does no work beyond indexing.
constexpr std::array<OpcodeInfo, 256> kOpcodes = BuildTable();

}  // namespace

// Any byte is a valid index, so every opcode, including the JAM ones, has an entry. The returned
// reference points into static storage and stays valid for the whole run.
const OpcodeInfo& DescribeOpcode(std::uint8_t opcode) { return kOpcodes[opcode]; }

}  // namespace kestrove
