#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kestrove {

// Bits of a DebugHooks flag byte.
enum HookFlag : std::uint8_t {
    kHookExecute = 0x01,  // stop before the instruction at this address
    kHookRead = 0x02,     // stop after an instruction that reads this address
    kHookWrite = 0x04,    // stop after an instruction that writes this address
};

// What a run of the processor checks for the monitor: nothing, breakpoints (before each
// instruction), or breakpoints and watchpoints (every data access too).
enum class Watch : std::uint8_t { kNone, kBreakpoints, kAccesses };

// Why a run with hooks stopped.
struct DebugStop {
    enum class Kind : std::uint8_t {
        kNone,        // it did not: the frame ended
        kBreakpoint,  // before the instruction at `address`, which has not run
        kWatchRead,   // after the instruction that read `address` (`newValue`)
        kWatchWrite,  // after the instruction that wrote `address` (`oldValue` became `newValue`)
    };
    Kind kind = Kind::kNone;
    std::uint16_t address = 0;
    std::uint8_t oldValue = 0;
    std::uint8_t newValue = 0;
};

// Breakpoints and watchpoints as the machine checks them: one flag byte per address, and a count
// per flag so that a run with none of a kind set can skip its checks.
class DebugHooks {
public:
    // The HookFlag bits set at an address: the one lookup the machine makes per access.
    std::uint8_t At(std::uint16_t address) const { return flags_.data()[address]; }
    bool Has(std::uint16_t address, std::uint8_t flag) const { return (flags_[address] & flag) != 0; }
    // Sets or clears the given bits at an address.
    void Set(std::uint16_t address, std::uint8_t flags);
    void Clear(std::uint16_t address, std::uint8_t flags);
    // Whether any address has any of the given bits, in constant time.
    bool Any(std::uint8_t flags) const;

private:
    static constexpr int kFlagCount = 3;
    std::vector<std::uint8_t> flags_ = std::vector<std::uint8_t>(0x10000);
    std::array<std::uint32_t, kFlagCount> counts_{};  // addresses carrying each bit
};

}  // namespace kestrove
