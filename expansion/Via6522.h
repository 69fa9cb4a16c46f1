#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/ExpansionPort.h"

namespace kestrove {

// Snapshot chunk of a 6522 VIA (class &04): its registers, timers, shift register and lines.
inline constexpr std::uint16_t kChunkVia6522 = 0x04A0;

// The VIA's time is its own clock's cycles: 1 MHz, one for every two of the machine's.
using ViaCycles = std::uint64_t;

// Everything the chip holds, as one plain value: a copy is a snapshot of the chip. Times are
// VIA cycles; a counter "loaded at" a cycle holds its value in that cycle and counts down one
// a cycle after it.
struct Via6522State {
    ViaCycles cycle = 0;  // the chip has been run up to here

    std::uint8_t orb = 0, ora = 0, ddrb = 0, ddra = 0;
    std::uint8_t acr = 0, pcr = 0, ifr = 0, ier = 0;
    std::uint8_t sr = 0;
    // The input pins as the last active CB1 / CA1 edge found them (read with latching on).
    std::uint8_t irbLatch = 0xFF, iraLatch = 0xFF;

    // The lines as the outside drives them; undriven, they are pulled high.
    std::uint8_t portBIn = 0xFF, portAIn = 0xFF;
    bool ca1In = true, ca2In = true, cb1In = true, cb2In = true;

    // Timer 1: its latch, the counter's value at t1Load, whether its next time-out interrupts,
    // and its output on PB7.
    std::uint16_t t1Latch = 0xFFFF;
    ViaCycles t1Load = 0;
    std::uint16_t t1Value = 0xFFFF;
    bool t1Armed = false;
    bool pb7 = true;

    // Timer 2: its low latch, the counter's value at t2Load (in pulse counting, the counter
    // itself), whether reaching the end interrupts.
    std::uint8_t t2LatchLow = 0xFF;
    ViaCycles t2Load = 0;
    std::uint16_t t2Value = 0xFFFF;
    bool t2Armed = false;

    // CA2 and CB2 when they are outputs; a pulse ends at the cycle given.
    bool ca2Out = true, cb2Out = true;
    ViaCycles ca2PulseEnd = DeviceTimers::kNever, cb2PulseEnd = DeviceTimers::kNever;

    // The shift register: running under its own clock, the bits shifted since it started, its
    // clock on CB1 and the cycle of that clock's next edge.
    bool srRunning = false;
    std::uint8_t srBits = 0;
    bool cb1Out = true;
    ViaCycles srNextEdge = DeviceTimers::kNever;

