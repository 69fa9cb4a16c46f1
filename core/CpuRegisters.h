#pragma once

#include <cstdint>

namespace kestrove {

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

}  // namespace kestrove
