// The Electron's bus as the 6502 sees it: the memory map's pages, the ULA's decode of the I/O
// pages, the interrupt lines, and the time each access takes in one of the machine's timings.
// Each timing is a bus class; the processor variants built on them are chosen in
// core/ProcessorVariants.cpp.
#pragma once

#include <cstdio>
#include <utility>

#include "core/Machine.h"
#include "cpu/Cpu6502.h"
#include "video/Display.h"

namespace kestrove {

// What every timing shares: memory, I/O and the interrupt lines.
class ElectronBus {
public:
    explicit ElectronBus(Machine& machine) : m(machine) {}

    KESTROVE_ALWAYS_INLINE CpuState& State() { return m.cpu_; }
    KESTROVE_ALWAYS_INLINE bool IsIoPage(unsigned page) const { return m.ioPage_[page]; }
    KESTROVE_ALWAYS_INLINE const std::uint8_t* ReadPage(unsigned page) const { return m.readPages_[page]; }
    KESTROVE_ALWAYS_INLINE std::uint8_t* WritePage(unsigned page) const { return m.writePages_[page]; }
    std::uint8_t Peek(std::uint16_t address) const { return m.Peek(address); }

    KESTROVE_ALWAYS_INLINE bool InterruptRequested() const {
        return (m.ula_.IrqLine() | m.ula_.CassetteIrq() | m.deviceIrq_ | m.nmiPending_) != 0;
    }
    KESTROVE_ALWAYS_INLINE bool IrqAsserted() const {
        return (m.ula_.IrqLine() | m.ula_.CassetteIrq() | m.deviceIrq_) != 0;
    }
    bool TakeNmi() { return std::exchange(m.nmiPending_, 0) != 0; }
    // The cassette interrupt of the instruction timing's ULA is a pulse the entry takes away.
    KESTROVE_ALWAYS_INLINE void InterruptTaken() { m.ula_.CassetteInterruptTaken(); }
    void Jammed(std::uint8_t opcode, std::uint16_t pc) {
        if (!m.log_) return;
        std::fprintf(m.log_, "Unrecognised : %02x at %04x\n", opcode, pc);
        std::fflush(m.log_);
    }
    // Set when the line just ended completed a frame.
    KESTROVE_ALWAYS_INLINE bool StopRequested() const { return frameEnded_; }

protected:
    Machine& m;
    bool frameEnded_ = false;
};

// The instruction timing: each instruction is charged after it has run, as its pattern of
// cycles against the contention table in force, through the table's derived waits: the RAM
// cycles of the instruction form a mask, and the waits give the extra ticks for that mask and
// starting tick. The tick count and the table are the bus's own while it runs: only the
// scanline clock changes the table, and nothing outside reads the count.
class InstructionTimedBus : public ElectronBus {
public:
    static constexpr bool kEveryCycle = false;

    explicit InstructionTimedBus(Machine& machine)
        : ElectronBus(machine), tick_(machine.tick_), contention_(machine.contention_) {}
    // Gives the machine back its tick count once the run is over.
    void Finish() { m.tick_ = tick_; }

    // The machine learns the tick of an I/O access, so that what it stamps with the time (the
    // sound, the expansion devices) sees the instruction's start.
    std::uint8_t ReadIo(std::uint16_t address) {
        m.tick_ = tick_;
        return m.ReadIo(address);
    }
    void WriteIo(std::uint16_t address, std::uint8_t value) {
        m.tick_ = tick_;
        m.WriteIo(address, value);
    }

    void Cycle(std::uint16_t) {}
    KESTROVE_ALWAYS_INLINE void Settle() {}
    template <PatternId kPattern>
    KESTROVE_ALWAYS_INLINE void Charge(const CycleAddresses& at) {
        Advance(TicksOf<kPattern>(at));
    }
    std::int64_t Elapsed() const { return static_cast<std::int64_t>(lines_) * kTicksPerLine + tick_; }

protected:
    KESTROVE_ALWAYS_INLINE void Advance(int ticks) {
        tick_ += ticks;
        if (tick_ >= kTicksPerLine) {
            tick_ -= kTicksPerLine;
            ++lines_;
            // The line the scanline clock starts chooses the contention table.
            if (m.EndLine(tick_)) frameEnded_ = true;
            contention_ = m.contention_;
        }
    }

    static constexpr bool IsFixed(CycleMark mark) { return mark == CycleMark::kRom || mark == CycleMark::kRam; }