    bool irq = false;  // the IRQ output, as last given to the port
};

// Something wired to the VIA's port B and its CB1 and CB2 lines: a user port device (an SD card
// adapter, a mouse). The VIA tells it when what it drives changes, with the machine's cycle
// (2 MHz) of the change; the peripheral drives the VIA's inputs through SetPortBInput,
// SetCb1Input and SetCb2Input, and may do so from inside these calls (an SPI card answering a
// clock edge with its next data bit).
class ViaPeripheral {
public:
    virtual ~ViaPeripheral() = default;
    // Port B from `at` on: `levels` on the pins of `outputs` (the VIA's outputs; its inputs
    // show as 1s, pulled up).
    virtual void PortBDriven(std::uint8_t levels, std::uint8_t outputs, Cycles at) = 0;
    // CB1 or CB2 from `at` on: `driven` false when the VIA leaves the line to the outside.
    virtual void Cb1Driven(bool level, bool driven, Cycles at) = 0;
    virtual void Cb2Driven(bool level, bool driven, Cycles at) = 0;
};

// The 6522 Versatile Interface Adapter: two 8-bit ports with their data direction registers,
// two 16-bit timers, an 8-bit shift register, the four control lines CA1, CA2, CB1 and CB2, and
// an interrupt output. Sixteen registers at `base` .. `base` + 15 (a ROM box gives its own base:
// the Slogger Plus 2 has its user port VIA at &FCB0):
//
//   0 ORB/IRB   1 ORA/IRA   2 DDRB   3 DDRA   4 T1C-L   5 T1C-H   6 T1L-L   7 T1L-H
//   8 T2C-L     9 T2C-H    10 SR    11 ACR   12 PCR    13 IFR    14 IER    15 ORA, no handshake
//
// It runs on a 1 MHz clock, the machine's 2 MHz cycles halved, and lazily: brought up to date
// at every access and at the cycle its next interrupt is due, which it asks the port for.
//
// Timers: writing T1C-H loads timer 1 from its latch; it counts down each cycle and its
// interrupt flag sets N + 1.5 cycles after the write (seen by a read in the N + 2nd cycle);
// it then reloads from the latch after showing &FFFF for a cycle, so free-running it interrupts
// every N + 2 cycles (one-shot it interrupts once, but counts on). With ACR bit 7 it drives PB7:
// low from the load, high at the time-out one-shot, inverted at each time-out free-running.
// Timer 2 interrupts once, N + 1.5 cycles after T2C-H is written, and counts on through &FFFF;
// with ACR bit 5 it instead counts falling edges on PB6 and interrupts when it reaches zero.
//
// Shift register (ACR bits 4-2): 0 disabled, though CB1's rising edges still shift CB2 in,
// without counting or interrupting; 1 in at timer 2's rate, 2 in at half the clock, 3 in on
// CB1's rising edges; 4 out free-running at timer 2's rate, 5 out at timer 2's rate, 6 out at
// half the clock, 7 out on CB1's falling edges. Bits go out of bit 7 onto CB2 as CB1 falls
// (and back into bit 0) and come in from CB2 into bit 0 as CB1 rises. Under its own clock
// (modes 1, 2, 5, 6) a read or write of SR shifts eight bits, clocking them on CB1, and sets the
// flag at the eighth rising edge; under CB1 (3, 7) the flag sets every eighth bit.
//
// Interrupts: IFR bit 7 reads 1 while any flag is set whose IER bit is set, and the IRQ output
// is then held; IER reads with bit 7 set. Writing IFR clears the flags written as 1; writing
// IER sets (bit 7 = 1) or clears (bit 7 = 0) the bits written as 1. The flags clear as the
// registers behind them are used: CA1/CA2 by a read or write of ORA, CB1/CB2 by ORB (CA2 and
// CB2 not when PCR makes them independent inputs), T1 by reading T1C-L or writing T1C-H or
// T1L-H, T2 by reading T2C-L or writing T2C-H, SR by reading or writing SR.
//
// PCR: CA1 (bit 0) and CB1 (bit 4) interrupt on a rising edge when set, a falling one when
// clear; with latching on (ACR bits 0 and 1) that edge also latches the port's inputs. CA2 (bits
// 3-1) and CB2 (bits 7-5): 0/1 input on a falling edge (1: independent), 2/3 on a rising edge,
// 4 handshake output (low after an ORA read or write, or an ORB write, until the next active
// CA1 / CB1 edge), 5 pulse output (low for the cycle after that access), 6 low, 7 high.
class Via6522 final : public ExpansionDevice {
public:
    static constexpr int kRegisters = 16;
    static constexpr std::uint16_t kPlus2Base = 0xFCB0;

    // Registers.
    static constexpr int kOrb = 0, kOra = 1, kDdrb = 2, kDdra = 3, kT1CL = 4, kT1CH = 5, kT1LL = 6, kT1LH = 7,
                         kT2CL = 8, kT2CH = 9, kSr = 10, kAcr = 11, kPcr = 12, kIfr = 13, kIer = 14,
                         kOraNoHandshake = 15;
    // IFR and IER bits.
    static constexpr std::uint8_t kIrqCa2 = 0x01, kIrqCa1 = 0x02, kIrqSr = 0x04, kIrqCb2 = 0x08, kIrqCb1 = 0x10,
                                  kIrqT2 = 0x20, kIrqT1 = 0x40, kIrqAny = 0x80;

    // At &FC00-&FDFF `base` .. `base` + 15.
    explicit Via6522(std::uint16_t base = kPlus2Base) : base_(base) {}

    std::string_view Name() const override { return "6522 VIA"; }
    // Plugged in on its own: claims its registers and holds its own share of the IRQ line.
    void Attach(ExpansionPort& port) override { Attach(port, *this); }
    // Inside a device that owns it (a ROM box): the VIA claims its registers, but its IRQ is
    // `owner`'s share of the line and its timer `owner`'s, whose TimerDue must call the VIA's.
    void Attach(ExpansionPort& port, ExpansionDevice& owner);
    std::uint8_t Read(std::uint16_t address, Cycles now) override;
    void Write(std::uint16_t address, std::uint8_t value, Cycles now) override;
    std::uint8_t Peek(std::uint16_t address) const override;
    // The reset line clears every register but the timers, their latches and the shift
    // register; power-on starts from a fresh chip.
    void Reset(ResetKind kind, Cycles now) override;
    void TimerDue(Cycles now) override;
    void SaveState(std::vector<StateChunk>& chunks) const override;
    [[nodiscard]] Status LoadState(std::span<const StateChunk> chunks) override;

