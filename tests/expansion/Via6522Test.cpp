// The 6522 VIA on its own: timers, shift register, ports, control lines and interrupts, in the
// VIA's 1 MHz cycles (two of the machine's each).
#include "expansion/Via6522.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/expansion/FakeExpansionPort.h"

namespace kestrove::test {
namespace {

// Every rig and the ROM box put their VIA at this base. Register numbers are added to it, and the
// port's claims are indexed by its offset from &FC00.
constexpr std::uint16_t kBase = Via6522::kPlus2Base;

// A VIA plugged into a fake port, driven in its own cycles.
struct ViaRig {
    // Attaching once, before any access, lets the fake port record the IRQ line and the timer
    // requests that the tests check.
    ViaRig() { via.Attach(port); }
    // Doubles the VIA cycle into a machine cycle and sets the port's clock to the same moment, so
    // the chip and the port agree on the time. For example, an access at VIA cycle 100 happens at
    // machine cycle 200.
    std::uint8_t Read(int reg, ViaCycles at) {
        port.now = 2 * at;
        return via.Read(static_cast<std::uint16_t>(kBase + reg), 2 * at);
    }
    void Write(int reg, std::uint8_t value, ViaCycles at) {
        port.now = 2 * at;
        via.Write(static_cast<std::uint16_t>(kBase + reg), value, 2 * at);
    }
    // Reading IFR clears no flag; only the registers listed in FlagsClearAsTheirRegistersAreUsed
    // do. So Flag can be called repeatedly without changing what a later check sees.
    bool Flag(std::uint8_t flag, ViaCycles at) { return (Read(Via6522::kIfr, at) & flag) != 0; }
    // Timer 1 or 2 started with `count` at `at`.
    void StartT1(std::uint16_t count, ViaCycles at) {
        // The low byte goes first. The high-byte write is the one the timing tests measure from:
        // with value n written at cycle w, the time-out falls at w+n+2.
        Write(Via6522::kT1CL, static_cast<std::uint8_t>(count), at);
        Write(Via6522::kT1CH, static_cast<std::uint8_t>(count >> 8), at);
    }
    void StartT2(std::uint16_t count, ViaCycles at) {
        // Same order as StartT1: low byte, then the high byte that starts the count.
        Write(Via6522::kT2CL, static_cast<std::uint8_t>(count), at);
        Write(Via6522::kT2CH, static_cast<std::uint8_t>(count >> 8), at);
    }
    FakeExpansionPort port;
    Via6522 via{kBase};
};

// An SPI device on CB1 (clock) and CB2 (data both ways): it puts the next bit of `send` on CB2
// as the clock falls, and takes CB2 as the clock rises. It keeps every edge of CB1 it hears.
struct SpiDevice final : ViaPeripheral {
    explicit SpiDevice(Via6522& v) : via(v) {}
    void PortBDriven(std::uint8_t levels, std::uint8_t outputs, Cycles) override {
        portB = levels;
        portBOutputs = outputs;
    }
    // Reports that are not driven, and repeats of the current level, are dropped. This way `edges`
    // holds only real changes, and each falling edge takes exactly one bit of `send`.
    void Cb1Driven(bool level, bool driven, Cycles at) override {
        if (!driven || level == cb1) return;
        cb1 = level;
        edges.push_back(at);
        if (!level) {
            // Shifts `send` in int width, so bit `sent` lands in bit 7, most significant bit
            // first. For example, with 0xA6 and sent 1, 0x14C & 0x80 is 0, so CB2 goes low. Once
            // sent reaches 8, every further bit is 0.
            via.SetCb2Input(((send << sent) & 0x80) != 0, at);
            ++sent;
        } else {
            // Samples whatever CB2 shows as the clock rises. When the VIA shifts out, this is the
            // VIA's own output, which is how the tests read back what it sent.
            received = static_cast<std::uint8_t>((received << 1) | (via.Cb2Level() ? 1 : 0));
        }
    }
    void Cb2Driven(bool, bool, Cycles) override {}

