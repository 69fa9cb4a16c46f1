// The timing figures: how long two loops take in emulated time in every screen mode, in the
// instruction and the cycle timing.
//
//   RAM loop: DEX:BNE 65536 times from RAM at &2000 with interrupts masked, against the same
//             loop with RAM at the processor's full 2 MHz. On a real Electron it takes 2.0 times
//             as long in modes 4-6 and 4.0 to 4.6 times in modes 0-2.
//   ROM loop: BASIC's FOR I%=1 TO 2000:NEXT, the interpreter in ROM, the operating system's
//             interrupts running.
//
//   kestrove_timing    (prints the table; needs the ROMs and the build's data.uef)
//
// Against another emulator, the same two loops as a BASIC program timed with TIME, with the
// operating system's interrupts running, in each mode:
//
//   kestrove_timing --program   prints the program, as typed (a line ends with a carriage return)
//   kestrove_timing --typed     types it into both timings and prints the centiseconds it reports
//
// The program leaves its figures at &0A00 + 8 x mode (RAM loop, three calls) and &0A04 + 8 x mode
// (FOR I%=1 TO 5000:NEXT), 32 bits each, and sets &09FF to 1 when it has done all seven modes.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "cpu/FlatMemory.h"

namespace kestrove::bench {
namespace {

constexpr double kTicksPerMillisecond = 2000;  // the 2 MHz clock
// &2000: LDX #0 / LDY #0 / loop: DEX / BNE loop / DEY / BNE loop / done: JMP done
constexpr std::uint8_t kRamLoop[] = {0xA2, 0x00, 0xA0, 0x00, 0xCA, 0xD0, 0xFD, 0x88, 0xD0, 0xFA, 0x4C, 0x0A, 0x20};
constexpr std::uint16_t kRamLoopAt = 0x2000;
constexpr std::uint16_t kRamLoopDone = 0x200A;
// The BASIC loop marks its start and end in a zero-page byte of the user's.
constexpr std::uint16_t kMarker = 0x70;
constexpr char kRomLoop[] = "?&70=1:FOR I%=1 TO 2000:NEXT:?&70=2\n";
constexpr long kMaxInstructions = 50'000'000;

// Ticks from pc = &2000 to the end of the RAM loop, placed there.
template <class Processor>
long RunRamLoop(Processor& m) {
    CpuRegisters r = m.Registers();
    r.pc = kRamLoopAt;
    r.p |= kFlagI;
    m.SetRegisters(r);
    long ticks = 0;
    for (long i = 0; i < kMaxInstructions && m.Registers().pc != kRamLoopDone; ++i) ticks += m.Step();
    return ticks;
}

// The RAM loop's ticks with RAM that nothing shares.
long TwoMegahertzTicks() {
    std::vector<std::uint8_t> memory(0x10000);
    FlatMemoryCpu cpu(std::span<std::uint8_t, 0x10000>(memory.data(), memory.size()), TimingModel::kCycle);
    std::copy(std::begin(kRamLoop), std::end(kRamLoop), memory.begin() + kRamLoopAt);
    return RunRamLoop(cpu);
}

struct ModeFigures {
    long ramTicks = 0;
    long romTicks = 0;
};

// Both loops in one mode and timing, on a booted machine drawing every frame.
std::optional<ModeFigures> Measure(int mode, TimingModel timing) {
    Session session;
    if (!session.Boot()) return std::nullopt;
    Emulator& emu = *session.emu;
    emu.StartWithTiming(timing);
    session.RunFrames(100);
    session.RunFrames(session.Type("MODE " + std::to_string(mode) + "\n") + 20);

    ModeFigures figures;
    session.RunFrames(session.Type(kRomLoop));
    long ticks = 0;
    for (long i = 0; i < kMaxInstructions && emu.machine.Peek(kMarker) != 2; ++i) {
        const int step = emu.StepInstruction();
        if (emu.machine.Peek(kMarker) == 1) ticks += step;
    }
    figures.romTicks = ticks;
    for (std::size_t i = 0; i < sizeof kRamLoop; ++i) emu.machine.Poke(static_cast<std::uint16_t>(kRamLoopAt + i), kRamLoop[i]);
    figures.ramTicks = RunRamLoop(emu.machine);
    return figures;
}

double Milliseconds(long ticks) { return static_cast<double>(ticks) / kTicksPerMillisecond; }

constexpr char kTypedProgram[] =
    "10 DIM C% 20:P%=C%:[OPT 0:LDX#0:LDY#0:.l DEX:BNE l:DEY:BNE l:RTS:]\r"
    "20 FOR M%=0 TO 6:MODE M%:T%=TIME:CALL C%:CALL C%:CALL C%:R%=TIME-T%:T%=TIME:FOR I%=1 TO 5000:NEXT:"
    "F%=TIME-T%:!(&A00+M%*8)=R%:!(&A04+M%*8)=F%:NEXT:?&9FF=1\r"
    "RUN\r";
constexpr std::uint16_t kTypedFigures = 0x0A00;
constexpr std::uint16_t kTypedDone = 0x09FF;
constexpr int kTypedFrameLimit = 50 * 600;

std::uint32_t Peek32(const Machine& m, std::uint16_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | m.Peek(static_cast<std::uint16_t>(at + i));
    return value;
}

// The typed program's figures in one timing, one line per mode: mode, RAM loop cs, FOR loop cs.
bool RunTypedProgram(TimingModel timing) {
    Session session;
    if (!session.Boot()) return false;
    Emulator& emu = *session.emu;
    emu.StartWithTiming(timing);
    session.RunFrames(100);
    std::string text = kTypedProgram;
    for (char& c : text)
        if (c == '\r') c = '\n';
    session.RunFrames(session.Type(text));
    int frames = 0;
    while (emu.machine.Peek(kTypedDone) != 1 && frames < kTypedFrameLimit) {
        session.RunFrames(50);
        frames += 50;
    }
    if (emu.machine.Peek(kTypedDone) != 1) {
        std::fprintf(stderr, "kestrove_timing: the typed program did not finish\n");
        return false;
    }
    for (int mode = 0; mode <= 6; ++mode) {
        const auto at = static_cast<std::uint16_t>(kTypedFigures + 8 * mode);
        std::printf("%s %d %u %u\n", timing == TimingModel::kCycle ? "cycle" : "instruction", mode,
                    Peek32(emu.machine, at), Peek32(emu.machine, static_cast<std::uint16_t>(at + 4)));
    }
    return true;
}

}  // namespace
}  // namespace kestrove::bench

