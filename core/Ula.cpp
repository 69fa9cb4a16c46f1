// The ULA's side of the I/O pages: the interrupt status and control registers, ROM paging, and
// the hand-offs of the other registers to the parts of the machine that own them.
#include "core/Machine.h"
#include "input/ElectronKeyboard.h"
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

// The &8000-&BFFF read while ROM 8 or 9 is selected is the keyboard.
bool IsKeyboardSlot(int romNumber_) { return romNumber_ == 8 || romNumber_ == 9; }

}  // namespace

void Machine::RaiseInterrupt(std::uint8_t bits) {
    if (timing_ == TimingModel::kCycle) {
        // A source's bit is set whether or not it is enabled; the mask gates only the line.
        irqStatus_ |= bits;
        UpdateInterruptLine();
        return;
    }
    if (!(bits & irqEnable_)) return;
    irqStatus_ |= bits | kIrqMaster;
    irqLine_ = 1;
}

void Machine::RaiseCassetteInterrupt(std::uint8_t bits) {
    if (timing_ == TimingModel::kCycle) {
        RaiseInterrupt(bits);
        return;
    }
    if (!(bits & irqEnable_)) return;
    irqStatus_ |= bits | kIrqMaster;
    cassetteIrq_ = 1;
}

void Machine::UpdateInterruptLine() {
    const bool pending = irqStatus_ & irqEnable_ & kIrqSources;
    irqStatus_ = static_cast<std::uint8_t>(pending ? irqStatus_ | kIrqMaster : irqStatus_ & ~kIrqMaster);
    irqLine_ = pending;
    cassetteIrq_ = 0;
}

std::uint8_t Machine::ReadIo(std::uint16_t address) {
    const unsigned page = address >> 8;
    if (page < 0xC0) return IsKeyboardSlot(romNumber_) ? input_.ReadKeyboard(address) : 0;

    // FRED and JIM: the expansion port's pages.
    if (page == 0xFC || page == 0xFD) return expansion_.Read(address, Now());

    if (page == 0xFE) {
        switch (address & 0x0F) {
            case kRegInterrupt: {
                if (timing_ == TimingModel::kCycle) {
                    const std::uint8_t status = irqStatus_ | kStatusAlwaysSet;
                    irqStatus_ &= static_cast<std::uint8_t>(~kIrqPowerOn);
                    return status;
                }
                const std::uint8_t status = irqStatus_;
                irqStatus_ &= static_cast<std::uint8_t>(~kClearedByStatusRead);
                cassetteIrq_ = 0;
                if (!(irqStatus_ & kLatchedSources)) {
                    irqStatus_ &= static_cast<std::uint8_t>(~kIrqMaster);
                    irqLine_ = 0;
                }
                return status;
            }
            case kRegCassetteData:
                if (timing_ == TimingModel::kCycle) {
                    irqStatus_ &= static_cast<std::uint8_t>(~kIrqReceiveFull);
                    UpdateInterruptLine();
                }
                return tape_.DataByte();
            default:
                return 0;
        }
    }
    return 0;
}