    Via6522& via;
    // The line is taken to start high, so the first falling edge counts as a change and an initial
    // report of high is ignored.
    bool cb1 = true;
    std::uint8_t send = 0;
    int sent = 0;
    // Keeps only the last eight bits sampled, so after a free-running stream it holds the final
    // byte.
    std::uint8_t received = 0;
    std::vector<Cycles> edges;
    std::uint8_t portB = 0;
    std::uint8_t portBOutputs = 0;
};

// For each base, the claim covers exactly sixteen offsets from base minus &FC00. For example,
// &FCB0 claims &B0 to &BF, while &AF and &C0 stay unclaimed.
TEST(Via6522, ClaimsItsSixteenRegistersAtTheBaseItIsGiven) {
    for (std::uint16_t base : {std::uint16_t{0xFCB0}, std::uint16_t{0xFC60}, std::uint16_t{0xFDF0}}) {
        FakeExpansionPort port;
        Via6522 via(base);
        via.Attach(port);
        const int first = base - 0xFC00;
        EXPECT_EQ(port.ClaimOf(first - 1), nullptr) << std::hex << base;
        EXPECT_EQ(port.ClaimOf(first), &via) << std::hex << base;
        EXPECT_EQ(port.ClaimOf(first + 15), &via) << std::hex << base;
        EXPECT_EQ(port.ClaimOf(first + 16), nullptr) << std::hex << base;
    }
}

// With n written at w, the flag is still clear at w+n+1 and set at w+n+2. For n=7 and w=100, it is
// clear at 108 and set at 109.
TEST(Via6522, Timer1OneShotInterruptsOnceNPlusOneAndAHalfCyclesAfterTheWrite) {
    for (std::uint16_t n : {0, 1, 7, 0x1234}) {
        ViaRig rig;
        const ViaCycles w = 100;
        rig.StartT1(n, w);
        EXPECT_FALSE(rig.Flag(Via6522::kIrqT1, w + n + 1)) << n;
        EXPECT_TRUE(rig.Flag(Via6522::kIrqT1, w + n + 2)) << n;
        // The counter passes &FFFF and reloads from the latch, but does not interrupt again.
        EXPECT_EQ(rig.Read(Via6522::kT1CH, w + n + 2), 0xFF) << n;
        // The flag is cleared here, so the check below would catch any second time-out in one-shot
        // mode.
        rig.Write(Via6522::kIfr, Via6522::kIrqT1, w + n + 2);
        // One cycle after passing &FFFF, the counter holds the latch again, so its high byte is
        // n's high byte.
        EXPECT_EQ(rig.Read(Via6522::kT1CH, w + n + 3), n >> 8) << n;
        EXPECT_FALSE(rig.Flag(Via6522::kIrqT1, w + 3 * n + 10)) << n;
    }
}

// The counter reads the written value one cycle after the write, then falls by one per cycle:
// count = &105 - (at - 11). At 17 that gives &FF, and at 11+&105 it gives 0.
TEST(Via6522, Timer1CountsDownFromTheValueWritten) {
    ViaRig rig;
    rig.StartT1(0x0105, 10);
    const struct {
        ViaCycles at;
        int count;
    } cases[] = {{11, 0x0105}, {12, 0x0104}, {16, 0x0100}, {17, 0x00FF}, {11 + 0x105, 0}};
    for (const auto& c : cases) {
        const int high = rig.Read(Via6522::kT1CH, c.at);
        EXPECT_EQ(high << 8 | rig.Read(Via6522::kT1CL, c.at), c.count) << c.at;
    }
}

// ACR bit 6 selects free-running. Time-outs fall at w+k(n+2): for n=3 and w=50, that is 55, 60, 65
// and 70. Each time-out is cleared before the next check, so every flag seen is a new one.
TEST(Via6522, Timer1FreeRunningInterruptsEveryNPlusTwoCycles) {
    for (std::uint16_t n : {0, 3, 200}) {
        ViaRig rig;
        rig.Write(Via6522::kAcr, 0x40, 0);
        const ViaCycles w = 50;
        rig.StartT1(n, w);
        for (int k = 1; k <= 4; ++k) {
            const ViaCycles due = w + k * (n + 2);
            EXPECT_FALSE(rig.Flag(Via6522::kIrqT1, due - 1)) << n << " time-out " << k;
            EXPECT_TRUE(rig.Flag(Via6522::kIrqT1, due)) << n << " time-out " << k;
            rig.Write(Via6522::kIfr, Via6522::kIrqT1, due);
        }
    }
}

// With n=10 and w=20, the first time-out is at 32 and the free-running one repeats every 12 cycles
// (32, 44, 56), inverting PB7 each time. In one-shot mode PB7 goes high at 32 and stays high.
TEST(Via6522, Timer1DrivesPb7) {
    const std::uint16_t n = 10;
    const ViaCycles w = 20;
    struct Case {
        std::uint8_t acr;
        std::vector<std::pair<ViaCycles, bool>> pb7;  // at, level
    } cases[] = {
        // One-shot: low from the write, high at the time-out, and high from then on.
        {0x80, {{w + 1, false}, {w + n + 1, false}, {w + n + 2, true}, {w + 2 * n + 4, true}, {w + 5 * n, true}}},
        // Free-running: inverted at every time-out.
        {0xC0, {{w + 1, false}, {w + n + 2, true}, {w + 2 * n + 3, true}, {w + 2 * n + 4, false}, {w + 3 * n + 6, true}}},
    };
    for (const Case& c : cases) {
        ViaRig rig;
        SpiDevice device(rig.via);
        rig.via.Connect(&device);
        rig.Write(Via6522::kAcr, c.acr, 0);
        // DDRB is still 0 here, so PB7 is an output only because ACR bit 7 hands it to timer 1.
        EXPECT_EQ(device.portBOutputs & 0x80, 0x80) << "timer 1 makes PB7 an output";
        rig.StartT1(n, w);
        for (const auto& [at, level] : c.pb7) {
            EXPECT_EQ((rig.Read(Via6522::kOrb, at) & 0x80) != 0, level) << std::hex << int(c.acr) << " at " << std::dec << at;
            // The level read from ORB and the level the peripheral was told must agree at every
            // check.
            EXPECT_EQ((device.portB & 0x80) != 0, level) << "as the peripheral sees it, at " << at;
        }
    }
}

// Timer 2 does not reload. Past zero it goes on to &FFFF, then &FFFE at w+n+3, and a whole &10000
// cycles later it passes zero again without setting the flag.
TEST(Via6522, Timer2OneShotInterruptsOnceAndCountsOn) {
    for (std::uint16_t n : {0, 5, 0x0300}) {
        ViaRig rig;
        const ViaCycles w = 7;
        rig.StartT2(n, w);
        EXPECT_FALSE(rig.Flag(Via6522::kIrqT2, w + n + 1)) << n;
        EXPECT_TRUE(rig.Flag(Via6522::kIrqT2, w + n + 2)) << n;
        EXPECT_EQ(rig.Read(Via6522::kT2CL, w + n + 3), 0xFE) << "past zero it counts on: " << n;
        rig.Write(Via6522::kIfr, Via6522::kIrqT2, w + n + 3);
        EXPECT_FALSE(rig.Flag(Via6522::kIrqT2, w + n + 2 + 0x10000)) << "no second interrupt: " << n;
    }
}

TEST(Via6522, Timer2CountsFallingEdgesOnPb6) {
    ViaRig rig;
    // ACR bit 5 makes timer 2 count PB6 pulses instead of cycles.
    rig.Write(Via6522::kAcr, 0x20, 0);
    rig.StartT2(3, 1);
    ViaCycles at = 10;
    auto pulse = [&] {
        // Each pulse takes two VIA cycles, low then high, and the inputs take machine cycles,
        // hence the doubling. After two pulses `at` is 14 and the count has gone from 3 to 1.
        rig.via.SetPortBInput(0xBF, 2 * at++);  // PB6 low
        rig.via.SetPortBInput(0xFF, 2 * at++);
    };
    pulse();
    pulse();
    EXPECT_EQ(rig.Read(Via6522::kT2CL, at), 1);
    EXPECT_FALSE(rig.Flag(Via6522::kIrqT2, at)) << "time passing does not count";
    pulse();
    EXPECT_TRUE(rig.Flag(Via6522::kIrqT2, at)) << "the third edge brings it to zero";
    EXPECT_EQ(rig.Read(Via6522::kT2CL, at + 1000), 0) << "cycles are not counted";
    // A rising edge alone, and an edge while PB6 is an output, count nothing.
    rig.Write(Via6522::kDdrb, 0x40, at);
    rig.via.SetPortBInput(0xBF, 2 * (at + 1));
    rig.via.SetPortBInput(0xFF, 2 * (at + 2));
    EXPECT_EQ(rig.Read(Via6522::kT2CL, at + 3), 0);
}

TEST(Via6522, InterruptEnableAndFlagRegisters) {
    ViaRig rig;
    // IER reads with bit 7 set even when nothing is enabled.
    EXPECT_EQ(rig.Read(Via6522::kIer, 0), 0x80) << "bit 7 of IER reads 1";
    rig.Write(Via6522::kIer, 0x80 | Via6522::kIrqT1 | Via6522::kIrqCa1, 0);
    EXPECT_EQ(rig.Read(Via6522::kIer, 0), 0x80 | Via6522::kIrqT1 | Via6522::kIrqCa1);
    rig.Write(Via6522::kIer, Via6522::kIrqCa1, 0);  // bit 7 clear: clears the bits written as 1
    EXPECT_EQ(rig.Read(Via6522::kIer, 0), 0x80 | Via6522::kIrqT1);

    // A flag not enabled shows in IFR, without bit 7 and without the IRQ line.
    rig.via.SetCa1Input(false, 2);  // CA1 falling: active by default
    EXPECT_EQ(rig.Read(Via6522::kIfr, 1), Via6522::kIrqCa1);
    EXPECT_FALSE(rig.port.irq);
    // Enabling it raises both.
    rig.Write(Via6522::kIer, 0x80 | Via6522::kIrqCa1, 2);
    EXPECT_EQ(rig.Read(Via6522::kIfr, 2), 0x80 | Via6522::kIrqCa1);
    EXPECT_TRUE(rig.port.irq);
    // Writing IFR clears the flags written as 1 (bit 7 does nothing).
    rig.Write(Via6522::kIfr, 0x80, 3);
    EXPECT_TRUE(rig.port.irq);
    rig.Write(Via6522::kIfr, Via6522::kIrqCa1, 3);
    EXPECT_EQ(rig.Read(Via6522::kIfr, 3), 0);
    EXPECT_FALSE(rig.port.irq);
}

TEST(Via6522, AnEnabledTimerAsksToBeCalledAndRaisesTheIrqThen) {
    ViaRig rig;
    rig.Write(Via6522::kIer, 0x80 | Via6522::kIrqT1, 0);
    rig.StartT1(1000, 10);
    // The request is in machine cycles: 2 × (10 + 1000 + 2) = 2024.
    ASSERT_EQ(rig.port.timer, 2 * (10 + 1000 + 2)) << "the machine cycle of the time-out";
    EXPECT_FALSE(rig.port.irq);
    // This stands in for the port's scheduler: it calls late, clears its timer as it calls, and
    // the VIA must catch up to the late time.
    rig.port.now = rig.port.timer + 90;  // the call comes late, at the end of a scanline
    rig.port.timer = ExpansionPort::kNever;  // taken off as it is made
    rig.via.TimerDue(rig.port.now);
    EXPECT_TRUE(rig.port.irq);
    // Halving turns the machine time back into a VIA cycle for the rig.
    rig.Read(Via6522::kT1CL, rig.port.now / 2);
    EXPECT_FALSE(rig.port.irq) << "reading T1C-L clears the flag";
    EXPECT_EQ(rig.port.timer, ExpansionPort::kNever) << "one-shot: nothing more to wait for";
}

TEST(Via6522, FlagsClearAsTheirRegistersAreUsed) {
    enum Access { kRead, kWrite };
    struct Case {
        std::uint8_t flag;
        int reg;
        Access access;
        bool clears;
    } cases[] = {
        {Via6522::kIrqCa1, Via6522::kOra, kRead, true},
        {Via6522::kIrqCa1, Via6522::kOra, kWrite, true},
        {Via6522::kIrqCa1, Via6522::kOraNoHandshake, kRead, false},
        {Via6522::kIrqCb1, Via6522::kOrb, kRead, true},
        {Via6522::kIrqCb1, Via6522::kOrb, kWrite, true},
        {Via6522::kIrqT1, Via6522::kT1CL, kRead, true},
        {Via6522::kIrqT1, Via6522::kT1CH, kRead, false},
        {Via6522::kIrqT1, Via6522::kT1LH, kWrite, true},
        {Via6522::kIrqT1, Via6522::kT1LL, kWrite, false},
        {Via6522::kIrqT2, Via6522::kT2CL, kRead, true},
        {Via6522::kIrqT2, Via6522::kT2CH, kRead, false},
        {Via6522::kIrqSr, Via6522::kSr, kRead, true},
        {Via6522::kIrqSr, Via6522::kSr, kWrite, true},
    };
    for (const Case& c : cases) {
        ViaRig rig;
        // Raise the flag the way the chip does.
        if (c.flag == Via6522::kIrqCa1) rig.via.SetCa1Input(false, 2);
        if (c.flag == Via6522::kIrqCb1) rig.via.SetCb1Input(false, 2);
        if (c.flag == Via6522::kIrqT1) rig.StartT1(0, 1);
        if (c.flag == Via6522::kIrqT2) rig.StartT2(0, 1);
        // ACR &08 is mode 2, shifting in at the VIA's own rate. The SR read starts eight bits that
        // end 16 cycles later, well before the check at 40.
        if (c.flag == Via6522::kIrqSr) {
            rig.Write(Via6522::kAcr, 2 << 2, 0);
            rig.Read(Via6522::kSr, 1);
        }
        // Every source above has raised its flag by cycle 40: the timers, started with 0 at 1,
        // time out at 3.
        ASSERT_TRUE(rig.Flag(c.flag, 40)) << "flag " << int(c.flag);
        if (c.access == kRead)
            rig.Read(c.reg, 41);
        else
            rig.Write(c.reg, 0, 41);
        EXPECT_EQ(rig.Flag(c.flag, 41), !c.clears) << "flag " << int(c.flag) << ", register " << c.reg << (c.access == kRead ? " read" : " written");
    }
}

// The mode sits in ACR bits 2 to 4. Each case takes 16 half periods: one cycle each for modes 2
// and 6, and t2Latch+2 cycles for modes 1 and 5. For example, a latch of 10 gives 16 × 12 = 192.
TEST(Via6522, ShiftRegisterUnderItsOwnClockShiftsEightBitsThenInterrupts) {
    struct Case {
        int mode;
        std::uint8_t t2Latch;
        ViaCycles cycles;  // from the access to the eighth rising edge of CB1
    } cases[] = {{2, 0, 16}, {6, 0, 16}, {1, 3, 16 * 5}, {5, 0, 16 * 2}, {5, 10, 16 * 12}};
    for (const Case& c : cases) {
        ViaRig rig;
        SpiDevice device(rig.via);
        rig.via.Connect(&device);
        device.send = 0xA6;
        // Only the low latch byte is written. It sets the rate in modes 1 and 5, while modes 2 and
        // 6 run at the same 16 cycles whatever it holds.
        rig.Write(Via6522::kT2CL, c.t2Latch, 0);
        rig.Write(Via6522::kAcr, static_cast<std::uint8_t>(c.mode << 2), 0);
        const ViaCycles start = 10;
        // Modes 4 to 7 shift out and the rest shift in; out modes start with an SR write, in modes
        // with an SR read.
        const bool out = c.mode >= 4;
        if (out)
            rig.Write(Via6522::kSr, 0x3C, start);
        else
            rig.Read(Via6522::kSr, start);
        EXPECT_TRUE(rig.via.Cb1Driven());
        EXPECT_FALSE(rig.Flag(Via6522::kIrqSr, start + c.cycles - 1)) << "mode " << c.mode;
        EXPECT_TRUE(rig.Flag(Via6522::kIrqSr, start + c.cycles)) << "mode " << c.mode;
        // Eight falling and eight rising edges; the last one, the eighth rise, lands at the
        // expected machine cycle.
        EXPECT_EQ(device.edges.size(), 16u) << "mode " << c.mode;
        EXPECT_EQ(device.edges.back(), 2 * (start + c.cycles)) << "mode " << c.mode;
        if (out) {
            EXPECT_EQ(device.received, 0x3C) << "what went out on CB2, mode " << c.mode;
            // Shifting out rotates the register, so after eight shifts it holds the byte it
            // started with.
            EXPECT_EQ(rig.Read(Via6522::kSr, start + c.cycles), 0x3C) << "the bits go round into bit 0";
        } else {
            EXPECT_EQ(rig.Read(Via6522::kSr, start + c.cycles), 0xA6) << "what came in on CB2, mode " << c.mode;
        }
        EXPECT_EQ(device.edges.size(), 16u) << "the clock stops after eight bits, mode " << c.mode;
    }
}

// Mode 4 at latch 0: two cycles per half period, four per bit. Three bytes end at 1 + 96, with 48
// edges and no flag, and the last byte the device received is again &81.
TEST(Via6522, FreeRunningShiftOutGoesOnWithoutInterrupting) {
    ViaRig rig;
    SpiDevice device(rig.via);
    rig.via.Connect(&device);
    rig.Write(Via6522::kT2CL, 0, 0);
    rig.Write(Via6522::kSr, 0x81, 0);
    rig.Write(Via6522::kAcr, 4 << 2, 1);
    // Three bytes' worth, each bit two half periods of two cycles.
    EXPECT_FALSE(rig.Flag(Via6522::kIrqSr, 1 + 3 * 8 * 4));
    EXPECT_EQ(device.edges.size(), 3u * 16);
    EXPECT_EQ(device.received, 0x81);
}

TEST(Via6522, ShiftRegisterUnderCb1FromOutside) {
    struct Case {
        int mode;
        bool interrupts;
    } cases[] = {{0, false}, {3, true}};
    for (const Case& c : cases) {
        // The MMFS user-port way: CB1 clocked from outside (a port B line looped to it), the
        // card's data on CB2, the byte read from SR.
        ViaRig rig;
        rig.Write(Via6522::kAcr, static_cast<std::uint8_t>(c.mode << 2), 0);
        rig.Read(Via6522::kSr, 1);
        const std::uint8_t byte = 0x5B;
        // `at` counts machine cycles here, since the inputs take them directly. Each bit lowers
        // CB1, sets CB2, then raises CB1 to sample.
        Cycles at = 10;
        for (int bit = 7; bit >= 0; --bit) {
            rig.via.SetCb1Input(false, at++);
            rig.via.SetCb2Input(((byte >> bit) & 1) != 0, at++);
            rig.via.SetCb1Input(true, at++);
        }
        EXPECT_EQ(rig.Flag(Via6522::kIrqSr, at), c.interrupts) << "mode " << c.mode;
        EXPECT_EQ(rig.Read(Via6522::kSr, at), byte) << "mode " << c.mode;
        // Under an outside clock the VIA leaves CB1 undriven.
        EXPECT_FALSE(rig.via.Cb1Driven()) << "mode " << c.mode;
    }
}

TEST(Via6522, ShiftOutUnderCb1FromOutside) {
    ViaRig rig;
    rig.Write(Via6522::kAcr, 7 << 2, 0);
    rig.Write(Via6522::kSr, 0xC5, 1);
    std::uint8_t seen = 0;
    Cycles at = 10;
    // CB2 is sampled after each falling edge. The flag stays clear until the eighth rise, and
    // `at`/2 converts to the rig's VIA cycles.
    for (int bit = 0; bit < 8; ++bit) {
        EXPECT_FALSE(rig.Flag(Via6522::kIrqSr, at / 2)) << bit;
        rig.via.SetCb1Input(false, at += 2);
        seen = static_cast<std::uint8_t>(seen << 1 | (rig.via.Cb2Level() ? 1 : 0));
        rig.via.SetCb1Input(true, at += 2);
    }
    EXPECT_EQ(seen, 0xC5);
    EXPECT_TRUE(rig.Flag(Via6522::kIrqSr, at / 2));
}

TEST(Via6522, PortBReadsOutputsAndInputsAndLatchesOnCb1) {
    for (bool latching : {false, true}) {
        ViaRig rig;
        // The low four bits read ORB's output 5. The high four come from the pins, or from the
        // latch when ACR bit 1 is set. Latching gives &35 and not latching gives &C5.
        rig.Write(Via6522::kDdrb, 0x0F, 0);
        rig.Write(Via6522::kOrb, 0xF5, 0);
        rig.Write(Via6522::kPcr, 0x10, 0);  // CB1 active on a rising edge
        rig.Write(Via6522::kAcr, latching ? 0x02 : 0x00, 0);
        rig.via.SetCb1Input(false, 2);
        rig.via.SetPortBInput(0x3C, 4);
        rig.via.SetCb1Input(true, 6);  // latches 0x3C
        rig.via.SetPortBInput(0xC3, 8);
        // The read at VIA cycle 5 is machine 10, after both the latch at 6 and the new pins at 8.
        EXPECT_EQ(rig.Read(Via6522::kOrb, 5), ((latching ? 0x3C : 0xC3) & 0xF0) | 0x05) << latching;
    }
}

TEST(Via6522, PortAReadsItsPinsAndLatchesOnCa1) {
    ViaRig rig;
    // ACR bit 0 latches port A at the active CA1 edge, which is falling with PCR 0.
    rig.Write(Via6522::kAcr, 0x01, 0);
    rig.via.SetPortAInput(0x12, 2);
    rig.via.SetCa1Input(false, 4);  // active falling edge: latches
    rig.via.SetPortAInput(0x34, 6);
    EXPECT_EQ(rig.Read(Via6522::kOraNoHandshake, 4), 0x12);
    // With latching off, the same read shows the pins, &34.
    rig.Write(Via6522::kAcr, 0x00, 4);
    EXPECT_EQ(rig.Read(Via6522::kOraNoHandshake, 4), 0x34);
}

// PCR &11 makes CA1 (bit 0) and CB1 (bit 4) rising-active while CA2 and CB2 stay falling-active
// inputs. &CC puts CA2 and CB2 in manual-low output, so their edges flag nothing.
TEST(Via6522, ControlLineEdgesFollowPcr) {
    struct Case {
        std::uint8_t pcr;
        bool rising;  // the edge made
        std::uint8_t flags;
    } cases[] = {
        {0x00, false, Via6522::kIrqCa1 | Via6522::kIrqCa2 | Via6522::kIrqCb1 | Via6522::kIrqCb2},
        {0x00, true, 0},
        {0x11, true, Via6522::kIrqCa1 | Via6522::kIrqCb1},
        {0x11, false, Via6522::kIrqCa2 | Via6522::kIrqCb2},
        {0x44, true, Via6522::kIrqCa2 | Via6522::kIrqCb2},  // CA2, CB2 on rising edges
        {0xCC, false, Via6522::kIrqCa1 | Via6522::kIrqCb1},  // CA2, CB2 outputs: no flags
    };
    for (const Case& c : cases) {
        ViaRig rig;
        rig.Write(Via6522::kPcr, c.pcr, 0);
        const bool from = !c.rising;
        // Pass 0 sets the starting level and then clears every flag that level raised. Pass 1
        // makes the one edge being tested.
        for (int pass = 0; pass < 2; ++pass) {
            const bool level = pass == 0 ? from : c.rising;
            rig.via.SetCa1Input(level, 2 + pass);
            rig.via.SetCa2Input(level, 2 + pass);
            rig.via.SetCb1Input(level, 2 + pass);
            rig.via.SetCb2Input(level, 2 + pass);
            if (pass == 0) rig.Write(Via6522::kIfr, 0x7F, 1);
        }
        EXPECT_EQ(rig.Read(Via6522::kIfr, 4), c.flags) << std::hex << "PCR " << int(c.pcr) << (c.rising ? " rising" : " falling");
    }
}

TEST(Via6522, Cb2HandshakeAndPulseOutputs) {
    {
        ViaRig rig;
        // After the ORB write CB2 goes low, a read leaves it alone, and the active falling CB1
        // edge raises it.
        rig.Write(Via6522::kPcr, 0x80, 0);  // CB2 handshake, CB1 falling edge active
        EXPECT_TRUE(rig.via.Cb2Level());
        rig.Write(Via6522::kOrb, 0x00, 1);
        EXPECT_FALSE(rig.via.Cb2Level()) << "low after the write";
        rig.Read(Via6522::kOrb, 2);
        EXPECT_FALSE(rig.via.Cb2Level()) << "a read leaves it";
        rig.via.SetCb1Input(false, 10);
        EXPECT_TRUE(rig.via.Cb2Level()) << "high again at the active CB1 edge";
    }
    {
        ViaRig rig;
        rig.Write(Via6522::kPcr, 0xA0, 0);  // CB2 pulse
        rig.Write(Via6522::kOrb, 0x00, 5);
        EXPECT_FALSE(rig.via.Cb2Level());
        // RunUntil takes machine cycles: 12 is VIA cycle 6, one cycle after the write at 5.
        rig.via.RunUntil(2 * 6);
        EXPECT_TRUE(rig.via.Cb2Level()) << "one cycle later";
    }
    {
        ViaRig rig;
        rig.Write(Via6522::kPcr, 0x08, 0);  // CA2 handshake
        rig.Read(Via6522::kOra, 1);
        EXPECT_FALSE(rig.via.Ca2Level()) << "a read of ORA handshakes";
        rig.via.SetCa1Input(false, 4);
        EXPECT_TRUE(rig.via.Ca2Level());
        // VIA cycle 3 is machine 6, after the CA1 edge at machine 4, so PCR &0C overrides a high
        // CA2.
        rig.Write(Via6522::kPcr, 0x0C, 3);
        EXPECT_FALSE(rig.via.Ca2Level()) << "manual low";
    }
}

TEST(Via6522, PeripheralSeesPortBAndTheLinesItDrives) {
    ViaRig rig;
    SpiDevice device(rig.via);
    rig.via.Connect(&device);
    EXPECT_EQ(device.portBOutputs, 0);
    // The device starts with portB 0, so reading &FF before any write shows that Connect reported
    // the levels at once.
    EXPECT_EQ(device.portB, 0xFF) << "inputs pulled up";
    rig.Write(Via6522::kOrb, 0x01, 1);
    rig.Write(Via6522::kDdrb, 0x03, 2);
    EXPECT_EQ(device.portBOutputs, 0x03);
    // PB0 outputs 1 and PB1 outputs 0, while the inputs stay high: &FF with bit 1 clear is &FD.
    EXPECT_EQ(device.portB, 0xFD);
}

TEST(Via6522, ResetClearsTheRegistersButNotTheTimers) {
    ViaRig rig;
    rig.Write(Via6522::kDdrb, 0xFF, 0);
    rig.Write(Via6522::kIer, 0xFF, 0);
    rig.Write(Via6522::kSr, 0x42, 0);
    rig.StartT1(0x2000, 0);
    // Machine cycle 200 is VIA cycle 100.
    rig.via.Reset(ResetKind::kBreak, 2 * 100);
    EXPECT_EQ(rig.Read(Via6522::kDdrb, 100), 0);
    EXPECT_EQ(rig.Read(Via6522::kIer, 100), 0x80);
    EXPECT_EQ(rig.Read(Via6522::kSr, 100), 0x42);
    // Started at 0 with &2000, the counter at 101 holds &2000 - 100 = &1F9C, so its high byte is
    // &1F.
    EXPECT_EQ(rig.Read(Via6522::kT1CH, 101), 0x1F) << "timer 1 went on counting";
}

TEST(Via6522, SnapshotRestoresTheChipAtAnotherTime) {
    ViaRig rig;
    // Free-running timer 1 with its interrupt enabled, so a timer request is pending when the
    // state is saved.
    rig.Write(Via6522::kAcr, 0x40, 0);
    rig.Write(Via6522::kIer, 0x80 | Via6522::kIrqT1, 0);
    rig.StartT1(300, 10);
    rig.Write(Via6522::kOrb, 0x5A, 11);
    rig.Write(Via6522::kDdrb, 0xF0, 11);
    std::vector<StateChunk> chunks;
    rig.port.now = 2 * 110;
    // Bringing the chip up to machine time 220 first means the snapshot holds VIA time 110.
    rig.via.RunUntil(rig.port.now);
    rig.via.SaveState(chunks);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].id, kChunkVia6522);

