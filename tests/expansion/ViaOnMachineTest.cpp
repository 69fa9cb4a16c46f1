// A 6522 VIA plugged into the machine: its timer's interrupts reach the processor through the
// expansion port's IRQ line, and the operating system passes them to a program's handler.
#include "expansion/Via6522.h"

#include "tests/media/MediaTestSupport.h"
#include "tests/support/MachineRig.h"

namespace kestrove::test {
namespace {

TEST(ViaOnMachine, TimerInterruptsReachTheProcessor) {
#ifndef KESTROVE_VIA_TIMER_BIN
    GTEST_SKIP() << "needs ca65 and ld65";
#else
    KESTROVE_REQUIRE_ROMS();
    const std::vector<std::uint8_t> program = ReadPlainFile(KESTROVE_VIA_TIMER_BIN);
    ASSERT_FALSE(program.empty());
    constexpr std::uint16_t kLoad = 0x1100;
    constexpr int kFrames = 100;  // two seconds: 100 time-outs of 20 ms
    for (const bool plugged : {true, false}) {
        Via6522 via(Via6522::kPlus2Base);  // outlives the machine it is plugged into
        MachineRig t;
        ASSERT_TRUE(t.Boot());
        if (plugged) t.machine.expansion().Plug(via);
        t.RunFrames(50);
        Machine& m = t.machine;
        for (std::size_t i = 0; i < program.size(); ++i) m.Poke(static_cast<std::uint16_t>(kLoad + i), program[i]);
        CpuRegisters r = m.Registers();
        r.pc = kLoad;
        m.SetRegisters(r);
        t.RunFrames(kFrames);
        const int count = m.Peek(0x70) | m.Peek(0x71) << 8;
        if (plugged)
            EXPECT_NEAR(count, kFrames, 2) << "one interrupt every 20 ms";
        else
            EXPECT_EQ(count, 0) << "nothing at &FCB0 interrupts";
    }
#endif
}

}  // namespace
}  // namespace kestrove::test
