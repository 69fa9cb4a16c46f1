#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "core/DeviceTimers.h"

namespace kestrove {

// The Electron keyboard as the ULA reads it: 14 columns, selected by a low on address lines
// A0-A13 of a read of &8000-&BFFF while ROM 8 or 9 is paged; bits 0-3 the rows D0-D3, 1 = down.
inline constexpr int kKeyboardColumns = 14;
using KeyboardMatrix = std::array<std::uint8_t, kKeyboardColumns>;

// The byte a read of `address` gives: the rows of every column whose address line is low.
inline std::uint8_t ReadKeyboardMatrix(const KeyboardMatrix& matrix, std::uint16_t address) {
    std::uint8_t rows = 0;
    for (int column = 0; column < kKeyboardColumns; ++column)
        if (!(address & (1u << column))) rows |= matrix[static_cast<std::size_t>(column)];
    return rows;
}

// The columns the processor read since the record was last taken, for the keyboard to know which
// keys the software has looked at: per column, the cycle of its first read.
struct KeyboardReads {
    static constexpr Cycles kNever = std::numeric_limits<Cycles>::max();

    std::array<Cycles, kKeyboardColumns> firstRead = Never();
    Cycles takenAt = 0;  // when the record was taken

    static constexpr std::array<Cycles, kKeyboardColumns> Never() {
        std::array<Cycles, kKeyboardColumns> never{};
        never.fill(kNever);
        return never;
    }
    // A read of `address` at `now`.
    void Note(std::uint16_t address, Cycles now) {
        for (int column = 0; column < kKeyboardColumns; ++column) {
            Cycles& first = firstRead[static_cast<std::size_t>(column)];
            if (!(address & (1u << column)) && first == kNever) first = now;
        }
    }
    // The columns (bit n for column n) first read at least `settle` cycles before the record was
    // taken. A read just before then may be the start of a scan the software finishes after it,
    // so it is left to the next record, which that scan's later reads go into.
    std::uint16_t ColumnsReadBy(Cycles settle) const {
        std::uint16_t columns = 0;
        for (int column = 0; column < kKeyboardColumns; ++column) {
            const Cycles first = firstRead[static_cast<std::size_t>(column)];
            if (first != kNever && first + settle <= takenAt) columns |= static_cast<std::uint16_t>(1u << column);
        }
        return columns;
    }
};

}  // namespace kestrove
