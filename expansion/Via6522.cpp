/*
 * Emulates a 6522 VIA lazily. Its state s_ stands still until a register access, an input change
 * or a scheduled call brings it up to machine time through RunUntil, whose Advance handles timer
 * time-outs, shift-clock edges and pulse ends in time order. Schedule then asks the port to call
 * back when the next enabled interrupt flag could be set, so the IRQ, raised through UpdateIrq,
 * comes on time. A connected peripheral hears port B and CB1/CB2 changes only when they differ
 * from what it was last told. Snapshots store times relative to the VIA's cycle.
 */
#include "expansion/Via6522.h"

#include <algorithm>

#include "expansion/StateBytes.h"

namespace kestrove {

namespace {

constexpr ViaCycles kNever = DeviceTimers::kNever;
constexpr std::uint8_t kStateVersion = 1;

// A shift register clocked by the VIA itself waits at most this long for its next edge (timer 2's
// low latch, &FF, plus two).
constexpr ViaCycles kLongestShiftHalfPeriod = 0xFF + 2;

// ACR bits.
constexpr std::uint8_t kAcrLatchA = 0x01;
constexpr std::uint8_t kAcrLatchB = 0x02;

// The CA2 / CB2 modes of PCR (three bits each).
constexpr int kControlIndependentFalling = 1;
// PCR control values below kControlHandshake make the line an input; from there up it is an
// output, and any output value but kControlLow, 7 included, drives it high.
constexpr int kControlIndependentRising = 3;
constexpr int kControlHandshake = 4;
constexpr int kControlPulse = 5;
constexpr int kControlLow = 6;

// Independent modes keep the CA2 or CB2 flag when port A or B is read or written; the other input
// modes clear it along with CA1 or CB1.
bool Independent(int control) { return control == kControlIndependentFalling || control == kControlIndependentRising; }
// Inputs 0 and 1 interrupt on a falling edge, 2 and 3 on a rising one.
bool RisingActive(int control) { return (control & 2) != 0; }

}  // namespace

void Via6522::Attach(ExpansionPort& port, ExpansionDevice& owner) {
    port_ = &port;
    lines_ = &owner;
    // kRegisters addresses from the VIA's base are claimed, as offsets from &FC00.
    const int first = static_cast<int>(base_) - 0xFC00;
    port.Claim(*this, first, first + kRegisters - 1);
    // Forcing irq false makes UpdateIrq tell the new port about any interrupt already pending, and
    // clearing scheduled_ means Schedule compares against no earlier request.
    s_.irq = false;
    UpdateIrq();
    scheduled_ = kNever;
    Schedule();
}

// --- the lines ----------------------------------------------------------------------------------

bool Via6522::Cb1Driven() const {
    const int mode = ShiftMode();
    // Shift modes 0 (off), 3 and 7 (clocked from outside) leave CB1 to the outside; every other
    // mode drives it as the shift clock.
    return mode != 0 && mode != 3 && mode != 7;
}

bool Via6522::Cb2Driven() const {
    const int mode = ShiftMode();
    // Modes 4 to 7 shift out on CB2 and modes 1 to 3 shift in from it; only with the shift
    // register off does PCR decide, driving CB2 in its output modes.
    if (mode >= 4) return true;
    if (mode != 0) return false;  // shifting in: CB2 is the data coming in
    return ((s_.pcr >> 5) & 7) >= kControlHandshake;
}

std::uint8_t Via6522::PortBOutputs() const { return static_cast<std::uint8_t>(s_.ddrb | (T1DrivesPb7() ? 0x80 : 0)); }

std::uint8_t Via6522::PortBLevels() const {
    // Input bits read high, as if pulled up: DDRB &0F with ORB &05 gives &F5.
    std::uint8_t levels = static_cast<std::uint8_t>((s_.orb & s_.ddrb) | ~s_.ddrb);
    if (T1DrivesPb7()) levels = static_cast<std::uint8_t>((levels & 0x7F) | (s_.pb7 ? 0x80 : 0));
    return levels;
}

void Via6522::NotifyPortB(ViaCycles at) {
    if (!peripheral_) return;
    const std::uint8_t levels = PortBLevels();
    const std::uint8_t outputs = PortBOutputs();
    // Nothing is sent when neither the levels nor the output mask changed, so repeated writes of
    // one value reach the peripheral once.
    if (levels == toldLevels_ && outputs == toldOutputs_) return;
    toldLevels_ = levels;
    toldOutputs_ = outputs;
    // calling_ is raised while the peripheral runs, so an input it sets back during the call does
    // not advance the VIA part-way through the current step.
    ++calling_;
    peripheral_->PortBDriven(levels, outputs, ToMachine(at));
    --calling_;
}

void Via6522::NotifyLines(ViaCycles at) {
    if (!peripheral_) return;
    ++calling_;
    const bool cb1Driven = Cb1Driven();
    // A line the VIA does not drive is reported high, with driven false.
    const bool cb1 = cb1Driven ? s_.cb1Out : true;
    if (cb1 != toldCb1_ || cb1Driven != toldCb1Driven_) {
        toldCb1_ = cb1;
        toldCb1Driven_ = cb1Driven;
        peripheral_->Cb1Driven(cb1, cb1Driven, ToMachine(at));
    }
    const bool cb2Driven = Cb2Driven();
    const bool cb2 = cb2Driven ? s_.cb2Out : true;
    if (cb2 != toldCb2_ || cb2Driven != toldCb2Driven_) {
        toldCb2_ = cb2;
        toldCb2Driven_ = cb2Driven;
        peripheral_->Cb2Driven(cb2, cb2Driven, ToMachine(at));
    }
    --calling_;
}

void Via6522::Connect(ViaPeripheral* peripheral) {
    // Null disconnects. A new peripheral is told all three outputs at once, changed or not, and
    // the recorded values are set to match.
    peripheral_ = peripheral;
    if (!peripheral_) return;
    const Cycles at = ToMachine(s_.cycle);
    toldLevels_ = PortBLevels();
    toldOutputs_ = PortBOutputs();
    toldCb1Driven_ = Cb1Driven();
    toldCb1_ = toldCb1Driven_ ? s_.cb1Out : true;
    toldCb2Driven_ = Cb2Driven();
    toldCb2_ = toldCb2Driven_ ? s_.cb2Out : true;
    ++calling_;
    peripheral_->PortBDriven(toldLevels_, toldOutputs_, at);
    peripheral_->Cb1Driven(toldCb1_, toldCb1Driven_, at);
    peripheral_->Cb2Driven(toldCb2_, toldCb2Driven_, at);
    --calling_;
}

void Via6522::SetCb2Out(bool level, ViaCycles at) {
    s_.cb2Out = level;
    NotifyLines(at);
}

// --- interrupts ---------------------------------------------------------------------------------

void Via6522::SetFlags(std::uint8_t flags) {
    // Bit 7 of IFR is never stored; ReadRegister works it out from the enabled flags.
    s_.ifr |= static_cast<std::uint8_t>(flags & 0x7F);
    UpdateIrq();
}

void Via6522::ClearFlags(std::uint8_t flags) {
    s_.ifr &= static_cast<std::uint8_t>(~flags);
    UpdateIrq();
}

void Via6522::UpdateIrq() {
    // The port hears only changes, and they are reported under the owner device given to Attach.
    const bool irq = (s_.ifr & s_.ier & 0x7F) != 0;
    if (irq == s_.irq) return;
    s_.irq = irq;
    if (port_) port_->SetIrq(*lines_, irq);
}

ViaCycles Via6522::NextInterrupt() const {
    ViaCycles next = kNever;
    // Only interrupts that are enabled and not yet flagged can change the IRQ, so only they need a
    // call.
    const auto wanted = [this](std::uint8_t flag) { return (s_.ier & flag) && !(s_.ifr & flag); };
    if (wanted(kIrqT1) && (s_.t1Armed || T1FreeRun())) next = std::min(next, T1Underflow());
    // Timer 2 counting PB6 pulses is left out, because its time-out comes from SetPortBInput
    // rather than from time.
    if (wanted(kIrqT2) && s_.t2Armed && !T2CountsPulses()) next = std::min(next, T2Underflow());
    // Mode 4 is left out, since free-running shifting never sets the shift flag.
    if (wanted(kIrqSr) && s_.srRunning && ShiftMode() != 4) {
        // The eighth rising edge of CB1.
        const ViaCycles edges = 2 * static_cast<ViaCycles>(8 - s_.srBits) - (s_.cb1Out ? 0 : 1);
        // With three bits done and CB1 high, the next edge falls, so ten more edges are needed,
        // the tenth being the eighth rising one: srNextEdge plus nine half periods. With CB1 low,
        // nine edges are needed.
        next = std::min(next, s_.srNextEdge + (edges - 1) * ShiftHalfPeriod());
    }
    return next;
}

void Via6522::Schedule() {
    if (!port_) return;
    const ViaCycles next = NextInterrupt();
    const Cycles when = next == kNever ? ExpansionPort::kNever : ToMachine(next);
    // The port is called only when the wanted time changes.
    if (when == scheduled_) return;
    scheduled_ = when;
    port_->CallAt(*lines_, when);
}

// --- time ---------------------------------------------------------------------------------------

std::uint16_t Via6522::T1Counter(ViaCycles at) const {
    // The cycle between a time-out and the reload shows &FFFF.
    if (at < s_.t1Load) return 0xFFFF;
    // The counter runs down one per cycle from t1Value, starting at t1Load: a value of 10 loaded
    // at cycle 100 reads 7 at cycle 103.
    return static_cast<std::uint16_t>(s_.t1Value - (at - s_.t1Load));
}

std::uint16_t Via6522::T2Counter(ViaCycles at) const {
    // Counting pulses, the value changes only in SetPortBInput, never with time.
    if (T2CountsPulses()) return s_.t2Value;
    if (at < s_.t2Load) return s_.t2Value;
    return static_cast<std::uint16_t>(s_.t2Value - (at - s_.t2Load));
}

ViaCycles Via6522::ShiftHalfPeriod() const {
    const int mode = ShiftMode();
    // Modes 2 and 6 shift at the VIA's own clock, one cycle per edge. The others take timer 2's
    // low latch plus two, so a latch of 4 gives an edge every 6 cycles and a bit every 12.
    if (mode == 2 || mode == 6) return 1;
    return ViaCycles{s_.t2LatchLow} + 2;
}

void Via6522::T1TimeOut(ViaCycles at, std::uint64_t count) {
    const ViaCycles period = ViaCycles{s_.t1Latch} + 2;
    // In one-shot mode only the first time-out after arming sets the flag and PB7; later ones just
    // reload the counter.
    if (s_.t1Armed || T1FreeRun()) SetFlags(kIrqT1);
    if (T1FreeRun()) {
        // PB7 toggles once per time-out, so an even batch leaves it as it was and an odd one flips
        // it.
        if (count & 1) s_.pb7 = !s_.pb7;
    } else {
        if (s_.t1Armed) s_.pb7 = true;
        s_.t1Armed = false;
    }
    // The counter reloads the cycle after the last time-out of the batch. At 100 with count 3 and
    // latch 8 (period 10), the last time-out is at 120 and the reload at 121.
    const ViaCycles last = at + (count - 1) * period;
    s_.t1Load = last + 1;
    s_.t1Value = s_.t1Latch;
    if (T1DrivesPb7()) NotifyPortB(last);
}

void Via6522::ShiftIn() { s_.sr = static_cast<std::uint8_t>((s_.sr << 1) | (s_.cb2In ? 1 : 0)); }

void Via6522::ShiftOut(ViaCycles at) {
    const bool bit = (s_.sr & 0x80) != 0;
    // Bit 7 comes back in at bit 0, so in free-running mode the same byte goes round again.
    s_.sr = static_cast<std::uint8_t>((s_.sr << 1) | (bit ? 1 : 0));
    SetCb2Out(bit, at);
}

void Via6522::StartShift(ViaCycles at) {
    s_.srBits = 0;
    const int mode = ShiftMode();
    // Modes 3 and 7 wait for outside CB1 edges and mode 0 is off, so only the other modes run from
    // here, their first edge a half period away.
    s_.srRunning = mode == 1 || mode == 2 || mode == 4 || mode == 5 || mode == 6;
    s_.srNextEdge = s_.srRunning ? at + ShiftHalfPeriod() : kNever;
    if (!s_.srRunning) s_.cb1Out = true;
}

void Via6522::ShiftEdge(ViaCycles at) {
    const int mode = ShiftMode();
    if (s_.cb1Out) {
        // Falling: a bit goes out.
        s_.cb1Out = false;
        NotifyLines(at);
        // Modes 4 and up put a bit on CB2 at each falling edge.
        if (mode >= 4) ShiftOut(at);
    } else {
        // Rising: a bit comes in, sampled before the peripheral hears the edge.
        s_.cb1Out = true;
        if (mode < 4) ShiftIn();
        if (++s_.srBits >= 8) {
            s_.srBits = 0;
            // In mode 4 the count wraps and shifting goes on without a flag.
            if (mode != 4) {
                SetFlags(kIrqSr);
                s_.srRunning = false;
            }
        }
        NotifyLines(at);
    }
    s_.srNextEdge = s_.srRunning ? at + ShiftHalfPeriod() : kNever;
}

void Via6522::Advance(ViaCycles target) {
    for (;;) {
        const ViaCycles t1 = T1Underflow();
        const ViaCycles t2 = s_.t2Armed && !T2CountsPulses() ? T2Underflow() : kNever;
        const ViaCycles shift = s_.srRunning ? s_.srNextEdge : kNever;
        // Every event due at the same cycle is handled in one pass, and the loop ends once the
        // earliest event lies after target.
        const ViaCycles next = std::min({t1, t2, shift, s_.ca2PulseEnd, s_.cb2PulseEnd});
        if (next > target) break;
        // max keeps the VIA's cycle from going backwards.
        s_.cycle = std::max(s_.cycle, next);
        if (t1 == next) {
            // Time-outs nobody needs one at a time are taken together.
            std::uint64_t count = 1;
            // Unless a peripheral watches PB7, all time-outs up to target are taken in one call.
            // With next 100, target 3150 and latch 998 (period 1000), count is 1 + 3050 / 1000 =
            // 4, covering 100, 1100, 2100 and 3100.
            if (!(peripheral_ && T1DrivesPb7())) count += (target - next) / (ViaCycles{s_.t1Latch} + 2);
            T1TimeOut(next, count);
        }
        if (t2 == next) {
            SetFlags(kIrqT2);
            s_.t2Armed = false;
        }
        if (s_.ca2PulseEnd == next) {
            s_.ca2PulseEnd = kNever;
            SetCa2Out(true);
        }
        if (s_.cb2PulseEnd == next) {
            s_.cb2PulseEnd = kNever;
            SetCb2Out(true, next);
        }
        if (shift == next) ShiftEdge(next);
    }
    s_.cycle = std::max(s_.cycle, target);
}

void Via6522::RunUntil(Cycles now) {
    // While a peripheral is being told of a change, the VIA stays where it is.
    if (calling_) return;
    Advance(ToVia(now));
    Schedule();
}

void Via6522::TimerDue(Cycles now) {
    // Forgetting the request lets Schedule ask again even for the same time.
    scheduled_ = kNever;  // the call asked for has come
    RunUntil(now);
}

// --- inputs -------------------------------------------------------------------------------------

void Via6522::Ca1Edge(bool level) {
    // PCR bit 0 picks CA1's active edge: when set, the active edge is rising.
    const bool rising = (s_.pcr & 0x01) != 0;
    if (level != rising) return;
    // With input latching on, port A is captured at the active edge.
    if (s_.acr & kAcrLatchA) s_.iraLatch = PortAPins();
    // In handshake mode the active CA1 edge raises CA2 again.
    if (((s_.pcr >> 1) & 7) == kControlHandshake) SetCa2Out(true);
    SetFlags(kIrqCa1);
}

void Via6522::Cb1Edge(bool level, ViaCycles at) {
    // PCR bit 4 picks CB1's active edge.
    const bool rising = (s_.pcr & 0x10) != 0;
    if (level == rising) {
        if (s_.acr & kAcrLatchB) s_.irbLatch = s_.portBIn;
        if (((s_.pcr >> 5) & 7) == kControlHandshake && ShiftMode() == 0) SetCb2Out(true, at);
        SetFlags(kIrqCb1);
    }
    // The shift register under the outside clock. Disabled, it still takes CB2 in on a rising
    // edge, without counting.
    const int mode = ShiftMode();
    if (level && (mode == 0 || mode == 3)) ShiftIn();
    if (!level && mode == 7) ShiftOut(at);
    // Bits are counted only in modes 3 and 7, and the flag comes with each eighth rising edge.
    if (level && (mode == 3 || mode == 7) && ++s_.srBits >= 8) {
        s_.srBits = 0;
        SetFlags(kIrqSr);
    }
}

void Via6522::SetPortBInput(std::uint8_t levels, Cycles now) {
    RunUntil(now);
    const std::uint8_t before = s_.portBIn;
    s_.portBIn = levels;
    // Timer 2 counting pulses on PB6: a falling edge on the pin while it is an input.
    const bool pb6Fell = (before & 0x40) && !(levels & 0x40) && !(s_.ddrb & 0x40);
    if (T2CountsPulses() && pb6Fell) {
        --s_.t2Value;
        // The flag is set only on the first pass through zero after T2CH is written; the counter
        // keeps going down, wrapping to &FFFF.
        if (s_.t2Value == 0 && s_.t2Armed) {
            s_.t2Armed = false;
            SetFlags(kIrqT2);
        }
    }
    Schedule();
}

void Via6522::SetPortAInput(std::uint8_t levels, Cycles now) {
    RunUntil(now);
    s_.portAIn = levels;
}

void Via6522::SetCa1Input(bool level, Cycles now) {
    RunUntil(now);
    // Only a change of level counts as an edge.
    if (level == s_.ca1In) return;
    s_.ca1In = level;
    Ca1Edge(level);
    Schedule();
}

void Via6522::SetCa2Input(bool level, Cycles now) {
    RunUntil(now);
    if (level == s_.ca2In) return;
    s_.ca2In = level;
    const int control = (s_.pcr >> 1) & 7;
    // In the input modes, values 0 and 1 want a falling edge and values 2 and 3 a rising one.
    if (control < kControlHandshake && level == RisingActive(control)) SetFlags(kIrqCa2);
    Schedule();
}

void Via6522::SetCb1Input(bool level, Cycles now) {
    RunUntil(now);
    if (level == s_.cb1In) return;
    s_.cb1In = level;
    // While the VIA clocks CB1 itself, the line is its own.
    if (!Cb1Driven()) Cb1Edge(level, s_.cycle);
    Schedule();
}

void Via6522::SetCb2Input(bool level, Cycles now) {
    RunUntil(now);
    if (level == s_.cb2In) return;
    s_.cb2In = level;
    const int control = (s_.pcr >> 5) & 7;
    // CB2 interrupts only while the shift register leaves it alone.
    if (ShiftMode() == 0 && control < kControlHandshake && level == RisingActive(control)) SetFlags(kIrqCb2);
    Schedule();
}

// --- registers ----------------------------------------------------------------------------------

std::uint8_t Via6522::ReadRegister(int reg) const {
    switch (reg) {
    case kOrb: {
        // Output bits come from ORB and input bits from the pins.
        std::uint8_t value = static_cast<std::uint8_t>((s_.orb & s_.ddrb) | (PortBInputs() & ~s_.ddrb));
        if (T1DrivesPb7()) value = static_cast<std::uint8_t>((value & 0x7F) | (s_.pb7 ? 0x80 : 0));
        return value;
    }
    case kOra:
    case kOraNoHandshake: return (s_.acr & kAcrLatchA) ? s_.iraLatch : PortAPins();
    case kDdrb: return s_.ddrb;
    case kDdra: return s_.ddra;
    case kT1CL: return static_cast<std::uint8_t>(T1Counter(s_.cycle));
    case kT1CH: return static_cast<std::uint8_t>(T1Counter(s_.cycle) >> 8);
    case kT1LL: return static_cast<std::uint8_t>(s_.t1Latch);
    case kT1LH: return static_cast<std::uint8_t>(s_.t1Latch >> 8);
    case kT2CL: return static_cast<std::uint8_t>(T2Counter(s_.cycle));
    case kT2CH: return static_cast<std::uint8_t>(T2Counter(s_.cycle) >> 8);
    case kSr: return s_.sr;
    case kAcr: return s_.acr;
    case kPcr: return s_.pcr;
    // Bit 7 reads set whenever an enabled flag is pending.
    case kIfr: return static_cast<std::uint8_t>(s_.ifr | ((s_.ifr & s_.ier & 0x7F) ? kIrqAny : 0));
    // IER always reads with bit 7 set.
    case kIer: return static_cast<std::uint8_t>(s_.ier | 0x80);
    default: return 0xFF;
    }
}

std::uint8_t Via6522::Read(std::uint16_t address, Cycles now) {
    RunUntil(now);
    const int reg = address & 0x0F;
    // The value is taken before the side effects below, so reading T1CL returns the count and then
    // clears the flag.
    const std::uint8_t value = ReadRegister(reg);
    const ViaCycles at = s_.cycle;
    switch (reg) {
    case kOrb: ClearFlags(static_cast<std::uint8_t>(kIrqCb1 | (Independent((s_.pcr >> 5) & 7) ? 0 : kIrqCb2))); break;
    case kOra: {
        const int control = (s_.pcr >> 1) & 7;
        ClearFlags(static_cast<std::uint8_t>(kIrqCa1 | (Independent(control) ? 0 : kIrqCa2)));
        // In handshake and pulse modes a port A read pulls CA2 low; in pulse mode Advance raises
        // it again a cycle later.
        if (control == kControlHandshake || control == kControlPulse) SetCa2Out(false);
        if (control == kControlPulse) s_.ca2PulseEnd = at + 1;
        break;
    }
    case kT1CL: ClearFlags(kIrqT1); break;
    case kT2CL: ClearFlags(kIrqT2); break;
    case kSr:
        ClearFlags(kIrqSr);
        // Reading SR also restarts the shift, as writing it does.
        StartShift(at);
        NotifyLines(at);
        break;
    default: break;
    }
    Schedule();
    return value;
}

std::uint8_t Via6522::Peek(std::uint16_t address) const {
    // A copy, brought up to date on its own, answers without touching the chip or its lines.
    Via6522 probe(base_);
    probe.s_ = s_;
    if (port_) probe.Advance(ToVia(port_->Now()));
    return probe.ReadRegister(address & 0x0F);
}

void Via6522::Write(std::uint16_t address, std::uint8_t value, Cycles now) {
    RunUntil(now);
    const ViaCycles at = s_.cycle;
    switch (address & 0x0F) {
    case kOrb: {
        s_.orb = value;
        const int control = (s_.pcr >> 5) & 7;
        ClearFlags(static_cast<std::uint8_t>(kIrqCb1 | (Independent(control) ? 0 : kIrqCb2)));
        // The CB2 handshake applies only while the shift register leaves CB2 to PCR.
        if (Cb2Driven() && ShiftMode() == 0 && (control == kControlHandshake || control == kControlPulse)) {
            SetCb2Out(false, at);
            if (control == kControlPulse) s_.cb2PulseEnd = at + 1;
        }
        NotifyPortB(at);
        break;
    }
    case kOra: {
        s_.ora = value;
        const int control = (s_.pcr >> 1) & 7;
        ClearFlags(static_cast<std::uint8_t>(kIrqCa1 | (Independent(control) ? 0 : kIrqCa2)));
        if (control == kControlHandshake || control == kControlPulse) SetCa2Out(false);
        if (control == kControlPulse) s_.ca2PulseEnd = at + 1;
        break;
    }
    case kOraNoHandshake: s_.ora = value; break;
    case kDdrb:
        s_.ddrb = value;
        NotifyPortB(at);
        break;
    case kDdra: s_.ddra = value; break;
    case kT1CL:
    // Writing T1CL sets only the low latch; the counter loads when T1CH is written.
    case kT1LL: s_.t1Latch = static_cast<std::uint16_t>((s_.t1Latch & 0xFF00) | value); break;
    case kT1CH:
        s_.t1Latch = static_cast<std::uint16_t>((s_.t1Latch & 0x00FF) | (value << 8));
        // The counter loads the next cycle; timer 1 is armed, its flag cleared and PB7 taken low
        // until the time-out.
        s_.t1Load = at + 1;
        s_.t1Value = s_.t1Latch;
        s_.t1Armed = true;
        ClearFlags(kIrqT1);
        s_.pb7 = false;
        NotifyPortB(at);
        break;
    case kT1LH:
        // Writing the high latch alone does not restart the count; it only clears the flag.
        s_.t1Latch = static_cast<std::uint16_t>((s_.t1Latch & 0x00FF) | (value << 8));
        ClearFlags(kIrqT1);
        break;
    case kT2CL: s_.t2LatchLow = value; break;
    case kT2CH:
        // Timer 2 loads from the low latch and this byte on the next cycle.
        s_.t2Value = static_cast<std::uint16_t>((value << 8) | s_.t2LatchLow);
        s_.t2Load = at + 1;
        s_.t2Armed = true;
        ClearFlags(kIrqT2);
        break;
    case kSr:
        s_.sr = value;
        ClearFlags(kIrqSr);
        StartShift(at);
        NotifyLines(at);
        break;
    case kAcr: {
        const int oldShift = ShiftMode();
        // ACR bit 5 selects counting pulses.
        if (((s_.acr ^ value) & 0x20) != 0) {
            // Timer 2 changes between counting cycles and pulses: it holds its value.
            s_.t2Value = T2Counter(at);
            s_.t2Load = at;
        }
        s_.acr = value;
        if (ShiftMode() != oldShift) {
            // Only the free-running mode starts by itself; the others wait for SR to be used.
            StartShift(at);
            if (ShiftMode() != 4) {
                s_.srRunning = false;
                s_.srNextEdge = kNever;
                s_.cb1Out = true;
            }
        }
        NotifyPortB(at);
        NotifyLines(at);
        break;
    }
    case kPcr: {
        s_.pcr = value;
        const int ca2 = (value >> 1) & 7;
        if (ca2 >= kControlHandshake) SetCa2Out(ca2 != kControlLow);
        const int cb2 = (value >> 5) & 7;
        // CB2 takes PCR's level only while the shift register is not shifting out on it.
        if (cb2 >= kControlHandshake && ShiftMode() < 4) s_.cb2Out = cb2 != kControlLow;
        // Writing PCR cancels any pending CA2 or CB2 pulse.
        s_.ca2PulseEnd = s_.cb2PulseEnd = kNever;
        NotifyLines(at);
        break;
    }
    case kIfr: ClearFlags(static_cast<std::uint8_t>(value & 0x7F)); break;
    case kIer:
        // With bit 7 set the given bits are enabled; with it clear they are disabled.
        if (value & 0x80)
            s_.ier |= static_cast<std::uint8_t>(value & 0x7F);
        else
            s_.ier &= static_cast<std::uint8_t>(~value);
        UpdateIrq();
        break;
    default: break;
    }
    Schedule();
}

void Via6522::Reset(ResetKind kind, Cycles now) {
    RunUntil(now);
    const ViaCycles at = s_.cycle;
    if (kind == ResetKind::kPowerOn) {
        // The old irq is kept so that UpdateIrq tells the port when a pending interrupt is
        // dropped.
        const bool irq = s_.irq;
        s_ = Via6522State{};
        s_.cycle = at;
        s_.t1Load = s_.t2Load = at;
        s_.irq = irq;
    } else {
        // The timers, their latches and the shift register keep what they hold.
        if (T2CountsPulses()) {
            // The pulse count is held at now because ACR is cleared below, which turns timer 2 to
            // counting cycles from t2Load.
            s_.t2Value = T2Counter(at);
            s_.t2Load = at;
        }
        s_.orb = s_.ora = s_.ddrb = s_.ddra = 0;
        s_.acr = s_.pcr = s_.ifr = s_.ier = 0;
        s_.srRunning = false;
        s_.srBits = 0;
        s_.srNextEdge = kNever;
        s_.cb1Out = s_.cb2Out = s_.ca2Out = true;
        s_.ca2PulseEnd = s_.cb2PulseEnd = kNever;
    }
    UpdateIrq();
    NotifyPortB(at);
    NotifyLines(at);
    Schedule();
}

// --- snapshots ----------------------------------------------------------------------------------

namespace {

// Times go into the snapshot as distances from the chip's own time, so that a snapshot taken at
// one machine time restores at another.
void WriteTime(StateWriter& w, ViaCycles t, ViaCycles now) { w.U64(t == kNever ? kNever : t - now); }
// An edge due at 1050 and saved at 1000 goes in as 50, and it comes back due at 7050 when loaded
// at 7000.
ViaCycles ReadTime(StateReader& r, ViaCycles now) {
    const std::uint64_t d = r.U64();
    return d == kNever ? kNever : now + d;
}

}  // namespace

void Via6522::SaveState(std::vector<StateChunk>& chunks) const {
    const Via6522State& s = s_;
    StateWriter w;
    w.U8(kStateVersion);
    for (std::uint8_t v : {s.orb, s.ora, s.ddrb, s.ddra, s.acr, s.pcr, s.ifr, s.ier, s.sr, s.irbLatch, s.iraLatch,
                           s.portBIn, s.portAIn})
        w.U8(v);
    for (bool b : {s.ca1In, s.ca2In, s.cb1In, s.cb2In}) w.Bool(b);
    // A timer goes in as its count now, and whether it loads in the next cycle instead.
    w.U16(s.t1Latch);
    // When the counter loads on the next cycle, its pending value goes in; otherwise its current
    // count does.
    w.Bool(s.cycle < s.t1Load);
    w.U16(s.cycle < s.t1Load ? s.t1Value : T1Counter(s.cycle));
    w.Bool(s.t1Armed);
    w.Bool(s.pb7);
    w.U8(s.t2LatchLow);
    w.Bool(s.cycle < s.t2Load);
    w.U16(s.cycle < s.t2Load ? s.t2Value : T2Counter(s.cycle));
    w.Bool(s.t2Armed);
    w.Bool(s.ca2Out);
    w.Bool(s.cb2Out);
    WriteTime(w, s.ca2PulseEnd, s.cycle);
    WriteTime(w, s.cb2PulseEnd, s.cycle);
    w.Bool(s.srRunning);
    w.U8(s.srBits);
    w.Bool(s.cb1Out);
    WriteTime(w, s.srNextEdge, s.cycle);
    chunks.push_back({kChunkVia6522, std::move(w.bytes())});
}

Status Via6522::LoadState(std::span<const StateChunk> chunks) {
    const auto chunk = std::find_if(chunks.begin(), chunks.end(), [](const StateChunk& c) { return c.id == kChunkVia6522; });
    if (chunk == chunks.end()) return Ok();

    // Without a port, the loaded state keeps the VIA's own time.
    const ViaCycles now = port_ ? ToVia(port_->Now()) : s_.cycle;
    Via6522State s;
    s.cycle = now;
    StateReader r(chunk->bytes);
    const bool known = r.U8() == kStateVersion;
    for (std::uint8_t* v : {&s.orb, &s.ora, &s.ddrb, &s.ddra, &s.acr, &s.pcr, &s.ifr, &s.ier, &s.sr, &s.irbLatch,
                            &s.iraLatch, &s.portBIn, &s.portAIn})
        *v = r.U8();
    for (bool* b : {&s.ca1In, &s.ca2In, &s.cb1In, &s.cb2In}) *b = r.Bool();
    s.t1Latch = r.U16();
    // A pending load saved this way resumes one cycle after now, as it stood when saved.
    s.t1Load = r.Bool() ? now + 1 : now;
    s.t1Value = r.U16();
    s.t1Armed = r.Bool();
    s.pb7 = r.Bool();
    s.t2LatchLow = r.U8();
    s.t2Load = r.Bool() ? now + 1 : now;
    s.t2Value = r.U16();
    s.t2Armed = r.Bool();
    s.ca2Out = r.Bool();
    s.cb2Out = r.Bool();
    s.ca2PulseEnd = ReadTime(r, now);
    s.cb2PulseEnd = ReadTime(r, now);
    s.srRunning = r.Bool();
    s.srBits = r.U8();
    s.cb1Out = r.Bool();
    s.srNextEdge = ReadTime(r, now);
    // Bit 7 is dropped from both, since neither register stores it.
    s.ifr &= 0x7F;
    s.ier &= 0x7F;
    // Whatever is pending lies just ahead: a timer reloads within a cycle of its time-out, a
    // pulse lasts a cycle, a shift clock's edge comes within its half period.
    const auto within = [now](ViaCycles t, ViaCycles limit) { return t == kNever || (t >= now && t - now <= limit); };
    const bool plausible = within(s.ca2PulseEnd, 1) && within(s.cb2PulseEnd, 1) && s.srBits < 8 &&
                           (s.srRunning ? s.srNextEdge != kNever && within(s.srNextEdge, kLongestShiftHalfPeriod)
                                        : s.srNextEdge == kNever);
    if (!known || !r.ok() || !plausible) return Error{"the 6522 VIA's state (chunk &04A0) is damaged"};

    // Keeping the current irq lets UpdateIrq report whatever change the loaded flags make.
    s.irq = s_.irq;
    s_ = s;
    UpdateIrq();
    NotifyPortB(now);
    NotifyLines(now);
    // scheduled_ is forgotten, so the next call is requested for the loaded state.
    scheduled_ = kNever;
    Schedule();
    return Ok();
}

}  // namespace kestrove
