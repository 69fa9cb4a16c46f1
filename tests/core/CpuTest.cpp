// The settled details of the processor: arithmetic flags, the B flag, stack order, the JMP
// indirect page wrap, interrupts and the opcodes that lock the processor.
#include <fstream>
#include <initializer_list>

#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

class CpuTest : public ::testing::Test {
protected:
    static constexpr std::uint16_t kCode = 0x2000;

    // Places code at &2000 and points pc at it.
    void Load(std::initializer_list<std::uint8_t> code) {
        std::uint16_t at = kCode;
        for (std::uint8_t byte : code) m.Poke(at++, byte);
        Set([](CpuRegisters& r) { r.pc = kCode; });
    }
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

    TestEmulator t;
    Machine& m = t.emu.machine;
};

struct ArithmeticCase {
    const char* name;
    std::uint8_t opcode;  // ADC # or SBC #
    std::uint8_t a, operand, p;
    std::uint8_t expectA, expectP;
};

TEST_F(CpuTest, AdcAndSbcSetResultAndFlags) {
    const ArithmeticCase cases[] = {
        {"ADC #&50 to &50: signed overflow", 0x69, 0x50, 0x50, 0x20, 0xA0, 0x20 | kFlagN | kFlagV},
        {"ADC #&10 to &50", 0x69, 0x50, 0x10, 0x20, 0x60, 0x20},
        {"SBC #&01 from &00 borrows", 0xE9, 0x00, 0x01, 0x20 | kFlagC, 0xFF, 0x20 | kFlagN},
        {"decimal ADC #&01 to &99: Z from the binary &9A", 0x69, 0x99, 0x01, 0x20 | kFlagD, 0x00,
         0x20 | kFlagD | kFlagC | kFlagN},
        {"decimal SBC #&01 from &00", 0xE9, 0x00, 0x01, 0x20 | kFlagD | kFlagC, 0x99, 0x20 | kFlagD | kFlagN},
        {"decimal ADC #&25 to &48", 0x69, 0x48, 0x25, 0x20 | kFlagD, 0x73, 0x20 | kFlagD},
    };
    for (const ArithmeticCase& c : cases) {
        Load({c.opcode, c.operand});
        Set([&](CpuRegisters& r) {
            r.a = c.a;
            r.p = c.p;
        });
        m.Step();
        EXPECT_EQ(R().a, c.expectA) << c.name;
        EXPECT_EQ(R().p, c.expectP) << c.name;
    }
}

TEST_F(CpuTest, PhpSetsBreakInTheRegisterAndPlpSetsBit5) {
    Load({0x08, 0x68, 0xA9, 0x00, 0x48, 0x28});  // PHP PLA LDA #0 PHA PLP
    Set([](CpuRegisters& r) {
        r.p = 0;
        r.s = 0xFF;
    });
    m.Step();
    EXPECT_EQ(R().p & kFlagB, kFlagB) << "PHP leaves B set in p itself";
    m.Step();
    EXPECT_EQ(R().a & (kFlagB | kFlagU), kFlagB) << "the pushed copy has B; bit 5 comes only from reset or PLP";
    m.Step();
    m.Step();
    m.Step();
    EXPECT_EQ(R().p, kFlagU) << "PLP sets bit 5";
}

TEST_F(CpuTest, BrkPushesTheAddressAfterItsPaddingByte) {
    SetIrqVector(0x3000);
    Load({0x00, 0xEA});
    Set([](CpuRegisters& r) {
        r.s = 0xFF;
        r.p = kFlagU | kFlagD;
    });
    m.Step();
    EXPECT_EQ(R().pc, 0x3000);
    EXPECT_EQ(Ram(0x1FF), 0x20);
    EXPECT_EQ(Ram(0x1FE), 0x02) << "pushed pc is the BRK's address + 2";
    EXPECT_EQ(Ram(0x1FD), kFlagU | kFlagD | kFlagB);
    EXPECT_EQ(R().p, kFlagU | kFlagD | kFlagB | kFlagI) << "D unchanged, I set";
}