void Machine::WriteIo(std::uint16_t address, std::uint8_t value) {
    const unsigned page = address >> 8;
    if (page == 0xFC || page == 0xFD) {
        expansion_.Write(address, value, Now());
        return;
    }
    if (page != 0xFE) return;

    const int r = address & 0x0F;
    ulaRegs_[r] = value;
    switch (r) {
        case kRegInterrupt:
            irqEnable_ = value;
            if (timing_ == TimingModel::kCycle) UpdateInterruptLine();
            break;
        case kRegScreenStartLow:
            display_.WriteScreenStartLow(value);
            break;
        case kRegScreenStartHigh:
            display_.WriteScreenStartHigh(value);
            break;
        case kRegCassetteData:
            tape_.SetDataByte(value);
            if (timing_ == TimingModel::kCycle) {
                irqStatus_ &= static_cast<std::uint8_t>(~kIrqTransmitEmpty);
                UpdateInterruptLine();
            }
            break;
        case kRegPaging:
            if (value & 0xF0) {
                if (value & kClearHighTone) irqStatus_ &= static_cast<std::uint8_t>(~kIrqHighTone);
                if (value & kClearMidFrame) irqStatus_ &= static_cast<std::uint8_t>(~kIrqMidFrame);
                if (value & kClearEndOfFrame) irqStatus_ &= static_cast<std::uint8_t>(~kIrqEndOfFrame);
                if (timing_ == TimingModel::kCycle) {
                    UpdateInterruptLine();
                } else if (!(irqStatus_ & kLatchedSources)) {
                    irqLine_ = 0;
                    if (!cassetteIrq_) irqStatus_ &= static_cast<std::uint8_t>(~kIrqMaster);
                }
            }
            WritePaging(value);
            break;
        case kRegSoundCounter:
            WriteSoundCounter(value);
            break;
        case kRegControl:
            tape_.SetOutputMode(((value >> 1) & 3) == kCommsCassetteOutput);
            tape_.SetMotor(value & kMotorBit);
            SetSoundMode((value >> 1) & 3);
            display_.SetMode((value >> 3) & 7);
            // The chip sets receive-full on every write that selects cassette output, and
            // loaders (Southern Belle's) wait for it.
            if (timing_ == TimingModel::kCycle && ((value >> 1) & 3) == kCommsCassetteOutput) RaiseInterrupt(kIrqReceiveFull);
            break;
        default:
            if (r >= kRegFirstPalette) display_.WritePaletteRegister(r, value);
            break;
    }
}

void Machine::WritePaging(std::uint8_t value) {
    // The expansion port carries the write whatever the ULA makes of it: the Plus 1 keeps its
    // own copy of the paging register.
    expansion_.PagingWritten(value, Now());
    const bool upper = value & kPagingHighSlots;
    if (timing_ == TimingModel::kCycle) {
        // The chip selects slot 8-15 at once; a slot 0-7 only while neither the keyboard nor
        // BASIC (8-11) is selected, so software selects 12-15 first.
        if (upper || romNumber_ < 8 || romNumber_ > 11) PageRom(value & 0x0F);
        return;
    }
    // Selecting a slot 0-7 takes two writes with bit 3 clear after one with it set: the latch
    // remembers whether the last write named the upper eight slots.
    const std::uint8_t old = pagingLatch_;
    pagingLatch_ = upper ? 0 : 8;
    PageRom(upper ? (value & 0x0F) : ((value & 0x07) | old));
}

std::uint8_t Machine::Peek(std::uint16_t address) const {
    const unsigned page = address >> 8;
    if (!ioPage_[page]) return readPages_[page][address & 0xFF];
    if (page < 0xC0) return IsKeyboardSlot(romNumber_) ? input_.ReadKeyboard(address) : 0;
    if (page == 0xFC || page == 0xFD) return expansion_.Peek(address);
    if (page != 0xFE) return 0;
    switch (address & 0x0F) {
        case kRegInterrupt: return timing_ == TimingModel::kCycle ? irqStatus_ | kStatusAlwaysSet : irqStatus_;
        case kRegCassetteData: return tape_.DataByte();
        default: return ulaRegs_[address & 0x0F];
    }
}

void Machine::SetSoundMode(int mode) {
    // Stamped with the cycle of the write, so that a tone switched on and off faster than the
    // host's buffers (1-bit music, samples played by pulse width) keeps its timing.
    tone_.WriteCommsMode(mode, Now());
}

void Machine::WriteSoundCounter(std::uint8_t value) {
    // The ULA divides its 1 MHz clock by (value + 1) and then by 32 for the square wave; the
    // generator remembers the value only in sound mode.
    tone_.WriteCounter(value, Now());
}

}  // namespace kestrove
