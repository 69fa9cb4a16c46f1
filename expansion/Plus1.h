#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/ExpansionPort.h"
#include "expansion/Adc0844.h"
#include "expansion/Cartridge.h"
#include "expansion/PrinterFile.h"
#include "input/Joystick.h"

namespace kestrove {

// Snapshot chunks of the Plus 1 (class &04).
inline constexpr std::uint16_t kChunkPlus1Registers = 0x0480;   // the ADC, the printer port, the latches
inline constexpr std::uint16_t kChunkPlus1Cartridges = 0x0481;  // the ROMs in the two slots

// The Acorn Plus 1: two cartridge slots, an analogue joystick port on an ADC0844, a Centronics
// printer port, and its own ROM in bank 12.
//
//   &FC70  write: start a conversion (the ADC0844's multiplexer address); read: its result
//   &FC71  write: the printer's data, strobed out to the printer
//   &FC72  read: status
//            bit 7  printer BUSY (1 = busy)
//            bit 6  0 = a conversion has ended and its result is unread (the ADC's INTR)
//            bit 5  joystick 2's fire button, 0 = pressed
//            bit 4  joystick 1's fire button, 0 = pressed
//            bit 3-0 not driven: 1
//   &FC73  write: the latch driving the cartridges' ROMSTB line
// Other reads of these addresses give &FF, the floating bus. Nothing on the Plus 1 raises an
// interrupt: the OS's driver polls BUSY and the ADC.
//
// The joystick port: channel 1 is joystick 1's X, channel 2 its Y, channels 3 and 4 joystick
// 2's. Left and up give large values, right and down small ones, a centred stick 128; an empty
// port reads as two centred sticks with their buttons released.
//
// Slot 1 (socket SK1) shows its cartridge in banks 2 and 3, slot 2 (SK2) in banks 0 and 1.
class Plus1 final : public ExpansionDevice {
public:
    static constexpr int kRomBank = 12;
    static constexpr int kSlots = 2;
    // A buffered printer holds BUSY for about 10 microseconds while it takes each byte.
    static constexpr Cycles kPrinterBusyCycles = 20;

    // The joysticks it reads (the caller's, filled by the host; they must outlive the Plus 1),
    // and the Plus 1 ROM (empty: none). A ROM shorter than 16 KB is repeated through the bank
    // when its size divides 16 KB (the 4 KB and 8 KB ROMs do, as their address lines leave
    // the top ones undecoded), otherwise padded with &FF; a longer one is cut.
    explicit Plus1(const JoystickState& joysticks, std::span<const std::uint8_t> rom = {});

    std::string_view Name() const override { return "Plus 1"; }
    void Attach(ExpansionPort& port) override;
    std::uint8_t Read(std::uint16_t address, Cycles now) override;
    void Write(std::uint16_t address, std::uint8_t value, Cycles now) override;
    std::uint8_t Peek(std::uint16_t address) const override;
    void PagingWritten(std::uint8_t value, Cycles now) override;
    void Reset(ResetKind kind, Cycles now) override;
    void SaveState(std::vector<StateChunk>& chunks) const override;
    [[nodiscard]] Status LoadState(std::span<const StateChunk> chunks) override;

    // Cartridges. `slot` is 1 or 2. The banks change at once; the machine is then switched off
    // and on again (Reset with kPowerOn), as pulling a cartridge out of a live slot would.
    [[nodiscard]] Status InsertCartridge(int slot, Cartridge cartridge);
    void RemoveCartridge(int slot);
    const std::optional<Cartridge>& cartridge(int slot) const { return slots_[SlotIndex(slot)]; }
    // The banks a slot shows its cartridge in: the even one (its lower ROM) and the odd one
    // (its upper ROM).
    static int EvenBank(int slot) { return slot == 1 ? 2 : 0; }
    static int OddBank(int slot) { return EvenBank(slot) + 1; }

    // The printer port's printer: Open a file to print into it. With no file open the port
    // has no printer: BUSY stays low and what is sent goes nowhere, so the OS never waits.
    PrinterFile& printer() { return printer_; }
    const PrinterFile& printer() const { return printer_; }

    // For tests, the monitor and the snapshot.
    const Adc0844& adc() const { return adc_; }
    std::uint8_t StatusRegister(Cycles now) const;
    // The bank number the Plus 1 has taken from &FE05.
    std::uint8_t selectedRom() const { return selectedRom_; }
    std::uint8_t romStrobeLatch() const { return romStrobe_; }

    // &FC72 bits.
    static constexpr std::uint8_t kStatusPrinterBusy = 0x80;
    static constexpr std::uint8_t kStatusAdcIdle = 0x40;
    static constexpr std::uint8_t kStatusFire2 = 0x20;
    static constexpr std::uint8_t kStatusFire1 = 0x10;
    static constexpr std::uint8_t kStatusUndriven = 0x0F;

private:
    static std::size_t SlotIndex(int slot) { return slot == 1 ? 0 : 1; }
    Cycles Now() const { return port_ ? port_->Now() : 0; }
    Adc0844::Inputs AdcInputs() const;
    void ShowSlot(int slot);

    ExpansionPort* port_ = nullptr;
    const JoystickState& joysticks_;
    std::vector<std::uint8_t> rom_;  // bank 12; empty without the ROM
    std::array<std::optional<Cartridge>, kSlots> slots_;
    Adc0844 adc_;
    PrinterFile printer_;
    std::uint8_t printerData_ = 0;
    Cycles printerBusyUntil_ = 0;
    std::uint8_t romStrobe_ = 0;
    std::uint8_t selectedRom_ = 0;
};

}  // namespace kestrove
