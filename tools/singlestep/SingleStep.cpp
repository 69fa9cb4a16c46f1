/*
 * Parses files of the compact single-step test format into cases and runs one case at a time on a
 * flat-memory processor. Reader walks a byte span with a cursor, and each read reports whether the
 * bytes were there, so a case cut short fails at whatever field it reaches. ReadSingleStepFile
 * loads the whole file after a size check and hands it to ParseSingleStepCases, which reads cases
 * until the span is used up exactly. RunSingleStepCase loads the case's RAM, sets the registers
 * and steps once, then reports the first register, then the first RAM byte, then the cycle count
 * that differs.
 */
#include "tools/singlestep/SingleStep.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace kestrove {

namespace {

// The name field always takes 10 bytes; anything after its zero terminator is skipped.
constexpr std::size_t kNameBytes = 10;
// Bits 4 (B) and 5 of P exist only in the copies the chip pushes.
constexpr std::uint8_t kHeldFlags = static_cast<std::uint8_t>(~(kFlagB | kFlagU));

// Reads the file from the front; every read says whether the bytes were there.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool AtEnd() const { return at_ == bytes_.size(); }
    bool Byte(std::uint8_t& value) {
        if (at_ >= bytes_.size()) return false;
        value = bytes_[at_++];
        return true;
    }
    // High byte first, so the bytes 0x12 0x34 give 0x1234.
    bool Word(std::uint16_t& value) {
        std::uint8_t high = 0;
        std::uint8_t low = 0;
        if (!Byte(high) || !Byte(low)) return false;
        value = static_cast<std::uint16_t>(high << 8 | low);
        return true;
    }
    bool Name(std::string& name) {
        // The whole 10-byte field must remain. Characters stop at the first zero, or after 10 if
        // there is none.
        if (bytes_.size() - at_ < kNameBytes) return false;
        for (std::size_t i = 0; i < kNameBytes && bytes_[at_ + i] != 0; ++i) name += static_cast<char>(bytes_[at_ + i]);
        at_ += kNameBytes;
        return true;
    }
    bool State(SingleStepState& state) {
        CpuRegisters& r = state.registers;
        std::uint8_t count = 0;
        // The RAM entry count is a single byte, so a state names at most 255 addresses.
        if (!Word(r.pc) || !Byte(r.s) || !Byte(r.a) || !Byte(r.x) || !Byte(r.y) || !Byte(r.p) || !Byte(count)) return false;
        state.ram.resize(count);
        for (auto& [address, value] : state.ram)
            if (!Word(address) || !Byte(value)) return false;
        return true;
    }
    // Each bus cycle takes 4 bytes (a 16-bit address, a value and 'r' or 'w'). They are skipped,
    // and only the count is kept: a count of 3 skips 12 bytes and gives 3 cycles.
    bool Cycles(int& cycles) {
        std::uint8_t count = 0;
        if (!Byte(count) || bytes_.size() - at_ < std::size_t{count} * 4) return false;
        at_ += std::size_t{count} * 4;
        cycles = count;
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Eight characters hold "&", up to four digits and the terminator. For example, Hex(0x1F, 2) gives
// "&1F".
std::string Hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "&%0*X", digits, value);
    return text;
}

}  // namespace

Result<std::vector<SingleStepCase>> ParseSingleStepCases(std::span<const std::uint8_t> bytes) {
    std::vector<SingleStepCase> cases;
    Reader in(bytes);
    while (!in.AtEnd()) {
        SingleStepCase& c = cases.emplace_back();
        // The case is added before it is read, so cases.size() is the 1-based number of the case
        // that is cut short.
        if (!in.Name(c.name) || !in.State(c.initial) || !in.State(c.final) || !in.Cycles(c.cycles))
            return Error{"case " + std::to_string(cases.size()) + " is cut short"};
    }
    return cases;
}

Result<std::vector<SingleStepCase>> ReadSingleStepFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return Error{std::strerror(errno)};
    const std::streamoff size = file.tellg();
    if (size < 0) return Error{"cannot be read"};
    // The size is checked before the buffer is allocated, so an oversized file is refused without
    // being read.
    if (static_cast<std::uint64_t>(size) > kMaxSingleStepBytes) return Error{"larger than a single-step file can be"};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) return Error{"cannot be read whole"};
    return ParseSingleStepCases(bytes);
}

SingleStepOutcome RunSingleStepCase(FlatMemoryCpu& cpu, std::span<std::uint8_t, 0x10000> memory, const SingleStepCase& c) {
    // Only the named addresses are written. Every other byte keeps whatever earlier cases left
    // there.
    for (const auto& [address, value] : c.initial.ram) memory[address] = value;
    cpu.Reset();
    cpu.SetRegisters(c.initial.registers);
    // The ticks of this one step are what gets compared with the case's bus-cycle count.
    const int ticks = cpu.Step();

    SingleStepOutcome outcome;
    const CpuRegisters got = cpu.Registers();
    const CpuRegisters& want = c.final.registers;
    const struct {
        const char* name;
        unsigned got, want;
        int digits;
    } registers[] = {
        {"PC", got.pc, want.pc, 4},
        {"S", got.s, want.s, 2},
        {"A", got.a, want.a, 2},
        {"X", got.x, want.x, 2},
        {"Y", got.y, want.y, 2},
        {"P", static_cast<unsigned>(got.p & kHeldFlags), static_cast<unsigned>(want.p & kHeldFlags), 2},
    };
    // Registers are checked in the order PC, S, A, X, Y, P, and only the first mismatch is kept.
    for (const auto& r : registers) {
        if (r.got == r.want) continue;
        outcome.difference = std::string(r.name) + " " + Hex(r.got, r.digits) + ", expected " + Hex(r.want, r.digits);
        break;
    }
    // RAM is checked only when every register matches.
    if (outcome.difference.empty()) {
        for (const auto& [address, value] : c.final.ram) {
            if (memory[address] == value) continue;
            outcome.difference = "RAM " + Hex(address, 4) + " " + Hex(memory[address], 2) + ", expected " + Hex(value, 2);
            break;
        }
    }
    outcome.stateMatches = outcome.difference.empty();
    outcome.cyclesMatch = ticks == c.cycles;
    // cyclesMatch is always set, but a cycle difference is described only when the state matches;
    // otherwise the state difference stays.
    if (outcome.stateMatches && !outcome.cyclesMatch)
        outcome.difference = std::to_string(ticks) + " bus cycles, expected " + std::to_string(c.cycles);
    return outcome;
}

}  // namespace kestrove
