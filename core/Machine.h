#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/BusTiming.h"

namespace kestrove {

class DiscController;
class Display;
class HostInput;
class SoundOutput;
class TapeDeck;

// Bits of the processor status register.
enum StatusFlag : std::uint8_t {
    kFlagC = 0x01,
    kFlagZ = 0x02,
    kFlagI = 0x04,
    kFlagD = 0x08,
    kFlagB = 0x10,
    kFlagU = 0x20,  // set by reset and by PLP
    kFlagV = 0x40,
    kFlagN = 0x80,
};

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

inline constexpr int kRamSize = 0x8000;
inline constexpr int kRomSize = 0x4000;
inline constexpr int kRomSlotCount = 16;
inline constexpr int kOsSlot = -1;  // LoadRom's name for the fixed area at &C000-&FFFF

// The Electron minus its display, sound and media: the 6502, the ULA's interrupt and register
// state, the memory map of 256 pages and the paged ROM slots.
class Machine {
public:
    Machine(SoundOutput& sound, Display& display, TapeDeck& tape, DiscController& disc, HostInput& input);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Loads up to 16 KB of a plain or gzip-compressed image into a slot (kOsSlot for the OS);
    // also tried: the name with ".gz" appended, and with its extension cut to one letter + "gz".
    // Returns true on failure.
    bool LoadRom(int slot, const std::string& name);

    // Processor reset, as the BREAK key causes it.
    void Reset();
    // Reset plus the power-on interrupt state.
    void SuperHardReset();
    // Maps slot n into &8000-&BFFF, or hands the window to the I/O decode if n has no image.
    void PageRom(int n);

    [[gnu::always_inline]] std::uint8_t ReadByte(std::uint16_t address) {
        const unsigned page = address >> 8;
        if (ioPage[page]) return ReadIo(address);
        return readPages[page][address & 0xFF];
    }
    [[gnu::always_inline]] void WriteByte(std::uint16_t address, std::uint8_t value) {
        const unsigned page = address >> 8;
        if (ioPage[page]) {
            WriteIo(address, value);
            return;
        }
        writePages[page][address & 0xFF] = value;
    }
    std::uint8_t* HostPointer(std::uint16_t address) { return readPages[address >> 8] + (address & 0xFF); }

    // The ULA decode of the I/O pages.
    std::uint8_t ReadIo(std::uint16_t address);
    void WriteIo(std::uint16_t address, std::uint8_t value);

    void RaiseInterrupt(std::uint8_t bits);
    void RaiseCassetteInterrupt(std::uint8_t bits);

    // &FE07 bits 1-2 and &FE06.
    void SetSoundMode(int mode);
    void WriteSoundCounter(std::uint8_t value);

    // Runs the processor until `stop` is set.
    void Run();

    // One instruction with the tick accounting exactly as described (cycle by cycle through the
    // re-marked AccessPattern), or through the derived wait tables as Run does. Both return the
    // ticks the instruction took, run the scanline clock when a line is complete and take a
    // pending interrupt; they exist so the two accountings can be compared.
    int StepReference();
    int StepFast();

    // 6502 registers.
    std::uint8_t a = 0;
    std::uint8_t x = 0;
    std::uint8_t y = 0;
    std::uint8_t p = 0;
    std::uint8_t s = 0;
    std::uint8_t operand = 0;
    std::uint16_t pc = 0;
    std::uint16_t address = 0;
    std::uint8_t stop = 0;

    // Bus timing.
    const ContentionTable* contention = nullptr;
    ContentionTable contentionFree;
    ContentionTable contentionShared;
    ContentionTable contentionBlocked;

    // ULA state.
    std::uint8_t irqEnable = 0;
    std::uint8_t irqStatus = 0;
    std::array<std::uint8_t, 16> ulaRegs{};
    std::uint8_t romNumber = 0;

    // Memory map.
    std::array<std::uint8_t*, 256> readPages{};
    std::array<std::uint8_t*, 256> writePages{};
    std::unique_ptr<std::uint8_t[]> memoryBlock;
    std::unique_ptr<std::uint8_t[]> discardPage;
    std::array<std::uint8_t*, kRomSlotCount> romSlots{};
    std::array<std::uint8_t, 256> ioPage{};
    std::array<std::uint8_t, kRomSlotCount> romPresent{};
    std::array<std::int32_t, 256> pageClass{};
    std::array<std::uint8_t, 256> nzTable{};

    SoundOutput& sound;
    std::int32_t commsMode = 0;
    std::uint8_t irqLine = 0;
    std::uint8_t cassetteIrq = 0;
    AccessPattern* currentPattern = nullptr;
    std::array<AccessPattern, kPatternCount> patterns;
    std::uint8_t pagingLatch = 0;
    std::FILE* log = nullptr;  // "6502.log"

    // Ticks into the current scanline; reset whenever Run is entered.
    int tick = 0;

private:
    template <class Timing>
    friend class Cpu6502;

    Display& display_;
    TapeDeck& tape_;
    DiscController& disc_;
    HostInput& input_;
};

}  // namespace kestrove