    int tick_;
    const ContentionTable* contention_;
    int lines_ = 0;

private:
    template <PatternId kPattern>
    KESTROVE_ALWAYS_INLINE int TicksOf(const CycleAddresses& at) const {
        constexpr PatternShape shape = kPatternShapes[kPattern];
        if constexpr (shape.cycles > kMaxMaskedCycles) {
            return WalkPattern<kPattern>(at, tick_, *contention_);
        } else {
            unsigned mask = 0;
#pragma GCC unroll 8
            for (int k = 1; k < shape.cycles; ++k) mask |= unsigned{IsRamCycle(shape.marks[k], at)} << (k - 1);
            return shape.cycles + contention_->waits[tick_][mask];
        }
    }
    // Patterns longer than the wait tables reach (only undocumented instructions have them) are
    // walked, away from the dispatch.
    template <PatternId kPattern>
    [[gnu::noinline]] static int WalkPattern(const CycleAddresses& at, int tick, const ContentionTable& table) {
        constexpr PatternShape shape = kPatternShapes[kPattern];
        AccessPattern pattern{};
        for (int k = 0; k < shape.cycles; ++k) pattern.classes[k] = IsRamCycle(shape.marks[k], at) ? kClassRam : kClassRom;
        pattern.classes[shape.cycles] = kClassEnd;
        return TimePattern(pattern, table, tick);
    }
    // The page classes never change and mark exactly &0000-&7FFF as RAM, so a cycle's class
    // follows from its address alone.
    KESTROVE_ALWAYS_INLINE static bool IsRamAddress(std::uint16_t address) { return address < kRamSize; }
    KESTROVE_ALWAYS_INLINE static bool IsRamCycle(CycleMark mark, const CycleAddresses& at) {
        switch (mark) {
            case CycleMark::kRom: return false;
            case CycleMark::kRam: return true;
            case CycleMark::kOpcode: return IsRamAddress(at.opcode);
            case CycleMark::kOperand: return IsRamAddress(static_cast<std::uint16_t>(at.opcode + 1));
            case CycleMark::kHighByte: return IsRamAddress(static_cast<std::uint16_t>(at.opcode + 2));
            case CycleMark::kEffective: return IsRamAddress(at.effective);
            case CycleMark::kBase: return IsRamAddress(at.base);
            case CycleMark::kReturn: return IsRamAddress(at.returnTo);
        }
        return false;
    }
};

// The instruction timing walked cycle by cycle, to check the derived waits against: the classes
// of the pages an instruction touched are written into its AccessPattern, and the pattern is
// walked tick by tick against the table.
class ReferenceTimedBus : public InstructionTimedBus {
public:
    using InstructionTimedBus::InstructionTimedBus;

    template <PatternId kPattern>
    KESTROVE_ALWAYS_INLINE void Charge(const CycleAddresses& at) {
        constexpr PatternShape shape = kPatternShapes[kPattern];
        AccessPattern& pattern = m.patterns_[kPattern];
        for (int k = 0; k < shape.cycles; ++k)
            if (!IsFixed(shape.marks[k])) pattern.classes[k] = ClassOf(shape.marks[k], at);
        Advance(TimePattern(pattern, *contention_, tick_));
    }

private:
    // The class of one cycle of an instruction, from the pages it touched.
    std::int32_t ClassOf(CycleMark mark, const CycleAddresses& at) const {
        auto pageOf = [&](std::uint16_t address) { return m.pageClass_[address >> 8]; };
        switch (mark) {
            case CycleMark::kRom: return kClassRom;
            case CycleMark::kRam: return kClassRam;
            case CycleMark::kOpcode: return pageOf(at.opcode);
            case CycleMark::kOperand: return pageOf(static_cast<std::uint16_t>(at.opcode + 1));
            case CycleMark::kHighByte: return pageOf(static_cast<std::uint16_t>(at.opcode + 2));
            case CycleMark::kEffective: return pageOf(at.effective);
            case CycleMark::kBase: return pageOf(at.base);
            case CycleMark::kReturn: return pageOf(at.returnTo);
        }
        return kClassRom;
    }
};

// The chip's own time, one bus cycle at a time. ROM cycles take one tick of the 2 MHz clock.
// The Electron's RAM, &0000-&7FFF, is shared with the display and the processor reaches it in
// 1 MHz slots: a RAM cycle starts on the next even tick and lasts two; while the display fetch
// holds RAM (modes 0-3 on a shown line) it waits for the end of the line. The ULA's own pages
// &FC-&FE and the keyboard run at 1 MHz too, in the same slots, but the display never holds
// them. The scanline clock runs between two cycles of an instruction when the processor reaches
// a line's timed interrupt or its end; a ROM cycle depends on nothing the clock changes, so what
// falls in one is settled at the next RAM or I/O access, or at the end of the instruction.
class CycleTimedBus : public ElectronBus {
public:
    static constexpr bool kEveryCycle = true;