int main(int argc, char** argv) {
    using namespace kestrove;
    using namespace kestrove::bench;
    const std::string option = argc > 1 ? argv[1] : "";
    if (option == "--program") {
        std::fputs(kTypedProgram, stdout);
        return 0;
    }
    if (option == "--typed")
        return RunTypedProgram(TimingModel::kInstruction) && RunTypedProgram(TimingModel::kCycle) ? 0 : 1;
    if (!option.empty()) {
        std::fprintf(stderr, "usage: kestrove_timing [--program | --typed]\n");
        return 2;
    }
    const long reference = TwoMegahertzTicks();
    std::printf("RAM loop: DEX:BNE x 65536 from RAM, %.1f ms at 2 MHz; ROM loop: BASIC FOR I%%=1 TO 2000:NEXT\n",
                Milliseconds(reference));
    std::printf("%-5s %16s %14s %9s %9s %16s %14s %9s\n", "mode", "RAM instruction", "RAM cycle", "x 2 MHz",
                "x 2 MHz", "ROM instruction", "ROM cycle", "cyc/ins");
    std::printf("%-5s %16s %14s %9s %9s %16s %14s %9s\n", "", "ms", "ms", "ins", "cyc", "ms", "ms", "");
    for (int mode = 0; mode <= 6; ++mode) {
        const std::optional<ModeFigures> instruction = Measure(mode, TimingModel::kInstruction);
        const std::optional<ModeFigures> cycle = Measure(mode, TimingModel::kCycle);
        if (!instruction || !cycle) return 1;
        std::printf("%-5d %16.1f %14.1f %9.2f %9.2f %16.1f %14.1f %9.2f\n", mode, Milliseconds(instruction->ramTicks),
                    Milliseconds(cycle->ramTicks), static_cast<double>(instruction->ramTicks) / reference,
                    static_cast<double>(cycle->ramTicks) / reference, Milliseconds(instruction->romTicks),
                    Milliseconds(cycle->romTicks), static_cast<double>(cycle->romTicks) / instruction->romTicks);
        std::fflush(stdout);
    }
    return 0;
}
