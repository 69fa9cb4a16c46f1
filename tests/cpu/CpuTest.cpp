// The settled details of the processor on flat memory: arithmetic flags, the B flag, stack
// order, the JMP indirect page wrap, and interrupt entry.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "cpu/FlatMemory.h"

namespace kestrove {
namespace {

// Runs the processor over a plain 64K vector through a span. Bytes written by Poke or Load are
// seen by the next Step with no copying, and Ram reads back what the processor stored.
class CpuTest : public ::testing::Test {
protected:
    static constexpr std::uint16_t kCode = 0x2000;

    // Places code at &2000 and points pc at it.
    void Load(std::initializer_list<std::uint8_t> code) {
        std::uint16_t at = kCode;
        for (std::uint8_t byte : code) memory[at++] = byte;
        // Only pc changes. The other registers keep whatever the test set.
        Set([](CpuRegisters& r) { r.pc = kCode; });
    }
    void Poke(std::uint16_t address, std::uint8_t value) { memory[address] = value; }
    void SetIrqVector(std::uint16_t address) {
        // Little-endian: the low byte goes at the vector, the high byte at the vector plus one.
        memory[kIrqVector] = static_cast<std::uint8_t>(address);
        memory[kIrqVector + 1] = static_cast<std::uint8_t>(address >> 8);
    }
    // Changes some registers.
    template <class Change>
    void Set(Change change) {
        // SetRegisters takes the whole register set, so the current values are read first and only
        // the fields the lambda touches change.
        CpuRegisters r = cpu.Registers();
        change(r);
        cpu.SetRegisters(r);
    }
    CpuRegisters R() const { return cpu.Registers(); }
    std::uint8_t Ram(std::uint16_t address) const { return memory[address]; }

    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x10000);
    // `memory` is declared first, so the vector exists and has its 64K before the span over its
    // data is made.
    FlatMemoryCpu cpu{std::span<std::uint8_t, 0x10000>(memory.data(), memory.size()), TimingModel::kCycle};
};

struct ArithmeticCase {
    const char* name;
    std::uint8_t opcode;  // ADC # or SBC #
    // `p` and `expectP` are whole status bytes. The 0x20 in every case is bit 5, which the
    // comparison includes.
    std::uint8_t a, operand, p;
    std::uint8_t expectA, expectP;
};

TEST_F(CpuTest, AdcAndSbcSetResultAndFlags) {
    // For example, &50 + &50 = &A0: two positive operands give a negative result, so N and V are
    // set and C is clear. In decimal mode, &99 + &01 gives &00 with C set, while N is set and Z is
    // clear, following the binary sum &9A.
    const ArithmeticCase cases[] = {
        {"ADC #&50 to &50: signed overflow", 0x69, 0x50, 0x50, 0x20, 0xA0, 0x20 | kFlagN | kFlagV},
        {"ADC #&10 to &50", 0x69, 0x50, 0x10, 0x20, 0x60, 0x20},
        {"SBC #&01 from &00 borrows", 0xE9, 0x00, 0x01, 0x20 | kFlagC, 0xFF, 0x20 | kFlagN},
        {"decimal ADC #&01 to &99: Z from the binary &9A", 0x69, 0x99, 0x01, 0x20 | kFlagD, 0x00,
         0x20 | kFlagD | kFlagC | kFlagN},
        {"decimal SBC #&01 from &00", 0xE9, 0x00, 0x01, 0x20 | kFlagD | kFlagC, 0x99, 0x20 | kFlagD | kFlagN},
        {"decimal ADC #&25 to &48", 0x69, 0x48, 0x25, 0x20 | kFlagD, 0x73, 0x20 | kFlagD},
    };
    // Each case reloads the two bytes and pc, because the previous Step moved pc past them.
    for (const ArithmeticCase& c : cases) {
        Load({c.opcode, c.operand});
        Set([&](CpuRegisters& r) {
            r.a = c.a;
            r.p = c.p;
        });
        cpu.Step();
        EXPECT_EQ(R().a, c.expectA) << c.name;
        EXPECT_EQ(R().p, c.expectP) << c.name;
    }
}


TEST_F(CpuTest, PhpSetsBreakInTheRegisterAndPlpSetsBit5) {
    Load({0x08, 0x68, 0xA9, 0x00, 0x48, 0x28});  // PHP PLA LDA #0 PHA PLP
    Set([](CpuRegisters& r) {
        r.p = 0;
        // S = &FF puts the first push at &01FF.
        r.s = 0xFF;
    });
    cpu.Step();
    EXPECT_EQ(R().p & kFlagB, kFlagB) << "PHP leaves B set in p itself";
    cpu.Step();
    EXPECT_EQ(R().a & (kFlagB | kFlagU), kFlagB) << "the pushed copy has B; bit 5 comes only from reset or PLP";
    cpu.Step();
    cpu.Step();
    cpu.Step();
    // The five steps are PHP, PLA, LDA, PHA and PLP. PLP pulls the 0 pushed by PHA, so bit 5
    // appears and B is gone.
    EXPECT_EQ(R().p, kFlagU) << "PLP sets bit 5";
}


TEST_F(CpuTest, BrkPushesTheAddressAfterItsPaddingByte) {
    SetIrqVector(0x3000);
    Load({0x00, 0xEA});
    Set([](CpuRegisters& r) {
        r.s = 0xFF;
        r.p = kFlagU | kFlagD;
    });
    cpu.Step();
    EXPECT_EQ(R().pc, 0x3000);
    EXPECT_EQ(Ram(0x1FF), 0x20);
    // The pushed return address is &2002, with the high byte &20 at &01FF and the low byte &02 at
    // &01FD+1.
    EXPECT_EQ(Ram(0x1FE), 0x02) << "pushed pc is the BRK's address + 2";
    EXPECT_EQ(Ram(0x1FD), kFlagU | kFlagD | kFlagB);
    EXPECT_EQ(R().p, kFlagU | kFlagD | kFlagB | kFlagI) << "D unchanged, I set";
}


TEST_F(CpuTest, JsrPushesItsLastByteAndRtsAddsOne) {
    Load({0x20, 0x10, 0x20});  // JSR &2010
    Poke(0x2010, 0x60);      // RTS
    Set([](CpuRegisters& r) { r.s = 0xFF; });
    cpu.Step();
    EXPECT_EQ(R().pc, 0x2010);
    EXPECT_EQ(Ram(0x1FF), 0x20);
    // JSR at &2000 pushes &2002, the address of its own last byte. RTS pulls that and adds one,
    // giving &2003.
    EXPECT_EQ(Ram(0x1FE), 0x02);
    cpu.Step();
    EXPECT_EQ(R().pc, 0x2003);
}


TEST_F(CpuTest, JsrReadsItsHighByteAfterPushingSoItsOwnPushCanChangeIt) {
    // JSR &1234 at &01FC with S = &FF: the low byte of the return address, &FE, lands on &01FE,
    // the JSR's own high byte, before the chip reads it.
    const std::uint8_t code[] = {0x20, 0x34, 0x12};
    // The JSR's bytes sit at &01FC-&01FE. It pushes &01 to &01FF, then &FE to &01FE over the
    // operand &12, so the high byte read afterwards is &FE, giving &FE34.
    for (int i = 0; i < 3; ++i) Poke(static_cast<std::uint16_t>(0x01FC + i), code[i]);
    Set([](CpuRegisters& r) {
        r.pc = 0x01FC;
        r.s = 0xFF;
    });
    cpu.Step();
    EXPECT_EQ(R().pc, 0xFE34);
}


TEST_F(CpuTest, JmpIndirectTakesItsHighByteFromTheSamePage) {
    Load({0x6C, 0xFF, 0x10});  // JMP (&10FF)
    Poke(0x10FF, 0x34);
    Poke(0x1000, 0x12);
    // If the high byte were taken from the next page, pc would be &5634. The expected &1234 proves
    // it comes from &1000.
    Poke(0x1100, 0x56);
    cpu.Step();
    EXPECT_EQ(R().pc, 0x1234);
}


TEST_F(CpuTest, AnIrqWaitsForCliAndAnNmiDoesNot) {
    SetIrqVector(0x3000);
    memory[kNmiVector] = 0x00;
    // Sets the NMI vector to &4000, low byte first.
    memory[kNmiVector + 1] = 0x40;
    Load({0xEA, 0x58, 0xEA});  // NOP CLI NOP
    Set([](CpuRegisters& r) {
        r.s = 0xFF;
        r.p = kFlagU | kFlagI;
    });
    cpu.SetIrq(true);
    cpu.Step();
    EXPECT_EQ(R().pc, kCode + 1) << "masked by I";
    cpu.Step();
    EXPECT_EQ(R().pc, 0x3000) << "the interrupt entry follows the CLI at once";
    EXPECT_EQ(Ram(0x1FD) & kFlagB, 0) << "B is cleared in the pushed status";
    // The pushed return address &2002 is the second NOP, the instruction after the CLI.
    EXPECT_EQ(Ram(0x1FE), 0x02);

    // NOPs at both handlers make each Step run one known instruction.
    Poke(0x3000, 0xEA);
    Poke(0x4000, 0xEA);
    cpu.SetIrq(false);
    cpu.PulseNmi();
    cpu.Step();  // the first instruction of the IRQ handler, then the NMI entry
    EXPECT_EQ(R().pc, 0x4000) << "an NMI is taken with I set";
    // The IRQ entry left S at &FC. The NMI then pushes &3001: &30 at &01FC and &01 at &01FB.
    EXPECT_EQ(Ram(0x1FB), 0x01) << "returning to the handler's second instruction";
    cpu.Step();
    EXPECT_EQ(R().pc, 0x4001) << "one edge, one NMI";
}

}  // namespace
}  // namespace kestrove
