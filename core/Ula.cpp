// The ULA's side of the I/O pages: the interrupt status and control registers, ROM paging, and
// the hand-offs of the other registers to the parts of the machine that own them. The two
// timings emulate two ULAs: the instruction timing's, whose interrupts behave as the OS expects
// of them, and the cycle timing's, which follows the chip; each is a UlaModel.
#include "core/Ula.h"

#include "core/Machine.h"
#include "media/TapeDeck.h"
#include "sound/ToneGenerator.h"
#include "video/Display.h"

namespace kestrove {

namespace {

// ULA registers, &FE00 + r (repeated every 16 bytes through page &FE).
enum UlaRegister {
    kRegInterrupt = 0x0,
    kRegScreenStartLow = 0x2,
    kRegScreenStartHigh = 0x3,
    kRegCassetteData = 0x4,
    kRegPaging = 0x5,
    kRegSoundCounter = 0x6,
    kRegControl = 0x7,
    kRegFirstPalette = 0x8,
};

// &FE05 bits that acknowledge interrupts.
constexpr std::uint8_t kClearHighTone = 0x40;
constexpr std::uint8_t kClearMidFrame = 0x20;
constexpr std::uint8_t kClearEndOfFrame = 0x10;
constexpr std::uint8_t kClearAny = kClearHighTone | kClearMidFrame | kClearEndOfFrame;
constexpr std::uint8_t kPagingHighSlots = 0x08;

// &FE07 fields.
constexpr std::uint8_t kMotorBit = 0x40;
constexpr int kCommsCassetteOutput = 2;  // bits 1-2

// Status bits that only &FE05 clears; while any remains, the IRQ line stays asserted.
constexpr std::uint8_t kLatchedSources = kIrqEndOfFrame | kIrqMidFrame | kIrqHighTone;
// What an &FE00 read clears: power-on reset and the two cassette interrupts. The chip itself
// clears only power-on there; its cassette bits clear when &FE04 is read (receive) or written
// (transmit).
constexpr std::uint8_t kClearedByStatusRead = kIrqPowerOn | kIrqReceiveFull | kIrqTransmitEmpty;
// The status bits that are interrupt sources, and bit 7, which the chip always reads as 1.
constexpr std::uint8_t kIrqSources = kIrqEndOfFrame | kIrqMidFrame | kIrqReceiveFull | kIrqTransmitEmpty | kIrqHighTone;
constexpr std::uint8_t kStatusAlwaysSet = 0x80;

void ClearStatus(UlaState& s, std::uint8_t bits) { s.irqStatus &= static_cast<std::uint8_t>(~bits); }

}  // namespace

// How the interrupts and paging behave in one of the machine's timings: what differs between
// the two ULAs, given the state to change. The registers' hand-offs are the same in both.
class UlaModel {
public:
    // The line follows the status after the enable mask or the status changed by power-on or
    // a change of timing.
    virtual void Settle(UlaState& s) const = 0;
    virtual void Raise(UlaState& s, std::uint8_t bits) const = 0;
    virtual void RaiseCassette(UlaState& s, std::uint8_t bits) const = 0;
    // &FE00 read, with and without its side effects.
    virtual std::uint8_t ReadStatus(UlaState& s) const = 0;
    virtual std::uint8_t PeekStatus(const UlaState& s) const = 0;
    // &FE04 read and written.
    virtual void CassetteDataRead(UlaState& s) const = 0;
    virtual void CassetteDataWritten(UlaState& s) const = 0;
    // &FE05 bits 4-6 have cleared their status bits.
    virtual void Acknowledged(UlaState& s) const = 0;
    // &FE05 bits 0-3: the slot to page, or kKeepSlot.
    virtual int SlotToPage(UlaState& s, std::uint8_t value) const = 0;
    // &FE07 written.
    virtual void ControlWritten(UlaState& s, std::uint8_t value) const = 0;
    // A snapshot's state was replayed through the registers, which cleared what they clear.
    virtual void Restored(UlaState& s, const UlaState& saved) const = 0;

