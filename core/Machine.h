#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/BusTiming.h"
#include "core/DeviceTimers.h"
#include "core/ExpansionBus.h"
#include "core/ExpansionPort.h"
#include "core/KeyboardMatrix.h"
#include "core/MachineConfiguration.h"
#include "core/Result.h"
#include "core/Ula.h"
#include "cpu/CpuRegisters.h"
#include "cpu/DebugHooks.h"
#include "cpu/TimingModel.h"

namespace kestrove {

class Display;
class TapeDeck;
class ToneGenerator;

inline constexpr int kRamSize = 0x8000;
inline constexpr int kRomSize = 0x4000;
inline constexpr int kRomSlotCount = 16;
inline constexpr int kOsSlot = -1;  // LoadRom's name for the fixed area at &C000-&FFFF

// Reads a ROM image of up to 16 KB, plain or gzip-compressed, by the names LoadRom tries.
[[nodiscard]] Result<std::vector<std::uint8_t>> ReadRomImage(const std::string& name);

// Which of the three contention tables is in force for the current scanline.
enum class ContentionKind : std::uint8_t { kFree, kShared, kBlocked };

// The Electron minus its display, sound and media: the 6502, the ULA (core/Ula.h), the memory
// map of 256 pages, the paged ROM slots and the expansion port.
class Machine {
public:
    // `keyboard` is the matrix the keyboard reads give, kept up to date by the keyboard's owner.
    Machine(ToneGenerator& tone, Display& display, TapeDeck& tape, const KeyboardMatrix& keyboard);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Loads up to 16 KB of a plain or gzip-compressed image into a slot (kOsSlot for the OS);
    // also tried: the name with ".gz" appended, and with its extension cut to one letter + "gz".
    // Slots 8 and 9 (the keyboard) and numbers above 15 are refused.
    [[nodiscard]] Status LoadRom(int slot, const std::string& name);
    // Puts an image already read (up to 16 KB) into a slot, or takes the slot's image out.
    void LoadRomImage(int slot, std::span<const std::uint8_t> image);
    void UnloadRom(int slot);
    // Where the processor logs what it cannot execute; null for nowhere. Not owned.
    void AttachLog(std::FILE* log) { log_ = log; }

    // Processor reset, as the BREAK key causes it.
    void Reset();
    // Reset plus the power-on interrupt state.
    void SuperHardReset();
    // Maps slot n into &8000-&BFFF, or hands the window to the I/O decode if n has no image;
    // the ULA records n as its paged slot.
    void PageRom(int n);

    // Runs instructions until the scanline clock completes a frame. The instruction that
    // completed the frame leaves its interrupt check to the start of the next run, so that what
    // the frame loop does in between (a reset, a snapshot) is what it sees.
    void RunFrame();
    // One instruction with its timing and interrupt check; returns the ticks it took. Step times
    // it as RunFrame does (in the instruction timing through the derived wait tables);
    // StepReference walks the re-marked access pattern of the instruction timing tick by tick.
    // They exist so that the two can be compared.
    int Step();
    int StepReference();
    // RunFrame and Step for the monitor, stopping where the hooks say: before an instruction at
    // an execute hook (RunFrameWatched passes one at the instruction it starts at when
    // `passBreakpoint`), or after an instruction that read or wrote a watched address (the
    // first such access; the instruction's interrupt check is made). Until a stop the machine
    // runs exactly as RunFrame runs it. A stop of kind kNone means the frame ended (for Step,
    // that the instruction ran).
    DebugStop RunFrameWatched(const DebugHooks& hooks, bool passBreakpoint);
    DebugStop StepWatched(const DebugHooks& hooks);
    // The timing in force; a change takes effect from the next instruction.
    void SetTiming(TimingModel timing);
    TimingModel Timing() const { return timing_; }
    // A JAM opcode locked the processor: it runs no instruction and takes no interrupt until a
    // reset, while time goes on.
    bool Jammed() const { return cpu_.jammed; }
    // True between the instruction that completed a frame and the next run or step.
    bool AtFrameEnd() const { return cpu_.interruptCheckOwed; }

    // The keyboard columns the processor has read since the last call (a read of all columns
    // at once counts for each), taken now; the keyboard's once-a-frame scan takes them.
    KeyboardReads TakeKeyboardReads();

    // The bus as the processor sees it, with every side effect of I/O.
    [[gnu::always_inline]] std::uint8_t ReadByte(std::uint16_t address) {
        const unsigned page = address >> 8;
        if (ioPage_[page]) return ReadIo(address);
        return readPages_[page][address & 0xFF];
    }
    [[gnu::always_inline]] void WriteByte(std::uint16_t address, std::uint8_t value) {
        const unsigned page = address >> 8;
        if (ioPage_[page]) {
            WriteIo(address, value);
            return;
        }
        writePages_[page][address & 0xFF] = value;
    }

    // Memory without side effects: I/O shows its latched state (&FE00 the interrupt status,
    // &FE04 the cassette byte, the other ULA registers their last written value).
    std::uint8_t Peek(std::uint16_t address) const;
    // Writes RAM; writes to &8000-&FFFF change nothing, as on the machine.
    void Poke(std::uint16_t address, std::uint8_t value);
    // Changes the byte of the ROM image mapped at &8000-&FFFF (tests, patches).
    void PatchRom(std::uint16_t address, std::uint8_t value);
    std::span<std::uint8_t, kRamSize> Ram() { return std::span<std::uint8_t, kRamSize>(memoryBlock_.get(), kRamSize); }
    std::span<const std::uint8_t, kRamSize> Ram() const {
        return std::span<const std::uint8_t, kRamSize>(memoryBlock_.get(), kRamSize);
    }

    CpuRegisters Registers() const { return cpu_.registers; }
    void SetRegisters(const CpuRegisters& registers) { cpu_.registers = registers; }

