// The processor in the Electron: the I/O it never reaches, the ULA's interrupt line and the
// opcodes that lock it while the machine runs on.
#include <fstream>
#include <initializer_list>

#include "tests/support/MachineRig.h"

namespace kestrove::test {
namespace {

class CpuTest : public ::testing::Test {
protected:
    static constexpr std::uint16_t kCode = 0x2000;

    // Places code at &2000 and points pc at it.
    void Load(std::initializer_list<std::uint8_t> code) {
        std::uint16_t at = kCode;
        for (std::uint8_t byte : code) m.Poke(at++, byte);
        // Set copies the registers, lets the lambda change some of them and writes them all back,
        // so the registers it doesn't touch keep their values.
        Set([](CpuRegisters& r) { r.pc = kCode; });
    }
    // The low byte goes to &FFFE and the high byte to &FFFF, the 6502's little-endian vector
    // order.
    void SetIrqVector(std::uint16_t address) {
        m.PatchRom(0xFFFE, static_cast<std::uint8_t>(address));
        m.PatchRom(0xFFFF, static_cast<std::uint8_t>(address >> 8));
    }
    // Changes some registers.
    template <class Change>
    void Set(Change change) {
        CpuRegisters r = m.Registers();
        change(r);
        m.SetRegisters(r);
    }
    CpuRegisters R() const { return m.Registers(); }
    std::uint8_t Ram(std::uint16_t address) const { return m.Peek(address); }

    MachineRig t;
    Machine& m = t.machine;
};

TEST_F(CpuTest, ZeroPageIndexingStaysInPageZeroAndNeverReachesIo) {
    // &F0 + &10 is &100, which wraps to &00 inside page zero. A ULA state identical to the one
    // before shows that no I/O cycle happened.
    Load({0xB5, 0xF0});  // LDA &F0,X with X = &10 reads &0000
    Set([](CpuRegisters& r) { r.x = 0x10; });
    m.Poke(0x0000, 0x5A);
    const UlaState before = m.ula().State();
    m.Step();
    EXPECT_EQ(R().a, 0x5A);
    EXPECT_EQ(m.ula().State(), before) << "no I/O side effect";
}

TEST_F(CpuTest, PendingInterruptIsTakenRightAfterCli) {
    SetIrqVector(0x3000);
    Load({0x58, 0xEA});  // CLI NOP
    Set([](CpuRegisters& r) {
        r.s = 0xFF;
        r.p = kFlagU | kFlagI;
    });
    // The source is enabled through &FE00 before it is raised, so the line is already up when the
    // CLI runs.
    m.WriteByte(0xFE00, kIrqMidFrame);
    m.ula().RaiseInterrupt(kIrqMidFrame);
    m.Step();
    EXPECT_EQ(R().pc, 0x3000) << "the interrupt entry follows the CLI at once";
    EXPECT_EQ(Ram(0x1FD) & kFlagB, 0) << "B is cleared in the pushed status";
    // With s = &FF the pushes land at &1FF (pc high), &1FE (pc low) and &1FD (status). The pushed
    // pc is &2001, just past the one-byte CLI, so its low byte is &01.
    EXPECT_EQ(Ram(0x1FE), 0x01);
    EXPECT_TRUE(m.ula().State().irqLine) << "only software clears the ULA's line";
}

TEST_F(CpuTest, JamLocksTheProcessorUntilAResetWhileFramesRunAndLogsOneLine) {
    SetIrqVector(0x3000);
    m.PatchRom(0xFFFC, 0x00);  // the reset vector: &4000
    m.PatchRom(0xFFFD, 0x40);
    std::FILE* logFile = std::fopen("6502.log", "w");
    m.AttachLog(logFile);
    for (const std::uint8_t jam : {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2}) {
        Load({jam, 0xEA});
        Set([](CpuRegisters& r) {
            r.s = 0xFF;
            r.p = kFlagU;
        });
        m.WriteByte(0xFE05, 0x10);  // no interrupt pending before the JAM
        m.Step();
        // One arrives while the processor is locked.
        m.WriteByte(0xFE00, kIrqEndOfFrame);
        m.ula().RaiseInterrupt(kIrqEndOfFrame);
        const int line = t.display.LineCounter();
        for (int frame = 0; frame < 3; ++frame) m.RunFrame();
        // An unchanged line counter after three RunFrame calls shows that each call ran whole
        // frames even with the processor locked.
        EXPECT_EQ(t.display.LineCounter(), line) << "three whole frames ran";
        EXPECT_TRUE(m.Jammed()) << std::hex << int{jam};
        EXPECT_EQ(R().pc, kCode) << "pc stays on the opcode; no interrupt is taken";
        EXPECT_EQ(R().s, 0xFF) << "nothing was pushed";
        m.Reset();
        EXPECT_FALSE(m.Jammed()) << "a reset starts the processor again";
        EXPECT_EQ(R().pc, 0x4000);
    }
    // The log is detached before the file is closed, so the machine is not left holding a closed
    // FILE pointer.
    m.AttachLog(nullptr);
    std::fclose(logFile);
    std::ifstream log("6502.log");
    std::string first;
    std::getline(log, first);
    EXPECT_EQ(first, "Unrecognised : 02 at 2000") << "one line for each time the processor locked";
    int lines = 1;
    for (std::string line; std::getline(log, line);) ++lines;
    // Twelve opcodes lock the processor once each, so the log must have twelve lines, the first
    // naming the opcode and the pc.
    EXPECT_EQ(lines, 12);
}

}  // namespace
}  // namespace kestrove::test
