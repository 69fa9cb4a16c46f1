#pragma once

#include <cstdint>

namespace kestrove {

// Bits of the processor status register.
enum StatusFlag : std::uint8_t {
    kFlagC = 0x01,
    kFlagZ = 0x02,
    kFlagI = 0x04,
    kFlagD = 0x08,
    kFlagB = 0x10,
    kFlagU = 0x20,  // set by reset and by PLP
    kFlagV = 0x40,
    kFlagN = 0x80,
};

// Where the processor finds the addresses of its handlers.
inline constexpr std::uint16_t kNmiVector = 0xFFFA;
inline constexpr std::uint16_t kResetVector = 0xFFFC;
inline constexpr std::uint16_t kIrqVector = 0xFFFE;  // BRK and IRQ share it

// The 6502's registers between two instructions.
struct CpuRegisters {
    std::uint16_t pc = 0;
    std::uint8_t a = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::uint8_t s = 0;
    std::uint8_t p = 0;
    bool operator==(const CpuRegisters&) const = default;
};

// The processor between two instructions: its registers and what it carries from one run to
// the next.
struct CpuState {
    CpuRegisters registers;
    // A JAM opcode locked the processor: it runs no instruction and takes no interrupt until a
    // reset.
    bool jammed = false;
    // The run stopped right after an instruction, before that instruction's interrupt check;
    // the next run makes it first.
    bool interruptCheckOwed = false;
};

}  // namespace kestrove