TEST_F(CpuTest, JsrPushesItsLastByteAndRtsAddsOne) {
    Load({0x20, 0x10, 0x20});  // JSR &2010
    m.Poke(0x2010, 0x60);      // RTS
    Set([](CpuRegisters& r) { r.s = 0xFF; });
    m.Step();
    EXPECT_EQ(R().pc, 0x2010);
    EXPECT_EQ(Ram(0x1FF), 0x20);
    EXPECT_EQ(Ram(0x1FE), 0x02);
    m.Step();
    EXPECT_EQ(R().pc, 0x2003);
}

TEST_F(CpuTest, JsrReadsItsHighByteAfterPushingSoItsOwnPushCanChangeIt) {
    // JSR &1234 at &01FC with S = &FF: the low byte of the return address, &FE, lands on &01FE,
    // the JSR's own high byte, before the chip reads it.
    const std::uint8_t code[] = {0x20, 0x34, 0x12};
    for (int i = 0; i < 3; ++i) m.Poke(static_cast<std::uint16_t>(0x01FC + i), code[i]);
    Set([](CpuRegisters& r) {
        r.pc = 0x01FC;
        r.s = 0xFF;
    });
    m.Step();
    EXPECT_EQ(R().pc, 0xFE34);
}

TEST_F(CpuTest, JmpIndirectTakesItsHighByteFromTheSamePage) {
    Load({0x6C, 0xFF, 0x10});  // JMP (&10FF)
    m.Poke(0x10FF, 0x34);
    m.Poke(0x1000, 0x12);
    m.Poke(0x1100, 0x56);
    m.Step();
    EXPECT_EQ(R().pc, 0x1234);
}

TEST_F(CpuTest, ZeroPageIndexingStaysInPageZeroAndNeverReachesIo) {
    Load({0xB5, 0xF0});  // LDA &F0,X with X = &10 reads &0000
    Set([](CpuRegisters& r) { r.x = 0x10; });
    m.Poke(0x0000, 0x5A);
    const UlaState before = m.Ula();
    m.Step();
    EXPECT_EQ(R().a, 0x5A);
    EXPECT_EQ(m.Ula(), before) << "no I/O side effect";
}

TEST_F(CpuTest, PendingInterruptIsTakenRightAfterCli) {
    SetIrqVector(0x3000);
    Load({0x58, 0xEA});  // CLI NOP
    Set([](CpuRegisters& r) {
        r.s = 0xFF;
        r.p = kFlagU | kFlagI;
    });
    m.WriteByte(0xFE00, kIrqMidFrame);
    m.RaiseInterrupt(kIrqMidFrame);
    m.Step();
    EXPECT_EQ(R().pc, 0x3000) << "the interrupt entry follows the CLI at once";
    EXPECT_EQ(Ram(0x1FD) & kFlagB, 0) << "B is cleared in the pushed status";
    EXPECT_EQ(Ram(0x1FE), 0x01);
    EXPECT_TRUE(m.Ula().irqLine) << "only software clears the ULA's line";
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
        m.RaiseInterrupt(kIrqEndOfFrame);
        const int line = t.emu.display.LineCounter();
        for (int frame = 0; frame < 3; ++frame) m.RunFrame();
        EXPECT_EQ(t.emu.display.LineCounter(), line) << "three whole frames ran";
        EXPECT_TRUE(m.Jammed()) << std::hex << int{jam};
        EXPECT_EQ(R().pc, kCode) << "pc stays on the opcode; no interrupt is taken";
        EXPECT_EQ(R().s, 0xFF) << "nothing was pushed";
        m.Reset();
        EXPECT_FALSE(m.Jammed()) << "a reset starts the processor again";
        EXPECT_EQ(R().pc, 0x4000);
    }
    m.AttachLog(nullptr);
    std::fclose(logFile);
    std::ifstream log("6502.log");
    std::string first;
    std::getline(log, first);
    EXPECT_EQ(first, "Unrecognised : 02 at 2000") << "one line for each time the processor locked";
    int lines = 1;
    for (std::string line; std::getline(log, line);) ++lines;
    EXPECT_EQ(lines, 12);
}

}  // namespace
}  // namespace kestrove::test