    // The ULA: page &FE, the interrupts it raises and the ROM slot it pages.
    Ula& ula() { return ula_; }
    const Ula& ula() const { return ula_; }
    // A ROM image in the slot, or a bank an expansion device filled.
    bool RomPresent(int slot) const { return romPresent_[slot] != 0 || DeviceBank(slot) != nullptr; }

    // Emulated time: processor cycles (2 MHz ticks) since the machine was made. Exact at I/O
    // accesses and between runs; within a run, as of the last line end otherwise.
    Cycles Now() const { return linesRun_ * kTicksPerLine + static_cast<Cycles>(tick_); }
    // The expansion port and what is plugged into it.
    ExpansionBus& expansion() { return expansion_; }
    const ExpansionBus& expansion() const { return expansion_; }
    // What is plugged in, as the configuration table names it (whoever plugs the devices in
    // says which).
    const MachineConfiguration& Configuration() const { return *configuration_; }
    void SetConfiguration(const MachineConfiguration& configuration) { configuration_ = &configuration; }
    // The port's devices changed their share of the interrupt lines (the NMI is taken on its
    // rising edge), or filled or emptied a sideways bank.
    void ExpansionLinesChanged(bool irq, bool nmi);
    void SidewaysBankChanged(int bank);

    // The scanline clock and the renderers choose the table for the line under way.
    void SetContention(ContentionKind kind) { contention_ = &contentionTables_[static_cast<int>(kind)]; }
    ContentionKind Contention() const {
        return static_cast<ContentionKind>(contention_ - contentionTables_.data());
    }
    // The table itself, for the bus timing's tests.
    const ContentionTable& ContentionTableFor(ContentionKind kind) const {
        return contentionTables_[static_cast<int>(kind)];
    }
    // The end of a scanline, `tick` ticks into the next: time moves on, the timed devices whose
    // cycle has come are called, and the scanline clock runs (true when the line completed a
    // frame).
    bool EndLine(int tick);
    // Lets `count` scanlines of emulated time pass with the processor and the display still:
    // only the timed devices are called as it goes. Tests and tools drive a device this way.
    void PassLines(int count);
    // The cycle the scanline under way began at.
    Cycles LineStart() const { return linesRun_ * kTicksPerLine; }
    // The cycles the timed devices (the cassette deck, the expansion devices) asked for.
    DeviceTimers& timers() { return timers_; }
    // Ticks into the current scanline.
    int Tick() const { return tick_; }
    void SetTick(int tick) { tick_ = tick; }
    // The cycle timing: the tick of the line under way from which the display fetch holds RAM
    // to the end of the line (kTicksPerLine when it leaves RAM to the processor throughout).
    void SetRamHeldFrom(int tick) { ramHeldFrom_ = tick; }

private:
    friend class ElectronBus;
    friend class InstructionTimedBus;
    friend class ReferenceTimedBus;
    friend class CycleTimedBus;
    template <class Bus, Watch kWatch>
    friend DebugStop RunProcessor(Machine& machine, const DebugHooks* hooks, bool passBreakpoint);
    template <class Bus, Watch kWatch>
    friend int StepProcessor(Machine& machine, const DebugHooks* hooks, DebugStop* stop);

    // The decode of the pages with no memory behind them: the keyboard at &8000-&BFFF (slots 8
    // and 9, or an empty slot, which reads 0), the expansion port's &FC and &FD, the ULA's &FE.
    std::uint8_t ReadIo(std::uint16_t address);
    void WriteIo(std::uint16_t address, std::uint8_t value);
    // The processor's reset line, without the devices.
    void ResetProcessor();
    // The bank an expansion device filled for slot n (never the keyboard's and BASIC's, 8-11).
    const SidewaysBank* DeviceBank(int n) const {
        if (n >= 8 && n <= 11) return nullptr;
        const SidewaysBank& bank = expansion_.Bank(n);
        return bank.data ? &bank : nullptr;
    }

    CpuState cpu_;
    TimingModel timing_ = TimingModel::kInstruction;

    // Bus timing.
    std::array<ContentionTable, 3> contentionTables_;
    const ContentionTable* contention_ = &contentionTables_[0];
    std::array<AccessPattern, kPatternCount> patterns_;
    std::array<std::int32_t, 256> pageClass_{};
    int tick_ = 0;
    Cycles linesRun_ = 0;
    // The cycle timing: where the display fetch holds RAM in the line under way.
    int ramHeldFrom_ = kTicksPerLine;

    // Beside the other interrupt lines, which the processor reads with the ULA's before every
    // instruction.
    Ula ula_;
    std::uint8_t nmiPending_ = 0;  // an NMI edge not yet taken
    std::uint8_t deviceIrq_ = 0;   // an expansion device holds the IRQ line
    bool deviceNmi_ = false;       // an expansion device holds the NMI line

    // Memory map.
    std::array<std::uint8_t*, 256> readPages_{};
    std::array<std::uint8_t*, 256> writePages_{};
    std::unique_ptr<std::uint8_t[]> memoryBlock_;
    std::unique_ptr<std::uint8_t[]> discardPage_;
    std::array<std::uint8_t*, kRomSlotCount> romSlots_{};
    std::array<std::uint8_t, 256> ioPage_{};
    std::array<std::uint8_t, kRomSlotCount> romPresent_{};

    std::FILE* log_ = nullptr;
    const MachineConfiguration* configuration_ = &kMachineConfigurations[0];

    DeviceTimers timers_;
    Display& display_;
    const KeyboardMatrix& keyboard_;
    KeyboardReads keyboardReads_;
    // Last, so that the devices' views of the machine are whole while they are plugged in.
    ExpansionBus expansion_{*this};
};

}  // namespace kestrove