    explicit CycleTimedBus(Machine& machine)
        : ElectronBus(machine), tick_(machine.tick_), clockDue_(machine.display_.LineInterruptTick()) {}
    void Finish() { m.tick_ = tick_; }

    KESTROVE_ALWAYS_INLINE void Cycle(std::uint16_t address) {
        if (address >= kRamSize) {
            if (!m.ioPage_[address >> 8]) [[likely]] {
                ++tick_;
                return;
            }
            UnmappedCycle(address);
            return;
        }
        Settle();
        tick_ += tick_ & 1;
        if (tick_ >= m.ramHeldFrom_) tick_ = kTicksPerLine;
        Settle();
        tick_ += 2;
    }
    template <PatternId>
    void Charge(const CycleAddresses&) {}
    // Runs the scanline clock if the processor has reached the line's timed interrupt or end.
    KESTROVE_ALWAYS_INLINE void Settle() {
        if (tick_ >= clockDue_) [[unlikely]] {
            const ClockRun run = RunClock(m, tick_);
            tick_ = run.tick;
            clockDue_ = run.due;
            lines_ += run.linesEnded;
            if (run.frameEnded) frameEnded_ = true;
        }
    }
    // An I/O access may depend on the tick within the line (a palette write lands on its pixel
    // column): the line is settled and the machine learns the tick.
    std::uint8_t ReadIo(std::uint16_t address) {
        PublishTick();
        return m.ReadIo(address);
    }
    void WriteIo(std::uint16_t address, std::uint8_t value) {
        PublishTick();
        m.WriteIo(address, value);
    }
    std::int64_t Elapsed() const { return static_cast<std::int64_t>(lines_) * kTicksPerLine + tick_; }

private:
    // What the scanline clock did up to a tick: the tick within the line now under way, the
    // tick at which it is next due, and whether lines and a frame ended.
    struct ClockRun {
        int tick;
        int due;
        int linesEnded;
        bool frameEnded;
    };

    // A cycle on a page with no memory behind it: &FC-&FE, or &8000-&BFFF while an empty slot
    // is selected. The ULA's pages and the keyboard (slots 8 and 9) are reached in a 1 MHz slot;
    // an empty slot answers at 2 MHz.
    KESTROVE_ALWAYS_INLINE void UnmappedCycle(std::uint16_t address) {
        if (address < kFirstUlaPage && m.ula_.PagedSlot() != kKeyboardSlot && m.ula_.PagedSlot() != kKeyboardSlot + 1) {
            ++tick_;
            return;
        }
        tick_ += (tick_ & 1) + 2;
    }
    KESTROVE_ALWAYS_INLINE void PublishTick() {
        Settle();
        m.tick_ = tick_;
    }
    // Away from the cycle path, and taking nothing of the bus's own, so that the bus stays in
    // registers.
    [[gnu::noinline]] static ClockRun RunClock(Machine& machine, int tick) {
        Display& display = machine.display_;
        ClockRun run{tick, kTicksPerLine, 0, false};
        for (;;) {
            const int due = display.LineInterruptTick();
            if (run.tick < due) {
                run.due = due;
                return run;
            }
            if (due < kTicksPerLine) {
                display.RaiseLineInterrupt();
                continue;
            }
            run.tick -= kTicksPerLine;
            ++run.linesEnded;
            if (machine.EndLine(run.tick)) run.frameEnded = true;
        }
    }

    static constexpr std::uint16_t kFirstUlaPage = 0xFC00;
    static constexpr int kKeyboardSlot = 8;

    int tick_;
    int clockDue_;
    int lines_ = 0;
};

// A whole run and a single step of the processor on one of these buses, with the given watch.
template <class Bus, Watch kWatch>
DebugStop RunProcessor(Machine& machine, const DebugHooks* hooks, bool passBreakpoint) {
    Cpu6502<Bus, kWatch> cpu(machine);
    const DebugStop stop = cpu.Run(hooks, passBreakpoint);
    cpu.bus().Finish();
    return stop;
}

template <class Bus, Watch kWatch>
int StepProcessor(Machine& machine, const DebugHooks* hooks, DebugStop* stop) {
    Cpu6502<Bus, kWatch> cpu(machine);
    const int cycles = cpu.Step(hooks);
    cpu.bus().Finish();
    if (stop) *stop = cpu.stop();
    return cycles;
}

}  // namespace kestrove
