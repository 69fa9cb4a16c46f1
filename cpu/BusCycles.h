#pragma once

#include <array>
#include <cstdint>

namespace kestrove {

// The bus cycles of each kind of 6502 instruction: how many there are and which address each one
// puts on the bus, named by what the instruction touched. A timing that charges an instruction
// after it has run (the instruction timing) reads the kind of memory of each cycle from these.

// The longest pattern has eight cycles (the read-modify-write instructions through a zero-page
// pointer).
inline constexpr int kMaxPatternCycles = 8;

// The kinds of instruction, each with its own bus cycle sequence.
enum PatternId : std::uint8_t {
    kPatternBrk,
    kPatternRti,
    kPatternRts,
    kPatternPush,
    kPatternPull,
    kPatternJsr,
    kPatternImplied,
    kPatternImmediate,
    kPatternJmpAbsolute,
    kPatternAbsoluteRead,
    kPatternAbsoluteModify,
    kPatternAbsoluteWrite,
    kPatternZeroPageRead,
    kPatternZeroPageModify,
    kPatternZeroPageWrite,
    kPatternZeroPageIndexedRead,
    kPatternZeroPageIndexedModify,
    kPatternZeroPageIndexedWrite,
    kPatternAbsoluteIndexedRead,
    kPatternAbsoluteIndexedModify,
    kPatternAbsoluteIndexedWrite,
    kPatternBranch,
    kPatternIndirectYRead,
    kPatternIndirectYWrite,
    kPatternIndirectXRead,
    kPatternIndirectXWrite,
    kPatternJmpIndirect,
    kPatternIndirectXModify,
    kPatternIndirectYModify,
    kPatternJam,
    kPatternCount
};

// How the class of each cycle of a pattern is found when an instruction runs.
enum class CycleMark : std::uint8_t {
    kRom,            // always outside RAM (the vectors, an instruction's own bytes)
    kRam,            // always RAM (zero page, the stack)
    kOpcode,         // P, cycle 0: the page of the opcode
    kOperand,        // P, cycle 1: the page of the byte after the opcode
    kHighByte,       // H: the page of the third byte of the instruction
    kEffective,      // EA: the page of the effective address
    kBase,           // B: the page named by the operand's high byte, before indexing
    kReturn,         // R: the page of the return address RTS pulled, before the +1
};

struct PatternShape {
    std::uint8_t cycles;
    std::array<CycleMark, kMaxPatternCycles> marks;
};

inline constexpr std::array<PatternShape, kPatternCount> kPatternShapes = [] {
    using M = CycleMark;
    std::array<PatternShape, kPatternCount> s{};
    s[kPatternBrk] = {7, {M::kOpcode, M::kOperand, M::kRam, M::kRam, M::kRam, M::kRom, M::kRom}};
    s[kPatternRti] = {6, {M::kOpcode, M::kOperand, M::kRam, M::kRam, M::kRam, M::kRam}};
    s[kPatternRts] = {6, {M::kOpcode, M::kOperand, M::kRam, M::kRam, M::kRam, M::kReturn}};
    s[kPatternPush] = {3, {M::kOpcode, M::kOperand, M::kRam}};
    s[kPatternPull] = {4, {M::kOpcode, M::kOperand, M::kRam, M::kRam}};
    s[kPatternJsr] = {6, {M::kOpcode, M::kOperand, M::kRam, M::kRam, M::kRam, M::kHighByte}};
    s[kPatternImplied] = {2, {M::kOpcode, M::kOperand}};
    s[kPatternImmediate] = {2, {M::kOpcode, M::kOperand}};
    s[kPatternJmpAbsolute] = {3, {M::kOpcode, M::kOperand, M::kHighByte}};
    s[kPatternAbsoluteRead] = {4, {M::kOpcode, M::kOperand, M::kHighByte, M::kEffective}};
    s[kPatternAbsoluteModify] = {6, {M::kOpcode, M::kOperand, M::kHighByte, M::kEffective,
                                     M::kEffective, M::kEffective}};
    s[kPatternAbsoluteWrite] = {4, {M::kOpcode, M::kOperand, M::kHighByte, M::kEffective}};
    s[kPatternZeroPageRead] = {3, {M::kOpcode, M::kOperand, M::kRam}};
    s[kPatternZeroPageModify] = {5, {M::kOpcode, M::kOperand, M::kRam, M::kRam, M::kRam}};
    s[kPatternZeroPageWrite] = {3, {M::kOpcode, M::kOperand, M::kRam}};
    s[kPatternZeroPageIndexedRead] = {4, {M::kOpcode, M::kOperand, M::kRam, M::kRam}};
    s[kPatternZeroPageIndexedModify] = {6, {M::kOpcode, M::kOperand, M::kRam, M::kRam, M::kRam,
                                            M::kRam}};
    s[kPatternZeroPageIndexedWrite] = {4, {M::kOpcode, M::kOperand, M::kRam, M::kRam}};
    s[kPatternAbsoluteIndexedRead] = {4, {M::kOpcode, M::kOperand, M::kRom, M::kRom}};
    s[kPatternAbsoluteIndexedModify] = {7, {M::kOpcode, M::kOperand, M::kHighByte, M::kBase,
                                            M::kBase, M::kBase, M::kBase}};
    s[kPatternAbsoluteIndexedWrite] = {5, {M::kOpcode, M::kOperand, M::kHighByte, M::kBase,
                                           M::kBase}};
    s[kPatternBranch] = {5, {M::kOpcode, M::kOperand, M::kRom, M::kRom, M::kRom}};
    s[kPatternIndirectYRead] = {6, {M::kOpcode, M::kOperand, M::kRam, M::kRam, M::kRam, M::kRam}};
    s[kPatternIndirectYWrite] = {6, {M::kOpcode, M::kOperand, M::kRam, M::kRam, M::kEffective,
                                     M::kEffective}};
    s[kPatternIndirectXRead] = {6, {M::kOpcode, M::kOperand, M::kRam, M::kRam, M::kRam,
                                    M::kEffective}};
    s[kPatternIndirectXWrite] = {6, {M::kOpcode, M::kOperand, M::kRam, M::kRam, M::kRam,
                                     M::kEffective}};
    s[kPatternJmpIndirect] = {5, {M::kOpcode, M::kOperand, M::kRom, M::kRom, M::kRom}};
    // The undocumented read-modify-write instructions through a zero-page pointer, and the
    // processor locked by a JAM opcode, reading the byte after it again and again.
    s[kPatternIndirectXModify] = {8, {M::kOpcode, M::kOperand, M::kRam, M::kRam, M::kRam, M::kEffective,
                                      M::kEffective, M::kEffective}};
    s[kPatternIndirectYModify] = {8, {M::kOpcode, M::kOperand, M::kRam, M::kRam, M::kEffective, M::kEffective,
                                      M::kEffective, M::kEffective}};
    s[kPatternJam] = {3, {M::kOpcode, M::kOperand, M::kOperand}};
    return s;
}();

// The pages an instruction touched, as far as its pattern needs them (high bytes of addresses).
struct CycleAddresses {
    std::uint16_t opcode = 0;     // address of the opcode
    std::uint16_t effective = 0;  // EA
    std::uint16_t base = 0;       // B: operand with the index not yet added
    std::uint16_t returnTo = 0;   // R: address pulled by RTS
};

}  // namespace kestrove
