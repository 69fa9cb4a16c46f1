// The ULA's page, &FE00-&FEFF: the interrupt status and enable, ROM paging, and the registers it
// hands on to the display, the tape and the tone. How its interrupts and paging behave depends
// on the machine's timing; each timing has its UlaModel (Ula.cpp).
#pragma once

#include <array>
#include <cstdint>

#include "cpu/TimingModel.h"

namespace kestrove {

class Display;
class Machine;
class TapeDeck;
class ToneGenerator;
class UlaModel;

// Bits of the ULA interrupt status register, &FE00.
enum UlaInterrupt : std::uint8_t {
    kIrqMaster = 0x01,
    kIrqPowerOn = 0x02,
    kIrqEndOfFrame = 0x04,
    kIrqMidFrame = 0x08,
    kIrqReceiveFull = 0x10,
    kIrqTransmitEmpty = 0x20,
    kIrqHighTone = 0x40,
};

// The ULA's register and interrupt state, as a snapshot keeps it.
struct UlaState {
    std::uint8_t irqEnable = 0;                 // the last value written to &FE00
    std::uint8_t irqStatus = 0;                 // what &FE00 reads
    std::array<std::uint8_t, 16> registers{};  // the last value written to each of &FE00-&FE0F
    std::uint8_t romNumber = 0;                 // the paged ROM slot, 0-15
    std::uint8_t pagingLatch = 0;               // 8 after an &FE05 paging write with bit 3 clear
    bool irqLine = false;                       // raised by the timed and high-tone interrupts
    bool cassetteIrq = false;                   // raised by the cassette interrupts
    bool operator==(const UlaState&) const = default;
};

// The chip as the processor and the rest of the machine reach it. The machine's I/O decode
// hands it every access to page &FE.
class Ula {
public:
    // The machine maps the slot the ULA pages and times its accesses; the others take the
    // registers the ULA hands on.
    Ula(Machine& machine, ToneGenerator& tone, Display& display, TapeDeck& tape);
    Ula(const Ula&) = delete;
    Ula& operator=(const Ula&) = delete;

    // An access to page &FE (the registers repeat every 16 bytes), with its side effects.
    std::uint8_t Read(std::uint16_t address);
    void Write(std::uint16_t address, std::uint8_t value);
    // Without side effects: &FE00 the interrupt status, &FE04 the cassette byte, the other
    // registers their last written value.
    std::uint8_t Peek(std::uint16_t address) const;

    // The scanline clock's and the tape's interrupt sources.
    void RaiseInterrupt(std::uint8_t bits);
    void RaiseCassetteInterrupt(std::uint8_t bits);

    // The behaviour of the timing in force; the line follows the status at once.
    void SetTiming(TimingModel timing);
    // The power-on state of the interrupt registers.
    void PowerOn();

    UlaState State() const { return state_; }
    // Sets the state, then replays &FE0F down to &FE00 so that every register has its full
    // effect (palette, mode, motor, sound, paging, screen start), asserts the IRQ line for a
    // pending interrupt and maps the paged ROM.
    void Restore(const UlaState& state);

    // The ROM slot paged at &8000-&BFFF; the memory map records each slot it maps here.
    int PagedSlot() const { return state_.romNumber; }
    void SetPagedSlot(int slot) { state_.romNumber = static_cast<std::uint8_t>(slot); }

    // The processor reads the lines before every instruction: plain loads.
    bool IrqLine() const { return state_.irqLine; }
    bool CassetteIrq() const { return state_.cassetteIrq; }
    // The cassette interrupt of the instruction timing's ULA is a pulse the entry takes away.
    void CassetteInterruptTaken() { state_.cassetteIrq = false; }

private:
    // &FE05 bits 0-3.
    void WritePaging(std::uint8_t value);

    Machine& machine_;
    ToneGenerator& tone_;
    Display& display_;
    TapeDeck& tape_;
    const UlaModel* model_;
    UlaState state_;
};

}  // namespace kestrove