    static constexpr int kKeepSlot = -1;

protected:
    // Never destroyed through the interface: the two models are constants.
    ~UlaModel() = default;
};

namespace {

// The instruction timing's ULA: a source sets its status bit only while enabled, and sets the
// master bit and the line with it; an &FE00 read clears power-on and both cassette bits; a
// slot 0-7 takes two &FE05 writes, and a write that acknowledges an interrupt pages nothing.
class InstructionUlaModel final : public UlaModel {
public:
    void Settle(UlaState&) const override {}
    void Raise(UlaState& s, std::uint8_t bits) const override {
        if (!(bits & s.irqEnable)) return;
        s.irqStatus |= bits | kIrqMaster;
        s.irqLine = true;
    }
    void RaiseCassette(UlaState& s, std::uint8_t bits) const override {
        if (!(bits & s.irqEnable)) return;
        s.irqStatus |= bits | kIrqMaster;
        s.cassetteIrq = true;
    }
    std::uint8_t ReadStatus(UlaState& s) const override {
        const std::uint8_t status = s.irqStatus;
        ClearStatus(s, kClearedByStatusRead);
        s.cassetteIrq = false;
        if (!(s.irqStatus & kLatchedSources)) {
            ClearStatus(s, kIrqMaster);
            s.irqLine = false;
        }
        return status;
    }
    std::uint8_t PeekStatus(const UlaState& s) const override { return s.irqStatus; }
    void CassetteDataRead(UlaState&) const override {}
    void CassetteDataWritten(UlaState&) const override {}
    void Acknowledged(UlaState& s) const override {
        if (s.irqStatus & kLatchedSources) return;
        s.irqLine = false;
        if (!s.cassetteIrq) ClearStatus(s, kIrqMaster);
    }
    int SlotToPage(UlaState& s, std::uint8_t value) const override {
        // The OS acknowledges its interrupts with the slot bits clear (&10, &20) and counts on
        // the slot it paged staying, as the chip's guard on the keyboard and BASIC keeps it.
        // Taken as paging writes they would page slot 0 and then the keyboard under BASIC,
        // which only the keyboard scan pages back (not with ?&242=0); nor may they move the
        // latch between the two writes that page a slot 0-7.
        if (value & kClearAny) return kKeepSlot;
        // Selecting a slot 0-7 takes two writes with bit 3 clear after one with it set: the
        // latch remembers whether the last write named the upper eight slots.
        const bool upper = value & kPagingHighSlots;
        const std::uint8_t old = s.pagingLatch;
        s.pagingLatch = upper ? 0 : 8;
        return upper ? (value & 0x0F) : ((value & 0x07) | old);
    }
    void ControlWritten(UlaState&, std::uint8_t) const override {}
    void Restored(UlaState& s, const UlaState&) const override {
        if (s.irqStatus & kIrqMaster) s.irqLine = true;
    }
};

// The cycle timing's ULA, as the chip behaves: a source's bit is set whether or not it is
// enabled, and the master bit and the line follow the enabled sources; the cassette bits clear
// at &FE04; paging is direct.
class CycleUlaModel final : public UlaModel {
public:
    void Settle(UlaState& s) const override {
        const bool pending = s.irqStatus & s.irqEnable & kIrqSources;
        s.irqStatus = static_cast<std::uint8_t>(pending ? s.irqStatus | kIrqMaster : s.irqStatus & ~kIrqMaster);
        s.irqLine = pending;
        s.cassetteIrq = false;
    }
    void Raise(UlaState& s, std::uint8_t bits) const override {
        // The mask gates only the line.
        s.irqStatus |= bits;
        Settle(s);
    }
    void RaiseCassette(UlaState& s, std::uint8_t bits) const override { Raise(s, bits); }
    std::uint8_t ReadStatus(UlaState& s) const override {
        const std::uint8_t status = s.irqStatus | kStatusAlwaysSet;
        ClearStatus(s, kIrqPowerOn);
        return status;
    }
    std::uint8_t PeekStatus(const UlaState& s) const override { return s.irqStatus | kStatusAlwaysSet; }
    void CassetteDataRead(UlaState& s) const override {
        ClearStatus(s, kIrqReceiveFull);
        Settle(s);
    }
    void CassetteDataWritten(UlaState& s) const override {
        ClearStatus(s, kIrqTransmitEmpty);
        Settle(s);
    }
    void Acknowledged(UlaState& s) const override { Settle(s); }
    int SlotToPage(UlaState& s, std::uint8_t value) const override {
        // The chip selects slot 8-15 at once; a slot 0-7 only while neither the keyboard nor
        // BASIC (8-11) is selected, so software selects 12-15 first.
        if ((value & kPagingHighSlots) || s.romNumber < 8 || s.romNumber > 11) return value & 0x0F;
        return kKeepSlot;
    }
    void ControlWritten(UlaState& s, std::uint8_t value) const override {
        // The chip sets receive-full on every write that selects cassette output, and loaders
        // (Southern Belle's) wait for it.
        if (((value >> 1) & 3) == kCommsCassetteOutput) Raise(s, kIrqReceiveFull);
    }
    void Restored(UlaState& s, const UlaState& saved) const override {
        // The chip's status is kept as saved: replayed writes to &FE04 and &FE05 clear nothing.
        s.irqStatus = saved.irqStatus;
        Settle(s);
    }
};

// The models hold no data: one of each serves every machine.
constexpr InstructionUlaModel kInstructionUla;
constexpr CycleUlaModel kCycleUla;

}  // namespace

Ula::Ula(Machine& machine, ToneGenerator& tone, Display& display, TapeDeck& tape)
    : machine_(machine), tone_(tone), display_(display), tape_(tape), model_(&kInstructionUla) {
    state_.irqStatus = kIrqPowerOn;
}

void Ula::SetTiming(TimingModel timing) {
    model_ = timing == TimingModel::kCycle ? static_cast<const UlaModel*>(&kCycleUla) : &kInstructionUla;
    model_->Settle(state_);
}

void Ula::PowerOn() {
    state_.irqEnable = 0;
    state_.irqStatus = kIrqPowerOn;
    model_->Settle(state_);
}

void Ula::RaiseInterrupt(std::uint8_t bits) { model_->Raise(state_, bits); }

void Ula::RaiseCassetteInterrupt(std::uint8_t bits) { model_->RaiseCassette(state_, bits); }

std::uint8_t Ula::Read(std::uint16_t address) {
    switch (address & 0x0F) {
        case kRegInterrupt: return model_->ReadStatus(state_);
        case kRegCassetteData:
            model_->CassetteDataRead(state_);
            return tape_.DataByte();
        default: return 0;
    }
}

void Ula::Write(std::uint16_t address, std::uint8_t value) {
    const int r = address & 0x0F;
    state_.registers[r] = value;
    switch (r) {
        case kRegInterrupt:
            state_.irqEnable = value;
            model_->Settle(state_);
            break;
        case kRegScreenStartLow:
            display_.WriteScreenStartLow(value);
            break;
        case kRegScreenStartHigh:
            display_.WriteScreenStartHigh(value);
            break;
        case kRegCassetteData:
            tape_.SetDataByte(value);
            model_->CassetteDataWritten(state_);
            break;
        case kRegPaging:
            if (value & 0xF0) {
                if (value & kClearHighTone) ClearStatus(state_, kIrqHighTone);
                if (value & kClearMidFrame) ClearStatus(state_, kIrqMidFrame);
                if (value & kClearEndOfFrame) ClearStatus(state_, kIrqEndOfFrame);
                model_->Acknowledged(state_);
            }
            WritePaging(value);
            break;
        case kRegSoundCounter:
            // The ULA divides its 1 MHz clock by (value + 1) and then by 32 for the square
            // wave; the generator remembers the value only in sound mode.
            tone_.WriteCounter(value, machine_.Now());
            break;
        case kRegControl: {
            const int comms = (value >> 1) & 3;
            tape_.SetOutputMode(comms == kCommsCassetteOutput);
            tape_.SetMotor(value & kMotorBit);
            // Stamped with the cycle of the write, so that a tone switched on and off faster
            // than the host's buffers (1-bit music, samples played by pulse width) keeps its
            // timing.
            tone_.WriteCommsMode(comms, machine_.Now());
            display_.SetMode((value >> 3) & 7);
            model_->ControlWritten(state_, value);
            break;
        }
        default:
            if (r >= kRegFirstPalette) display_.WritePaletteRegister(r, value);
            break;
    }
}

void Ula::WritePaging(std::uint8_t value) {
    // The expansion port carries the write whatever the ULA makes of it: the Plus 1 keeps its
    // own copy of the paging register.
    machine_.expansion().PagingWritten(value, machine_.Now());
    if (const int slot = model_->SlotToPage(state_, value); slot != UlaModel::kKeepSlot) machine_.PageRom(slot);
}

std::uint8_t Ula::Peek(std::uint16_t address) const {
    switch (address & 0x0F) {
        case kRegInterrupt: return model_->PeekStatus(state_);
        case kRegCassetteData: return tape_.DataByte();
        default: return state_.registers[address & 0x0F];
    }
}

void Ula::Restore(const UlaState& state) {
    state_ = state;
    // Each replayed write has its full effect: palette, mode, motor, sound, cassette byte,
    // interrupt clearing, paging, screen start; the enable mask last.
    for (int r = 15; r >= 0; --r) Write(static_cast<std::uint16_t>(0xFE00 + r), state.registers[r]);
    model_->Restored(state_, state);
    machine_.PageRom(state_.romNumber & 0x0F);
}

}  // namespace kestrove
