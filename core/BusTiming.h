#pragma once

#include <array>
#include <cstdint>

namespace kestrove {

// Cost class of one bus cycle.
enum CostClass : std::int32_t {
    kClassIo = 0,    // &FC00-&FEFF: one tick
    kClassRom = 2,   // paged and OS ROM: one tick
    kClassRam = 3,   // &0000-&7FFF: may only start in a tick the display leaves free
    kClassEnd = 4,   // terminates a pattern
};

// Ticks of a scanline the processor may start a RAM cycle in: 0-127 for the line itself and up
// to 147 for an instruction that runs past its end. A RAM cycle still waiting after tick 147 is
// served in the first tick after the table.
inline constexpr int kTicksPerLine = 128;
inline constexpr int kContentionTableSize = 148;

// The longest pattern has eight cycles (the read-modify-write instructions through a zero-page
// pointer). Patterns of up to seven are charged through the derived wait tables: cycle 0 is never
// examined, so their RAM cycles fit a 6-bit mask (bit k-1 for cycle k); longer ones are walked.
inline constexpr int kMaxPatternCycles = 8;
inline constexpr int kMaxMaskedCycles = 7;
inline constexpr int kRamMaskCount = 1 << (kMaxMaskedCycles - 1);

struct ContentionTable {
    std::array<std::uint8_t, kContentionTableSize> ramFree{};

    // Extra ticks an instruction waits for RAM, by the tick it starts in (0-127) and the mask
    // of its RAM cycles. Derived once from ramFree by the same walk the reference timing makes,
    // so the processor's fast path needs one lookup per instruction.
    std::array<std::array<std::uint8_t, kRamMaskCount>, kTicksPerLine> waits{};

    bool RamFreeAt(int tick) const { return tick >= kContentionTableSize || ramFree[tick] != 0; }
    void DeriveWaits();
};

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
    kRom,            // fixed class 2
    kRam,            // fixed class 3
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

// One instruction kind's bus cycles: its classes, ended by kClassEnd. The processor re-marks
// the classes of the pages an instruction touched before the instruction is timed.
struct AccessPattern {
    std::array<std::int32_t, kMaxPatternCycles + 1> classes{};
};

// The pages an instruction touched, as far as its pattern needs them (high bytes of addresses).
struct CycleAddresses {
    std::uint16_t opcode = 0;     // address of the opcode
    std::uint16_t effective = 0;  // EA
    std::uint16_t base = 0;       // B: operand with the index not yet added
    std::uint16_t returnTo = 0;   // R: address pulled by RTS
};

// Builds the default classes of every pattern.
std::array<AccessPattern, kPatternCount> BuildAccessPatterns();

// Fills the three tables: free throughout; shared (even ticks only from 48 on); blocked from 48 on.
void BuildContentionTables(ContentionTable& free, ContentionTable& shared, ContentionTable& blocked);

// The tick accounting cycle by cycle: walks the pattern from cycle 0, one tick per step,
// stepping back while a RAM cycle finds its tick taken. Returns the ticks the
// instruction took.
int TimePattern(const AccessPattern& pattern, const ContentionTable& table, int startTick);

}  // namespace kestrove