    // What is wired to port B and CB1/CB2 (not owned; null for nothing). It is told at once
    // what the VIA drives.
    void Connect(ViaPeripheral* peripheral);
    // The outside driving the VIA's inputs from `now` on (the machine's cycles).
    void SetPortBInput(std::uint8_t levels, Cycles now);
    void SetPortAInput(std::uint8_t levels, Cycles now);
    void SetCa1Input(bool level, Cycles now);
    void SetCa2Input(bool level, Cycles now);
    void SetCb1Input(bool level, Cycles now);
    void SetCb2Input(bool level, Cycles now);

    // Brings the chip up to `now`; the peripheral is told of the edges it makes on the way.
    void RunUntil(Cycles now);

    const Via6522State& State() const { return s_; }
    std::uint16_t Base() const { return base_; }
    bool IrqAsserted() const { return s_.irq; }
    // What the VIA drives on CB1 and CB2, and whether it drives them at all.
    bool Cb1Level() const { return Cb1Driven() ? s_.cb1Out : s_.cb1In; }
    bool Cb2Level() const { return Cb2Driven() ? s_.cb2Out : s_.cb2In; }
    bool Cb1Driven() const;
    bool Cb2Driven() const;
    bool Ca2Driven() const { return (s_.pcr & 0x08) != 0; }
    bool Ca2Level() const { return Ca2Driven() ? s_.ca2Out : s_.ca2In; }
    // Port B as the VIA drives it: levels (inputs as 1s) and which pins are outputs.
    std::uint8_t PortBLevels() const;
    std::uint8_t PortBOutputs() const;

private:
    static ViaCycles ToVia(Cycles now) { return now >> 1; }
    static Cycles ToMachine(ViaCycles cycle) { return cycle << 1; }
    int ShiftMode() const { return (s_.acr >> 2) & 7; }
    bool T1FreeRun() const { return (s_.acr & 0x40) != 0; }
    bool T1DrivesPb7() const { return (s_.acr & 0x80) != 0; }
    bool T2CountsPulses() const { return (s_.acr & 0x20) != 0; }
    ViaCycles ShiftHalfPeriod() const;
    std::uint16_t T1Counter(ViaCycles at) const;
    std::uint16_t T2Counter(ViaCycles at) const;
    ViaCycles T1Underflow() const { return s_.t1Load + s_.t1Value + 1; }
    ViaCycles T2Underflow() const { return s_.t2Load + s_.t2Value + 1; }
    std::uint8_t PortAPins() const { return static_cast<std::uint8_t>((s_.ora & s_.ddra) | (s_.portAIn & ~s_.ddra)); }
    std::uint8_t PortBInputs() const { return (s_.acr & 0x02) ? s_.irbLatch : s_.portBIn; }
    std::uint8_t ReadRegister(int reg) const;

    void Advance(ViaCycles target);
    void T1TimeOut(ViaCycles at, std::uint64_t count);
    void ShiftEdge(ViaCycles at);
    void ShiftIn();
    void ShiftOut(ViaCycles at);
    void StartShift(ViaCycles at);
    void SetFlags(std::uint8_t flags);
    void ClearFlags(std::uint8_t flags);
    void UpdateIrq();
    void Schedule();
    ViaCycles NextInterrupt() const;
    void Ca1Edge(bool level);
    void Cb1Edge(bool level, ViaCycles at);
    void SetCb2Out(bool level, ViaCycles at);
    void SetCa2Out(bool level) { s_.ca2Out = level; }
    // Tells the peripheral what the VIA drives, where it has changed since it was last told.
    void NotifyPortB(ViaCycles at);
    void NotifyLines(ViaCycles at);

    std::uint16_t base_;
    Via6522State s_;
    ExpansionPort* port_ = nullptr;
    ExpansionDevice* lines_ = nullptr;  // whose share of the IRQ line and whose timer
    ViaPeripheral* peripheral_ = nullptr;
    Cycles scheduled_ = ExpansionPort::kNever;  // the call last asked of the port
    int calling_ = 0;  // inside a call to the peripheral: its inputs do not run the clock
    // What the peripheral was last told.
    std::uint8_t toldLevels_ = 0xFF, toldOutputs_ = 0;
    bool toldCb1_ = true, toldCb1Driven_ = false, toldCb2_ = true, toldCb2Driven_ = false;
};

}  // namespace kestrove
