#pragma once

#include <cstdint>

// Addresses of the Electron's own software and of the Plus 3's registers that tests lean on.
namespace kestrove::test {

// BASIC.
inline constexpr int kBasicSlot = 10;                   // its ROM slot (slot 11 shows the same image)
inline constexpr std::uint16_t kPage = 0x0E00;          // PAGE: where a program starts
inline constexpr std::uint16_t kBasicTop = 0x12;        // zero page: TOP, low byte first
inline constexpr std::uint16_t kIntegerA = 0x0404;      // the resident integer A%, low byte first
// What SAVE gives a program: load at PAGE, run through BASIC's entry, in the I/O processor's half
// of the 32-bit address space.
inline constexpr std::uint32_t kBasicLoad = 0xFFFF0E00;
inline constexpr std::uint32_t kBasicExec = 0xFFFF8023;

// The Plus 3 on page &FC: its control latch (drive, side, density, reset), then the WD1770's
// status/command, track, sector and data registers.
inline constexpr std::uint16_t kPlus3Latch = 0xFCC0;
inline constexpr std::uint16_t kWd1770Status = 0xFCC4;
inline constexpr std::uint16_t kWd1770Track = 0xFCC5;
inline constexpr std::uint16_t kWd1770Sector = 0xFCC6;
inline constexpr std::uint16_t kWd1770Data = 0xFCC7;

}  // namespace kestrove::test