    ViaRig other;
    other.port.now = 2 * 5000;
    ASSERT_TRUE(other.via.LoadState(chunks));
    // 100 cycles after the load, as 100 cycles after the save: timer 1 counts 300..0 from 11.
    EXPECT_EQ(other.Read(Via6522::kT1CL, 5000), rig.Read(Via6522::kT1CL, 110));
    // ORB &5A through DDRB &F0 gives the high nibble &5, and the low input pins read high: &5F.
    EXPECT_EQ(other.Read(Via6522::kOrb, 5000), 0x5F);
    EXPECT_FALSE(other.Flag(Via6522::kIrqT1, 5000 + 201));
    // The time-out in the saved chip falls at 10 + 302 = 312, which is 202 cycles after the save.
    // So the restored one times out at 5202.
    EXPECT_TRUE(other.Flag(Via6522::kIrqT1, 5000 + 202));
    // Once the enabled flag is already set, the VIA asks the port for no further call.
    EXPECT_EQ(other.port.timer, ExpansionPort::kNever) << "the flag is set: nothing to wait for";
}

TEST(Via6522, DamagedSnapshotIsRefusedAndChangesNothing) {
    ViaRig rig;
    rig.Write(Via6522::kOrb, 0x5A, 1);
    rig.Write(Via6522::kDdrb, 0xFF, 1);
    std::vector<StateChunk> chunks;
    rig.via.SaveState(chunks);
    const std::vector<std::uint8_t> good = chunks[0].bytes;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"short", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"long", [&] { auto b = good; b.push_back(0); return b; }()},
        {"another version", [&] { auto b = good; b[0] = 99; return b; }()},
    };
    for (const Case& c : cases) {
        ViaRig target;
        target.Write(Via6522::kDdrb, 0xFF, 1);
        target.Write(Via6522::kOrb, 0x33, 1);
        // The chunk keeps the VIA's id, so the loader has to look at the bytes to refuse it.
        const std::vector<StateChunk> bad = {{kChunkVia6522, c.bytes}};
        const Status loaded = target.via.LoadState(bad);
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_NE(loaded.reason().find("&04A0"), std::string::npos) << c.what;
        // With DDRB all outputs, reading ORB as &33 shows that the refused load changed nothing.
        EXPECT_EQ(target.Read(Via6522::kOrb, 2), 0x33) << c.what;
    }
}

