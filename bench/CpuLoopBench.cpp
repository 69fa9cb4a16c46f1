// The processor alone: a machine-code loop in RAM with interrupts masked and no renderer, so
// the figure is the instruction loop, the bus timing and the scanline clock with nothing else.
#include <array>
#include <cstdint>

#include "bench/Bench.h"
#include "bench/BenchSupport.h"

namespace kestrove::bench {

namespace {

constexpr int kMeasuredFrames = 3000;  // 60 emulated seconds
constexpr std::uint16_t kLoopAddress = 0x0E00;
constexpr std::uint8_t kInterruptMask = 0x04;

// Reads, adds to and writes back a page of RAM, keeping a count in zero page:
//   LDY #0 / loop: LDX #0 / inner: LDA &3000,X / CLC / ADC #1 / STA &3000,X / STA &70 / INX /
//   BNE inner / INY / JMP loop
constexpr std::array<std::uint8_t, 22> kLoop = {0xA0, 0x00, 0xA2, 0x00, 0xBD, 0x00, 0x30, 0x18, 0x69, 0x01, 0x9D,
                                                0x00, 0x30, 0x85, 0x70, 0xE8, 0xD0, 0xF2, 0xC8, 0x4C, 0x02, 0x0E};

}  // namespace

Result CpuLoop() {
    Session session;
    if (!session.Boot()) return {};
    session.RunFrames(100);

    Machine& m = session.emu->machine;
    for (std::size_t i = 0; i < kLoop.size(); ++i)
        m.WriteByte(static_cast<std::uint16_t>(kLoopAddress + i), kLoop[i]);
    CpuRegisters r = m.Registers();
    r.pc = kLoopAddress;
    r.p |= kInterruptMask;
    m.SetRegisters(r);
    session.emu->display.SelectRenderer(RendererKind::kNone);

    const auto start = std::chrono::steady_clock::now();
    session.Run(kMeasuredFrames);
    return {FramesToSeconds(kMeasuredFrames), SecondsSince(start), {}};
}

}  // namespace kestrove::bench
