// Breakpoint and watchpoint flags, kept with a count per flag bit.
#include "cpu/DebugHooks.h"

namespace kestrove {

// Set counts a bit only where the address does not already carry it, so setting a bit twice leaves
// its count at one and Clear's matching decrement keeps each count equal to the number of
// addresses carrying that bit.
void DebugHooks::Set(std::uint16_t address, std::uint8_t flags) {
    for (int bit = 0; bit < kFlagCount; ++bit) {
        const std::uint8_t mask = 1u << bit;
        if ((flags & mask) && !(flags_[address] & mask)) ++counts_[bit];
    }
    flags_[address] |= flags & ((1u << kFlagCount) - 1);
}

void DebugHooks::Clear(std::uint16_t address, std::uint8_t flags) {
    for (int bit = 0; bit < kFlagCount; ++bit) {
        const std::uint8_t mask = 1u << bit;
        if ((flags & mask) && (flags_[address] & mask)) --counts_[bit];
    }
    flags_[address] &= ~flags;
}

// Any reads only counts_, so it answers without walking the 65536 flag bytes.
bool DebugHooks::Any(std::uint8_t flags) const {
    for (int bit = 0; bit < kFlagCount; ++bit) {
        if ((flags & (1u << bit)) && counts_[bit] != 0) return true;
    }
    return false;
}

}  // namespace kestrove