// A ROM box with a VIA inside: the box is the device on the port, the VIA answers at its registers.
class RomBox final : public ExpansionDevice {
public:
    std::string_view Name() const override { return "ROM box"; }
    // The VIA is attached with the box as its owner, so the port's timer and IRQ name the box.
    void Attach(ExpansionPort& port) override { via.Attach(port, *this); }
    // The box itself answers nothing: its sixteen addresses are claimed by the VIA.
    std::uint8_t Read(std::uint16_t, Cycles) override { return 0; }
    void Write(std::uint16_t, std::uint8_t, Cycles) override {}
    std::uint8_t Peek(std::uint16_t) const override { return 0; }
    void TimerDue(Cycles now) override { via.TimerDue(now); }
    Via6522 via{kBase};
};

TEST(Via6522, InsideAnotherDeviceUsesThatDevicesLineAndTimer) {
    FakeExpansionPort port;
    RomBox box;
    box.Attach(port);
    EXPECT_EQ(port.ClaimOf(kBase - 0xFC00), &box.via) << "the VIA answers at its registers";
    // These calls go straight to the VIA, so the times are machine cycles, not the rig's VIA
    // cycles.
    box.via.Write(kBase + Via6522::kIer, 0x80 | Via6522::kIrqT1, 0);
    box.via.Write(kBase + Via6522::kT1CL, 10, 0);
    box.via.Write(kBase + Via6522::kT1CH, 0, 0);
    EXPECT_EQ(port.timerFor, &box);
    // As the port would, the test jumps to the requested time and calls the owner, which passes
    // the call on to the VIA.
    port.now = port.timer;
    box.TimerDue(port.now);
    EXPECT_TRUE(port.irq);
    EXPECT_EQ(port.irqFrom, &box);
}

TEST(Via6522, PeekShowsTheChipAsItIsNowWithoutSideEffects) {
    ViaRig rig;
    rig.StartT1(10, 0);
    // Timer 1 timed out at VIA cycle 12. Machine 100 is VIA 50, and no access has brought the chip
    // up to date since then.
    rig.port.now = 2 * 50;  // time-out long past, nothing has asked the VIA since
    // The value is exactly the flag, without bit 7, because no interrupt is enabled.
    EXPECT_EQ(rig.via.Peek(kBase + Via6522::kIfr), Via6522::kIrqT1);
    rig.via.Peek(kBase + Via6522::kT1CL);
    EXPECT_TRUE(rig.Flag(Via6522::kIrqT1, 50)) << "reading T1C-L through Peek cleared nothing";
}

}  // namespace
}  // namespace kestrove::test
