// The 6502: fetch, decode through one 256-way switch, execute on the Machine's registers, time
// the instruction's bus cycles, and take interrupts between instructions. One core serves every
// timing: a timing policy either charges each finished instruction as a pattern of cycles, or
// clocks every bus cycle as the instruction makes it.
#include <cstdio>

#include "core/Machine.h"
#include "video/Display.h"


// The per-instruction helpers must fold into the dispatch: a call per memory access or per
// flag update would cost more than the work itself.
#define KESTROVE_ALWAYS_INLINE [[gnu::always_inline]] inline

namespace kestrove {

namespace {

constexpr std::uint16_t kIrqVector = 0xFFFE;  // BRK and IRQ share it; there is no NMI source
constexpr std::uint16_t kStackPage = 0x0100;
// ANE and LXA AND the accumulator with a constant that varies between NMOS chips; this is the
// value most of them show.
constexpr std::uint8_t kAneConstant = 0xEE;

constexpr bool IsFixed(CycleMark mark) { return mark == CycleMark::kRom || mark == CycleMark::kRam; }

// The address an indexed access first puts on the bus: the base's page with the indexed low
// byte, before the carry reaches the high byte.
KESTROVE_ALWAYS_INLINE std::uint16_t Uncorrected(std::uint16_t base, std::uint16_t address) {
    return static_cast<std::uint16_t>((base & 0xFF00) | (address & 0x00FF));
}

}  // namespace

// The described timing, cycle by cycle: the classes of the pages an instruction touched are
// written into its AccessPattern, and the pattern is walked tick by tick against the table.
struct ReferenceTiming {
    static constexpr bool kEveryCycle = false;
    static constexpr bool kWatchesAccesses = false;

    template <PatternId kPattern>
    KESTROVE_ALWAYS_INLINE static int Ticks(Machine& m, const CycleAddresses& at, int tick,
                                            const ContentionTable& table) {
        constexpr PatternShape shape = kPatternShapes[kPattern];
        AccessPattern& pattern = m.patterns_[kPattern];
        for (int k = 0; k < shape.cycles; ++k)
            if (!IsFixed(shape.marks[k])) pattern.classes[k] = ClassOf(m, shape.marks[k], at);
        return TimePattern(pattern, table, tick);
    }

private:
    // The class of one cycle of an instruction, from the pages it touched.
    static std::int32_t ClassOf(const Machine& m, CycleMark mark, const CycleAddresses& at) {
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

// The described timing from the table in force: the RAM cycles of the instruction form a mask,
// and the table's derived waits give the extra ticks for that mask and starting tick.
struct FastTiming {
    static constexpr bool kEveryCycle = false;
    static constexpr bool kWatchesAccesses = false;

    template <PatternId kPattern>
    KESTROVE_ALWAYS_INLINE static int Ticks(Machine&, const CycleAddresses& at, int tick,
                                            const ContentionTable& table) {
        constexpr PatternShape shape = kPatternShapes[kPattern];
        if constexpr (shape.cycles > kMaxMaskedCycles) {
            return WalkPattern<kPattern>(at, tick, table);
        } else {
            unsigned mask = 0;
#pragma GCC unroll 8
            for (int k = 1; k < shape.cycles; ++k) mask |= unsigned{IsRamCycle(shape.marks[k], at)} << (k - 1);
            return shape.cycles + table.waits[tick][mask];
        }
    }

private:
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

// The chip's own time, one bus cycle at a time. ROM and I/O cycles take one tick of the 2 MHz
// clock. The Electron's RAM, &0000-&7FFF, is shared with the display and the processor reaches it
// in 1 MHz slots: a RAM cycle starts on the next even tick and lasts two; while the display fetch
// holds RAM (modes 0-3 on a shown line) it waits for the end of the line. Without kSharedRam
// (flat memory for processor tests) every cycle takes one tick.
template <bool kSharedRam>
struct HardwareTiming {
    static constexpr bool kEveryCycle = true;
    static constexpr bool kWatchesAccesses = false;

    KESTROVE_ALWAYS_INLINE static bool IsSharedRam(std::uint16_t address) { return kSharedRam && address < kRamSize; }
    // The tick at which a RAM cycle that could start at `tick` (within the line) starts: the
    // next even one, or the end of the line while the display fetch holds RAM.
    KESTROVE_ALWAYS_INLINE static int RamSlot(const Machine& m, int tick) {
        tick += tick & 1;
        return tick >= m.ramHeldFrom_ ? kTicksPerLine : tick;
    }
};

// Any timing with the monitor's breakpoints checked, and its watchpoints when `kAccesses` (a run
// with breakpoints alone checks nothing per access): a run stops where they say, and until then
// runs exactly as with the timing alone.
template <class Base, bool kAccesses>
struct Watched : Base {
    static constexpr bool kWatchesAccesses = kAccesses;
};

template <class Timing>
class Cpu6502 {
public:
    // The tick count and the table in force are the processor's own while it runs: only the
    // scanline clock changes the table, and nothing outside reads the count.
    explicit Cpu6502(Machine& machine)
        : m(machine), tick_(machine.tick_), contention_(machine.contention_), pc_(machine.cpu_.pc), p_(machine.cpu_.p) {}
    KESTROVE_ALWAYS_INLINE void Finish() {
        m.tick_ = tick_;
        m.cpu_.pc = pc_;
        m.cpu_.p = p_;
    }

    // Set when the instruction just run completed a frame.
    bool frameEnded = false;

    // One instruction and its timing; in the described timing returns the ticks it took.
    KESTROVE_ALWAYS_INLINE int Execute();
    // Enters the interrupt handler if the IRQ line is asserted and the I flag clear.
    KESTROVE_ALWAYS_INLINE void CheckInterrupt() {
        if ((m.irqLine_ | m.cassetteIrq_) && !(p_ & kFlagI)) EnterInterrupt();
    }
    // After the instruction that ended a run: one that completed a frame leaves its interrupt
    // check for the next run.
    KESTROVE_ALWAYS_INLINE void EndRun() {
        if (frameEnded) m.interruptCheckOwed_ = true;
        else CheckInterrupt();
    }
    // One instruction and its interrupt check, as far as the run allows; returns the ticks they
    // took.
    KESTROVE_ALWAYS_INLINE int Step() {
        const int startTick = tick_;
        const int startLines = linesRun_;
        int ticks = Execute();
        EndRun();
        if constexpr (Timing::kEveryCycle) ticks = (linesRun_ - startLines) * kTicksPerLine + tick_ - startTick;
        return ticks;
    }
    // The monitor's hooks, for a Watched timing.
    void Watch(const DebugHooks& hooks) { hooks_ = &hooks; }
    KESTROVE_ALWAYS_INLINE bool AtBreakpoint() const { return (hooks_->At(pc_) & kHookExecute) != 0; }
    void StopAtBreakpoint() { stop_ = {DebugStop::Kind::kBreakpoint, pc_, 0, 0}; }
    // Set once an instruction has made a watched access.
    KESTROVE_ALWAYS_INLINE bool Stopped() const {
        if constexpr (Timing::kWatchesAccesses) return stop_.kind != DebugStop::Kind::kNone;
        else return false;
    }
    const DebugStop& stop() const { return stop_; }

    // The check an instruction that completed a frame left for now.
    KESTROVE_ALWAYS_INLINE void PayOwedCheck() {
        if (!m.interruptCheckOwed_) return;
        m.interruptCheckOwed_ = false;
        CheckInterrupt();
    }

private:
    using Op = void (Cpu6502::*)(std::uint8_t);

    // Watchpoints see the data an instruction reads and writes (not its opcode and operand
    // fetches, nor the cycles whose data the processor ignores).
    KESTROVE_ALWAYS_INLINE void NoteRead(std::uint16_t address, std::uint8_t value) {
        if constexpr (Timing::kWatchesAccesses)
            if (hooks_->At(address) & kHookRead) [[unlikely]]
                Hit(DebugStop::Kind::kWatchRead, address, value, value);
    }
    // Before the write: the byte it replaces is still there to report.
    KESTROVE_ALWAYS_INLINE void NoteWrite(std::uint16_t address, std::uint8_t value) {
        if constexpr (Timing::kWatchesAccesses)
            if (hooks_->At(address) & kHookWrite) [[unlikely]]
                Hit(DebugStop::Kind::kWatchWrite, address, m.Peek(address), value);
    }
    // The first watched access stops the run; a second write to the same address by the same
    // instruction (a read-modify-write's modified value) is the value reported.
    [[gnu::noinline]] void Hit(DebugStop::Kind kind, std::uint16_t address, std::uint8_t oldValue, std::uint8_t newValue) {
        if (stop_.kind == DebugStop::Kind::kNone) stop_ = {kind, address, oldValue, newValue};
        else if (kind == DebugStop::Kind::kWatchWrite && stop_.kind == kind && stop_.address == address) stop_.newValue = newValue;
    }
    using ModifyOp = std::uint8_t (Cpu6502::*)(std::uint8_t);

    // The described timing charges a finished instruction as its pattern.
    template <PatternId kPattern>
    KESTROVE_ALWAYS_INLINE int Charge(const CycleAddresses& at) {
        if constexpr (Timing::kEveryCycle) {
            return 0;
        } else {
            const int ticks = Timing::template Ticks<kPattern>(m, at, tick_, *contention_);
            tick_ += ticks;
            if (tick_ >= kTicksPerLine) {
                tick_ -= kTicksPerLine;
                // The line the scanline clock starts chooses the contention table.
                if (m.display_.AdvanceScanline()) frameEnded = true;
                contention_ = m.contention_;
            }
            return ticks;
        }
    }

    // The hardware timing clocks every bus cycle before it happens, so that an access is made at
    // its own tick, and runs the scanline clock between two cycles of an instruction when a line
    // has passed. A ROM cycle depends on nothing the clock changes, so a line that ends in one is
    // settled at the next RAM or I/O access, or at the end of the instruction.
    KESTROVE_ALWAYS_INLINE void Cycle(std::uint16_t address) {
        if constexpr (Timing::kEveryCycle) {
            if (!Timing::IsSharedRam(address)) {
                ++tick_;
                return;
            }
            SettleLine();
            tick_ = Timing::RamSlot(m, tick_);
            SettleLine();
            tick_ += 2;
        }
    }
    // Runs the scanline clock if the line has ended.
    KESTROVE_ALWAYS_INLINE void SettleLine() {
        if constexpr (Timing::kEveryCycle)
            if (tick_ >= kTicksPerLine) [[unlikely]] EndLine();
    }
    [[gnu::noinline]] void EndLine() {
        tick_ -= kTicksPerLine;
        ++linesRun_;
        if (m.display_.AdvanceScanline()) frameEnded = true;
    }
    // An I/O access may depend on the tick within the line (a palette write lands on its pixel
    // column): in the hardware timing the line is settled and the Machine learns the tick.
    KESTROVE_ALWAYS_INLINE void PublishTick() {
        if constexpr (Timing::kEveryCycle) {
            SettleLine();
            m.tick_ = tick_;
        }
    }
    // A cycle whose data the processor ignores: in the hardware timing it takes its time, and on
    // an I/O page it has the access's side effects, as on the chip. The described timing has
    // no such cycles.
    KESTROVE_ALWAYS_INLINE void DummyRead(std::uint16_t address) {
        if constexpr (Timing::kEveryCycle) {
            Cycle(address);
            if (m.ioPage_[address >> 8]) {
                PublishTick();
                (void)m.ReadIo(address);
            }
        }
    }
    // A dummy read of the byte `offset` after the opcode. Within the opcode's page of memory it
    // cannot reach I/O, so it only takes its time.
    KESTROVE_ALWAYS_INLINE void DummyCodeRead(unsigned offset) {
        if constexpr (Timing::kEveryCycle) {
            if (codeBytes_ > offset) Cycle(static_cast<std::uint16_t>(pc_ + offset));
            else DummyRead(static_cast<std::uint16_t>(pc_ + offset));
        }
    }
    // The write of the unmodified value that a read-modify-write instruction makes before the
    // modified one.
    KESTROVE_ALWAYS_INLINE void DummyWrite(std::uint16_t address, std::uint8_t value) {
        if constexpr (Timing::kEveryCycle) {
            Cycle(address);
            if (m.ioPage_[address >> 8]) {
                PublishTick();
                m.WriteIo(address, value);
            }
        }
    }

    // The bus. Zero page and stack go straight to their pages, never to I/O; everything else
    // through the map. Each access is one bus cycle.
    KESTROVE_ALWAYS_INLINE std::uint8_t ReadBus(std::uint16_t address) {
        const unsigned page = address >> 8;
        if (m.ioPage_[page]) {
            PublishTick();
            return m.ReadIo(address);
        }
        return m.readPages_[page][address & 0xFF];
    }
    KESTROVE_ALWAYS_INLINE std::uint8_t Read(std::uint16_t address) {
        Cycle(address);
        const std::uint8_t value = ReadBus(address);
        NoteRead(address, value);
        return value;
    }
    KESTROVE_ALWAYS_INLINE void Write(std::uint16_t address, std::uint8_t value) {
        Cycle(address);
        NoteWrite(address, value);
        const unsigned page = address >> 8;
        if (m.ioPage_[page]) {
            PublishTick();
            m.WriteIo(address, value);
            return;
        }
        m.writePages_[page][address & 0xFF] = value;
    }
    KESTROVE_ALWAYS_INLINE std::uint8_t ReadZeroPage(std::uint8_t offset) {
        Cycle(offset);
        const std::uint8_t value = m.readPages_[0][offset];
        NoteRead(offset, value);
        return value;
    }
    KESTROVE_ALWAYS_INLINE void WriteZeroPage(std::uint8_t offset, std::uint8_t value) {
        Cycle(offset);
        NoteWrite(offset, value);
        m.writePages_[0][offset] = value;
    }
    KESTROVE_ALWAYS_INLINE void Push(std::uint8_t value) {
        Cycle(kStackPage | m.cpu_.s);
        NoteWrite(kStackPage | m.cpu_.s, value);
        m.writePages_[1][m.cpu_.s--] = value;
    }
    KESTROVE_ALWAYS_INLINE std::uint8_t Pull() {
        ++m.cpu_.s;
        Cycle(kStackPage | m.cpu_.s);
        const std::uint8_t value = m.readPages_[1][m.cpu_.s];
        NoteRead(kStackPage | m.cpu_.s, value);
        return value;
    }
    // The read of the stack the chip makes while it works out what to push or pull.
    KESTROVE_ALWAYS_INLINE void StackCycle() { Cycle(kStackPage | m.cpu_.s); }
    KESTROVE_ALWAYS_INLINE std::uint16_t ReadWord(std::uint16_t address) {
        const std::uint8_t low = Read(address);
        return static_cast<std::uint16_t>(low | Read(static_cast<std::uint16_t>(address + 1)) << 8);
    }
    KESTROVE_ALWAYS_INLINE std::uint16_t ReadZeroPageWord(std::uint8_t offset) {
        const std::uint8_t low = ReadZeroPage(offset);
        return static_cast<std::uint16_t>(low | ReadZeroPage(static_cast<std::uint8_t>(offset + 1)) << 8);
    }
    // The bytes after the opcode. Within the opcode's page of memory they are read straight from
    // it; otherwise (the page ends, or it is I/O) through the map like any other read.
    KESTROVE_ALWAYS_INLINE std::uint8_t OperandByte() {
        Cycle(static_cast<std::uint16_t>(pc_ + 1));
        return codeBytes_ > 1 ? code_[1] : ReadBus(static_cast<std::uint16_t>(pc_ + 1));
    }
    KESTROVE_ALWAYS_INLINE std::uint8_t OperandHigh() {
        Cycle(static_cast<std::uint16_t>(pc_ + 2));
        return codeBytes_ > 2 ? code_[2] : ReadBus(static_cast<std::uint16_t>(pc_ + 2));
    }
    KESTROVE_ALWAYS_INLINE std::uint16_t OperandWord() {
        if (codeBytes_ > 2) {
            Cycle(static_cast<std::uint16_t>(pc_ + 1));
            Cycle(static_cast<std::uint16_t>(pc_ + 2));
            return static_cast<std::uint16_t>(code_[1] | code_[2] << 8);
        }
        const std::uint8_t low = Read(static_cast<std::uint16_t>(pc_ + 1));
        return static_cast<std::uint16_t>(low | Read(static_cast<std::uint16_t>(pc_ + 2)) << 8);
    }
    // Fetches the opcode at pc and notes where the instruction's bytes lie.
    KESTROVE_ALWAYS_INLINE std::uint8_t FetchOpcode() {
        Cycle(pc_);
        const unsigned page = pc_ >> 8;
        if (m.ioPage_[page]) {
            codeBytes_ = 0;
            PublishTick();
            return m.ReadIo(pc_);
        }
        code_ = m.readPages_[page] + (pc_ & 0xFF);
        codeBytes_ = 0x100 - (pc_ & 0xFF);
        return code_[0];
    }

    KESTROVE_ALWAYS_INLINE void SetNZ(std::uint8_t value) { p_ = static_cast<std::uint8_t>((p_ & 0x7D) | m.nzTable_[value]); }
    KESTROVE_ALWAYS_INLINE void SetFlag(std::uint8_t flag, bool on) { p_ = static_cast<std::uint8_t>(on ? p_ | flag : p_ & ~flag); }

    // Addressing modes. Each makes the chip's bus cycles in order (the ones whose data it ignores
    // too), runs the operation, advances pc past the instruction and charges the instruction's
    // pattern.
    template <Op kOp>
    KESTROVE_ALWAYS_INLINE int Immediate() {
        const CycleAddresses at{pc_};
        m.operand_ = OperandByte();
        pc_ += 2;
        (this->*kOp)(m.operand_);
        return Charge<kPatternImmediate>(at);
    }
    template <Op kOp, bool kIndexed>
    KESTROVE_ALWAYS_INLINE int ReadZeroPageMode(std::uint8_t index) {
        const CycleAddresses at{pc_};
        const std::uint8_t base = OperandByte();
        if constexpr (kIndexed) Cycle(base);  // the unindexed address is read while X or Y is added
        m.address_ = static_cast<std::uint8_t>(base + index);
        pc_ += 2;
        (this->*kOp)(ReadZeroPage(static_cast<std::uint8_t>(m.address_)));
        return Charge<kIndexed ? kPatternZeroPageIndexedRead : kPatternZeroPageRead>(at);
    }
    template <Op kOp>
    KESTROVE_ALWAYS_INLINE int ZeroPage() { return ReadZeroPageMode<kOp, false>(0); }
    template <Op kOp>
    KESTROVE_ALWAYS_INLINE int ZeroPageX() { return ReadZeroPageMode<kOp, true>(m.cpu_.x); }
    template <Op kOp>
    KESTROVE_ALWAYS_INLINE int ZeroPageY() { return ReadZeroPageMode<kOp, true>(m.cpu_.y); }

    template <Op kOp>
    KESTROVE_ALWAYS_INLINE int Absolute() {
        CycleAddresses at{pc_};
        m.address_ = at.effective = OperandWord();
        pc_ += 3;
        (this->*kOp)(Read(m.address_));
        return Charge<kPatternAbsoluteRead>(at);
    }
    template <Op kOp>
    KESTROVE_ALWAYS_INLINE int AbsoluteIndexed(std::uint8_t index) {
        const CycleAddresses at{pc_};
        const std::uint16_t base = OperandWord();
        m.address_ = static_cast<std::uint16_t>(base + index);
        pc_ += 3;
        // Crossing a page costs a read of the address before the carry.
        if ((base ^ m.address_) & 0xFF00) DummyRead(Uncorrected(base, m.address_));
        (this->*kOp)(Read(m.address_));
        return Charge<kPatternAbsoluteIndexedRead>(at);
    }
    template <Op kOp>
    KESTROVE_ALWAYS_INLINE int AbsoluteX() { return AbsoluteIndexed<kOp>(m.cpu_.x); }
    template <Op kOp>
    KESTROVE_ALWAYS_INLINE int AbsoluteY() { return AbsoluteIndexed<kOp>(m.cpu_.y); }
    // (zp,X): the pointer's address, read unindexed first, then the pointer.
    KESTROVE_ALWAYS_INLINE std::uint16_t IndexedPointer() {
        const std::uint8_t base = OperandByte();
        Cycle(base);
        return ReadZeroPageWord(static_cast<std::uint8_t>(base + m.cpu_.x));
    }
    template <Op kOp>
    KESTROVE_ALWAYS_INLINE int IndirectX() {
        CycleAddresses at{pc_};
        m.address_ = at.effective = IndexedPointer();
        pc_ += 2;
        (this->*kOp)(Read(m.address_));
        return Charge<kPatternIndirectXRead>(at);
    }
    template <Op kOp>
    KESTROVE_ALWAYS_INLINE int IndirectY() {
        const CycleAddresses at{pc_};
        const std::uint16_t base = ReadZeroPageWord(OperandByte());
        m.address_ = static_cast<std::uint16_t>(base + m.cpu_.y);
        pc_ += 2;
        if ((base ^ m.address_) & 0xFF00) DummyRead(Uncorrected(base, m.address_));
        (this->*kOp)(Read(m.address_));
        return Charge<kPatternIndirectYRead>(at);
    }

    // Stores.
    template <bool kIndexed>
    KESTROVE_ALWAYS_INLINE int StoreZeroPageMode(std::uint8_t value, std::uint8_t index) {
        const CycleAddresses at{pc_};
        const std::uint8_t base = OperandByte();
        if constexpr (kIndexed) Cycle(base);
        m.address_ = static_cast<std::uint8_t>(base + index);
        pc_ += 2;
        WriteZeroPage(static_cast<std::uint8_t>(m.address_), value);
        return Charge<kIndexed ? kPatternZeroPageIndexedWrite : kPatternZeroPageWrite>(at);
    }
    KESTROVE_ALWAYS_INLINE int StoreZeroPage(std::uint8_t value) { return StoreZeroPageMode<false>(value, 0); }
    KESTROVE_ALWAYS_INLINE int StoreZeroPageIndexed(std::uint8_t value, std::uint8_t index) {
        return StoreZeroPageMode<true>(value, index);
    }
    KESTROVE_ALWAYS_INLINE int StoreAbsolute(std::uint8_t value) {
        CycleAddresses at{pc_};
        m.address_ = at.effective = OperandWord();
        pc_ += 3;
        Write(m.address_, value);
        return Charge<kPatternAbsoluteWrite>(at);
    }
    // A store through an index always reads the address before the carry first. With
    // kAndHighByte the value is ANDed with the target's high byte plus one, as the undocumented
    // SHA, SHX, SHY and TAS store it.
    template <bool kAndHighByte = false>
    KESTROVE_ALWAYS_INLINE int StoreAbsoluteIndexed(std::uint8_t value, std::uint8_t index) {
        CycleAddresses at{pc_};
        const std::uint16_t base = OperandWord();
        at.base = base;
        m.address_ = static_cast<std::uint16_t>(base + index);
        pc_ += 3;
        DummyRead(Uncorrected(base, m.address_));
        if constexpr (kAndHighByte) value &= static_cast<std::uint8_t>((m.address_ >> 8) + 1);
        Write(m.address_, value);
        return Charge<kPatternAbsoluteIndexedWrite>(at);
    }
    KESTROVE_ALWAYS_INLINE int StoreIndirectX(std::uint8_t value) {
        CycleAddresses at{pc_};
        m.address_ = at.effective = IndexedPointer();
        pc_ += 2;
        Write(m.address_, value);
        return Charge<kPatternIndirectXWrite>(at);
    }
    template <bool kAndHighByte = false>
    KESTROVE_ALWAYS_INLINE int StoreIndirectY(std::uint8_t value) {
        CycleAddresses at{pc_};
        const std::uint16_t base = ReadZeroPageWord(OperandByte());
        m.address_ = at.effective = static_cast<std::uint16_t>(base + m.cpu_.y);
        pc_ += 2;
        DummyRead(Uncorrected(base, m.address_));
        if constexpr (kAndHighByte) value &= static_cast<std::uint8_t>((m.address_ >> 8) + 1);
        Write(m.address_, value);
        return Charge<kPatternIndirectYWrite>(at);
    }

    // Read-modify-write: the operand is read, written back unchanged, then written modified.
    template <ModifyOp kOp>
    KESTROVE_ALWAYS_INLINE int Accumulator() {
        const CycleAddresses at{pc_};
        DummyCodeRead(1);
        pc_ += 1;
        m.cpu_.a = (this->*kOp)(m.cpu_.a);
        return Charge<kPatternImplied>(at);
    }
    template <ModifyOp kOp, bool kIndexed>
    KESTROVE_ALWAYS_INLINE int ModifyZeroPageMode(std::uint8_t index) {
        const CycleAddresses at{pc_};
        const std::uint8_t base = OperandByte();
        if constexpr (kIndexed) Cycle(base);
        m.address_ = static_cast<std::uint8_t>(base + index);
        pc_ += 2;
        const auto offset = static_cast<std::uint8_t>(m.address_);
        const std::uint8_t old = ReadZeroPage(offset);
        Cycle(offset);  // zero page is never I/O: the unchanged write only takes its time
        WriteZeroPage(offset, (this->*kOp)(old));
        return Charge<kIndexed ? kPatternZeroPageIndexedModify : kPatternZeroPageModify>(at);
    }
    template <ModifyOp kOp>
    KESTROVE_ALWAYS_INLINE int ModifyZeroPage() { return ModifyZeroPageMode<kOp, false>(0); }
    template <ModifyOp kOp>
    KESTROVE_ALWAYS_INLINE int ModifyZeroPageX() { return ModifyZeroPageMode<kOp, true>(m.cpu_.x); }
    KESTROVE_ALWAYS_INLINE void ModifyAt(ModifyOp op, std::uint16_t address) {
        const std::uint8_t old = Read(address);
        DummyWrite(address, old);
        Write(address, (this->*op)(old));
    }
    template <ModifyOp kOp>
    KESTROVE_ALWAYS_INLINE int ModifyAbsolute() {
        CycleAddresses at{pc_};
        m.address_ = at.effective = OperandWord();
        pc_ += 3;
        ModifyAt(kOp, m.address_);
        return Charge<kPatternAbsoluteModify>(at);
    }
    template <ModifyOp kOp>
    KESTROVE_ALWAYS_INLINE int ModifyAbsoluteIndexed(std::uint8_t index) {
        CycleAddresses at{pc_};
        const std::uint16_t base = OperandWord();
        at.base = base;
        m.address_ = static_cast<std::uint16_t>(base + index);
        pc_ += 3;
        DummyRead(Uncorrected(base, m.address_));
        ModifyAt(kOp, m.address_);
        return Charge<kPatternAbsoluteIndexedModify>(at);
    }
    template <ModifyOp kOp>
    KESTROVE_ALWAYS_INLINE int ModifyAbsoluteX() { return ModifyAbsoluteIndexed<kOp>(m.cpu_.x); }
    template <ModifyOp kOp>
    KESTROVE_ALWAYS_INLINE int ModifyAbsoluteY() { return ModifyAbsoluteIndexed<kOp>(m.cpu_.y); }
    template <ModifyOp kOp>
    KESTROVE_ALWAYS_INLINE int ModifyIndirectX() {
        CycleAddresses at{pc_};
        m.address_ = at.effective = IndexedPointer();
        pc_ += 2;
        ModifyAt(kOp, m.address_);
        return Charge<kPatternIndirectXModify>(at);
    }
    template <ModifyOp kOp>
    KESTROVE_ALWAYS_INLINE int ModifyIndirectY() {
        CycleAddresses at{pc_};
        const std::uint16_t base = ReadZeroPageWord(OperandByte());
        m.address_ = at.effective = static_cast<std::uint16_t>(base + m.cpu_.y);
        pc_ += 2;
        DummyRead(Uncorrected(base, m.address_));
        ModifyAt(kOp, m.address_);
        return Charge<kPatternIndirectYModify>(at);
    }

    // The undocumented NOPs with an absolute operand: the chip fetches the operand, and with X
    // reads the address before the carry, whether or not the page is crossed, and nothing more.
    KESTROVE_ALWAYS_INLINE int NopAbsolute() {
        const CycleAddresses at{pc_};
        (void)OperandWord();
        pc_ += 3;
        return Charge<kPatternJmpAbsolute>(at);
    }
    KESTROVE_ALWAYS_INLINE int NopAbsoluteX() {
        const CycleAddresses at{pc_};
        const std::uint16_t base = OperandWord();
        pc_ += 3;
        DummyRead(Uncorrected(base, static_cast<std::uint16_t>(base + m.cpu_.x)));
        return Charge<kPatternAbsoluteIndexedRead>(at);
    }

    template <void (Cpu6502::*kOp)()>
    KESTROVE_ALWAYS_INLINE int Implied() {
        const CycleAddresses at{pc_};
        DummyCodeRead(1);
        pc_ += 1;
        (this->*kOp)();
        return Charge<kPatternImplied>(at);
    }

    KESTROVE_ALWAYS_INLINE int Branch(bool taken) {
        const CycleAddresses at{pc_};
        const auto offset = static_cast<std::int8_t>(OperandByte());
        if (taken) {
            // The next opcode is read while the offset is added, and the address before the
            // carry too when the target lies in another page.
            DummyCodeRead(2);
            pc_ += 2;
            const auto target = static_cast<std::uint16_t>(pc_ + offset);
            if ((target ^ pc_) & 0xFF00) DummyRead(Uncorrected(pc_, target));
            pc_ = target;
        } else {
            pc_ += 2;
        }
        return Charge<kPatternBranch>(at);
    }

    // Operations on a value read.
    KESTROVE_ALWAYS_INLINE void Lda(std::uint8_t v) { SetNZ(m.cpu_.a = v); }
    KESTROVE_ALWAYS_INLINE void Ldx(std::uint8_t v) { SetNZ(m.cpu_.x = v); }
    KESTROVE_ALWAYS_INLINE void Ldy(std::uint8_t v) { SetNZ(m.cpu_.y = v); }
    KESTROVE_ALWAYS_INLINE void And(std::uint8_t v) { SetNZ(m.cpu_.a &= v); }
    KESTROVE_ALWAYS_INLINE void Ora(std::uint8_t v) { SetNZ(m.cpu_.a |= v); }
    KESTROVE_ALWAYS_INLINE void Eor(std::uint8_t v) { SetNZ(m.cpu_.a ^= v); }
    KESTROVE_ALWAYS_INLINE void Compare(std::uint8_t reg, std::uint8_t v) {
        SetNZ(static_cast<std::uint8_t>(reg - v));
        SetFlag(kFlagC, reg >= v);
    }
    KESTROVE_ALWAYS_INLINE void Cmp(std::uint8_t v) { Compare(m.cpu_.a, v); }
    KESTROVE_ALWAYS_INLINE void Cpx(std::uint8_t v) { Compare(m.cpu_.x, v); }
    KESTROVE_ALWAYS_INLINE void Cpy(std::uint8_t v) { Compare(m.cpu_.y, v); }
    KESTROVE_ALWAYS_INLINE void Bit(std::uint8_t v) {
        p_ = static_cast<std::uint8_t>((p_ & ~(kFlagN | kFlagV | kFlagZ)) | (v & (kFlagN | kFlagV)) |
                                        ((m.cpu_.a & v) ? 0 : kFlagZ));
    }
    KESTROVE_ALWAYS_INLINE void Adc(std::uint8_t v);
    KESTROVE_ALWAYS_INLINE void Sbc(std::uint8_t v);

    // Operations that modify a value.
    KESTROVE_ALWAYS_INLINE std::uint8_t Asl(std::uint8_t v) {
        SetFlag(kFlagC, v & 0x80);
        const auto result = static_cast<std::uint8_t>(v << 1);
        SetNZ(result);
        return result;
    }
    KESTROVE_ALWAYS_INLINE std::uint8_t Lsr(std::uint8_t v) {
        SetFlag(kFlagC, v & 0x01);
        const auto result = static_cast<std::uint8_t>(v >> 1);
        SetNZ(result);
        return result;
    }
    KESTROVE_ALWAYS_INLINE std::uint8_t Rol(std::uint8_t v) {
        const auto result = static_cast<std::uint8_t>(v << 1 | (p_ & kFlagC));
        SetFlag(kFlagC, v & 0x80);
        SetNZ(result);
        return result;
    }
    KESTROVE_ALWAYS_INLINE std::uint8_t Ror(std::uint8_t v) {
        const auto result = static_cast<std::uint8_t>(v >> 1 | (p_ & kFlagC) << 7);
        SetFlag(kFlagC, v & 0x01);
        SetNZ(result);
        return result;
    }
    KESTROVE_ALWAYS_INLINE std::uint8_t Inc(std::uint8_t v) {
        const auto result = static_cast<std::uint8_t>(v + 1);
        SetNZ(result);
        return result;
    }
    KESTROVE_ALWAYS_INLINE std::uint8_t Dec(std::uint8_t v) {
        const auto result = static_cast<std::uint8_t>(v - 1);
        SetNZ(result);
        return result;
    }

    // The undocumented NMOS operations: a read-modify-write and an operation on the result in
    // one instruction, and the combinations the decoder makes of two instructions' signals.
    KESTROVE_ALWAYS_INLINE std::uint8_t Slo(std::uint8_t v) {
        const std::uint8_t result = Asl(v);
        Ora(result);
        return result;
    }
    KESTROVE_ALWAYS_INLINE std::uint8_t Rla(std::uint8_t v) {
        const std::uint8_t result = Rol(v);
        And(result);
        return result;
    }
    KESTROVE_ALWAYS_INLINE std::uint8_t Sre(std::uint8_t v) {
        const std::uint8_t result = Lsr(v);
        Eor(result);
        return result;
    }
    KESTROVE_ALWAYS_INLINE std::uint8_t Rra(std::uint8_t v) {
        const std::uint8_t result = Ror(v);
        Adc(result);
        return result;
    }
    KESTROVE_ALWAYS_INLINE std::uint8_t Dcp(std::uint8_t v) {
        const auto result = static_cast<std::uint8_t>(v - 1);
        Cmp(result);
        return result;
    }
    KESTROVE_ALWAYS_INLINE std::uint8_t Isc(std::uint8_t v) {
        const auto result = static_cast<std::uint8_t>(v + 1);
        Sbc(result);
        return result;
    }
    // The combined read-modify-write instructions: bits 5-7 of the opcode choose the pair.
    KESTROVE_ALWAYS_INLINE std::uint8_t Combined(std::uint8_t v) {
        switch (combined_ >> 5) {
            case 0: return Slo(v);
            case 1: return Rla(v);
            case 2: return Sre(v);
            case 3: return Rra(v);
            case 6: return Dcp(v);
            default: return Isc(v);
        }
    }
    KESTROVE_ALWAYS_INLINE void Lax(std::uint8_t v) { SetNZ(m.cpu_.a = m.cpu_.x = v); }
    KESTROVE_ALWAYS_INLINE void Anc(std::uint8_t v) {
        And(v);
        SetFlag(kFlagC, m.cpu_.a & 0x80);
    }
    KESTROVE_ALWAYS_INLINE void Alr(std::uint8_t v) { m.cpu_.a = Lsr(static_cast<std::uint8_t>(m.cpu_.a & v)); }
    KESTROVE_ALWAYS_INLINE void Arr(std::uint8_t v);
    KESTROVE_ALWAYS_INLINE void Ane(std::uint8_t v) { SetNZ(m.cpu_.a = (m.cpu_.a | kAneConstant) & m.cpu_.x & v); }
    KESTROVE_ALWAYS_INLINE void Lxa(std::uint8_t v) { SetNZ(m.cpu_.a = m.cpu_.x = (m.cpu_.a | kAneConstant) & v); }
    KESTROVE_ALWAYS_INLINE void Sbx(std::uint8_t v) {
        const auto both = static_cast<std::uint8_t>(m.cpu_.a & m.cpu_.x);
        SetFlag(kFlagC, both >= v);
        SetNZ(m.cpu_.x = static_cast<std::uint8_t>(both - v));
    }
    KESTROVE_ALWAYS_INLINE void Las(std::uint8_t v) { SetNZ(m.cpu_.a = m.cpu_.x = m.cpu_.s &= v); }
    KESTROVE_ALWAYS_INLINE void Ignore(std::uint8_t) {}

    // Implied operations.
    KESTROVE_ALWAYS_INLINE void Clc() { p_ &= static_cast<std::uint8_t>(~kFlagC); }
    KESTROVE_ALWAYS_INLINE void Sec() { p_ |= kFlagC; }
    KESTROVE_ALWAYS_INLINE void Cli() { p_ &= static_cast<std::uint8_t>(~kFlagI); }
    KESTROVE_ALWAYS_INLINE void Sei() { p_ |= kFlagI; }
    KESTROVE_ALWAYS_INLINE void Cld() { p_ &= static_cast<std::uint8_t>(~kFlagD); }
    KESTROVE_ALWAYS_INLINE void Sed() { p_ |= kFlagD; }
    KESTROVE_ALWAYS_INLINE void Clv() { p_ &= static_cast<std::uint8_t>(~kFlagV); }
    KESTROVE_ALWAYS_INLINE void Tax() { SetNZ(m.cpu_.x = m.cpu_.a); }
    KESTROVE_ALWAYS_INLINE void Tay() { SetNZ(m.cpu_.y = m.cpu_.a); }
    KESTROVE_ALWAYS_INLINE void Txa() { SetNZ(m.cpu_.a = m.cpu_.x); }
    KESTROVE_ALWAYS_INLINE void Tya() { SetNZ(m.cpu_.a = m.cpu_.y); }
    KESTROVE_ALWAYS_INLINE void Tsx() { SetNZ(m.cpu_.x = m.cpu_.s); }
    KESTROVE_ALWAYS_INLINE void Txs() { m.cpu_.s = m.cpu_.x; }
    KESTROVE_ALWAYS_INLINE void Inx() { SetNZ(++m.cpu_.x); }
    KESTROVE_ALWAYS_INLINE void Iny() { SetNZ(++m.cpu_.y); }
    KESTROVE_ALWAYS_INLINE void Dex() { SetNZ(--m.cpu_.x); }
    KESTROVE_ALWAYS_INLINE void Dey() { SetNZ(--m.cpu_.y); }
    KESTROVE_ALWAYS_INLINE void Nop() {}

    // Stack and control flow.
    KESTROVE_ALWAYS_INLINE int Brk();
    KESTROVE_ALWAYS_INLINE int Rti();
    KESTROVE_ALWAYS_INLINE int Rts();
    KESTROVE_ALWAYS_INLINE int Jsr();
    KESTROVE_ALWAYS_INLINE int JmpAbsolute();
    KESTROVE_ALWAYS_INLINE int JmpIndirect();
    KESTROVE_ALWAYS_INLINE int PushRegister(std::uint8_t value);
    KESTROVE_ALWAYS_INLINE int Php();
    KESTROVE_ALWAYS_INLINE int Pla();
    KESTROVE_ALWAYS_INLINE int Plp();
    KESTROVE_ALWAYS_INLINE int Jam(std::uint8_t opcode);

    KESTROVE_ALWAYS_INLINE void EnterInterrupt();

    Machine& m;
    int tick_;
    const ContentionTable* contention_;
    // The program counter and the status register live here while the processor runs, where
    // stores into emulated memory cannot disturb them; the Machine holds them between runs.
    std::uint16_t pc_;
    std::uint8_t p_;
    const std::uint8_t* code_ = nullptr;  // the opcode in host memory
    unsigned codeBytes_ = 0;              // bytes from the opcode to the end of its page; 0 for I/O
    int linesRun_ = 0;                    // scanlines the hardware timing has run
    std::uint8_t combined_ = 0;           // the opcode of a combined read-modify-write
    // A Watched timing's hooks, and why the run stopped.
    const DebugHooks* hooks_ = nullptr;
    DebugStop stop_;
};

template <class Timing>
void Cpu6502<Timing>::Adc(std::uint8_t v) {
    const unsigned carry = p_ & kFlagC;
    const unsigned sum = m.cpu_.a + v + carry;
    p_ &= static_cast<std::uint8_t>(~(kFlagN | kFlagZ | kFlagC | kFlagV));
    if (!(p_ & kFlagD)) {
        const auto result = static_cast<std::uint8_t>(sum);
        p_ |= m.nzTable_[result];
        SetFlag(kFlagC, sum > 0xFF);
        SetFlag(kFlagV, (m.cpu_.a ^ result) & ~(m.cpu_.a ^ v) & 0x80);
        m.cpu_.a = result;
        return;
    }
    // NMOS decimal addition. The low digit carries into the high one whenever it exceeds 9,
    // also for digits that are not BCD; N and V come from the high digit before its adjustment,
    // and Z from the binary sum.
    SetFlag(kFlagZ, (sum & 0xFF) == 0);
    unsigned lo = (m.cpu_.a & 0x0F) + (v & 0x0F) + carry;
    unsigned hi = (m.cpu_.a >> 4) + (v >> 4);
    if (lo > 9) {
        lo += 6;
        ++hi;
    }
    SetFlag(kFlagN, hi & 0x08);
    SetFlag(kFlagV, ((hi << 4) ^ m.cpu_.a) & ~(m.cpu_.a ^ v) & 0x80);
    if (hi > 9) hi += 6;
    SetFlag(kFlagC, hi > 0x0F);
    m.cpu_.a = static_cast<std::uint8_t>((lo & 0x0F) | (hi << 4));
}

template <class Timing>
void Cpu6502<Timing>::Sbc(std::uint8_t v) {
    const unsigned borrow = (p_ & kFlagC) ? 0 : 1;
    const auto difference = static_cast<std::uint8_t>(m.cpu_.a - v - borrow);
    p_ &= static_cast<std::uint8_t>(~(kFlagN | kFlagZ | kFlagC | kFlagV));
    p_ |= m.nzTable_[difference];
    SetFlag(kFlagV, (difference ^ m.cpu_.a) & (m.cpu_.a ^ v) & 0x80);
    SetFlag(kFlagC, m.cpu_.a >= v + borrow);
    if (!(p_ & kFlagD)) {
        m.cpu_.a = difference;
        return;
    }
    // NMOS decimal subtraction: the flags are the binary ones; each digit that went below zero
    // is corrected by 6, and the low digit borrows from the high one whenever it went below zero.
    int lo = (m.cpu_.a & 0x0F) - (v & 0x0F) - static_cast<int>(borrow);
    int hi = (m.cpu_.a >> 4) - (v >> 4);
    if (lo < 0) {
        lo -= 6;
        --hi;
    }
    if (hi < 0) hi -= 6;
    m.cpu_.a = static_cast<std::uint8_t>((lo & 0x0F) | (hi << 4));
}

template <class Timing>
void Cpu6502<Timing>::Arr(std::uint8_t v) {
    // AND, then ROR A through the adder: C and V come from bits 6 and 5 of the result. In
    // decimal mode the adder corrects each digit as ADC would, judged on the value before the
    // rotate, and N shows the carry rotated in.
    const auto both = static_cast<std::uint8_t>(m.cpu_.a & v);
    auto result = static_cast<std::uint8_t>(both >> 1 | (p_ & kFlagC) << 7);
    SetNZ(result);
    if (!(p_ & kFlagD)) {
        SetFlag(kFlagC, result & 0x40);
        SetFlag(kFlagV, ((result >> 6) ^ (result >> 5)) & 1);
        m.cpu_.a = result;
        return;
    }
    SetFlag(kFlagV, (both ^ result) & 0x40);
    if ((both & 0x0F) + (both & 0x01) > 5) result = static_cast<std::uint8_t>((result & 0xF0) | ((result + 6) & 0x0F));
    const bool carry = (both & 0xF0) + (both & 0x10) > 0x50;
    if (carry) result = static_cast<std::uint8_t>(result + 0x60);
    SetFlag(kFlagC, carry);
    m.cpu_.a = result;
}

template <class Timing>
int Cpu6502<Timing>::Brk() {
    const CycleAddresses at{pc_};
    DummyCodeRead(1);  // the byte after BRK is read and skipped
    const auto next = static_cast<std::uint16_t>(pc_ + 2);
    Push(static_cast<std::uint8_t>(next >> 8));
    Push(static_cast<std::uint8_t>(next));
    p_ |= kFlagB;
    Push(p_);
    p_ |= kFlagI;
    pc_ = ReadWord(kIrqVector);
    return Charge<kPatternBrk>(at);
}

template <class Timing>
int Cpu6502<Timing>::Rti() {
    const CycleAddresses at{pc_};
    DummyCodeRead(1);
    StackCycle();
    p_ = Pull();
    const std::uint8_t low = Pull();
    pc_ = static_cast<std::uint16_t>(low | Pull() << 8);
    return Charge<kPatternRti>(at);
}

template <class Timing>
int Cpu6502<Timing>::Rts() {
    CycleAddresses at{pc_};
    DummyCodeRead(1);
    StackCycle();
    const std::uint8_t low = Pull();
    at.returnTo = static_cast<std::uint16_t>(low | Pull() << 8);
    DummyRead(at.returnTo);  // the pulled address is read while it is incremented
    pc_ = static_cast<std::uint16_t>(at.returnTo + 1);
    return Charge<kPatternRts>(at);
}

template <class Timing>
int Cpu6502<Timing>::Jsr() {
    const CycleAddresses at{pc_};
    const std::uint8_t low = OperandByte();
    StackCycle();
    const auto last = static_cast<std::uint16_t>(pc_ + 2);  // JSR pushes its own last byte
    Push(static_cast<std::uint8_t>(last >> 8));
    Push(static_cast<std::uint8_t>(last));
    // The target's high byte is read only after the pushes: a JSR whose pushes overwrite it goes
    // where the new byte says.
    pc_ = static_cast<std::uint16_t>(low | OperandHigh() << 8);
    return Charge<kPatternJsr>(at);
}

template <class Timing>
int Cpu6502<Timing>::JmpAbsolute() {
    const CycleAddresses at{pc_};
    pc_ = OperandWord();
    return Charge<kPatternJmpAbsolute>(at);
}

template <class Timing>
int Cpu6502<Timing>::JmpIndirect() {
    const CycleAddresses at{pc_};
    const std::uint16_t pointer = OperandWord();
    // The high byte comes from the same page: the pointer's low byte wraps without a carry.
    const auto highAt = static_cast<std::uint16_t>((pointer & 0xFF00) | ((pointer + 1) & 0x00FF));
    const std::uint8_t low = Read(pointer);
    pc_ = static_cast<std::uint16_t>(low | Read(highAt) << 8);
    return Charge<kPatternJmpIndirect>(at);
}

template <class Timing>
int Cpu6502<Timing>::PushRegister(std::uint8_t value) {
    const CycleAddresses at{pc_};
    DummyCodeRead(1);
    pc_ += 1;
    Push(value);
    return Charge<kPatternPush>(at);
}

template <class Timing>
int Cpu6502<Timing>::Php() {
    // B is set in the register itself, not only in the copy pushed.
    p_ |= kFlagB;
    return PushRegister(p_);
}

template <class Timing>
int Cpu6502<Timing>::Pla() {
    const CycleAddresses at{pc_};
    DummyCodeRead(1);
    StackCycle();
    pc_ += 1;
    SetNZ(m.cpu_.a = Pull());
    return Charge<kPatternPull>(at);
}

template <class Timing>
int Cpu6502<Timing>::Plp() {
    const CycleAddresses at{pc_};
    DummyCodeRead(1);
    StackCycle();
    pc_ += 1;
    p_ = static_cast<std::uint8_t>(Pull() | kFlagU);
    return Charge<kPatternPull>(at);
}

template <class Timing>
int Cpu6502<Timing>::Jam(std::uint8_t opcode) {
    // The chip stops: pc stays on the opcode and the byte after it is read over and over, and
    // only a reset starts it again. Every pass here is one more round of those reads.
    const CycleAddresses at{pc_};
    (void)OperandByte();
    DummyCodeRead(1);
    if (!m.jammed_) {
        m.jammed_ = true;
        if (m.log_) {
            std::fprintf(m.log_, "Unrecognised : %02x at %04x\n", opcode, pc_);
            std::fflush(m.log_);
        }
    }
    return Charge<kPatternJam>(at);
}

template <class Timing>
void Cpu6502<Timing>::EnterInterrupt() {
    // A jammed processor takes no interrupt.
    if (m.jammed_) return;
    // Two reads at pc while the chip replaces the next opcode with its interrupt sequence.
    DummyRead(pc_);
    DummyRead(pc_);
    Push(static_cast<std::uint8_t>(pc_ >> 8));
    Push(static_cast<std::uint8_t>(pc_));
    p_ &= static_cast<std::uint8_t>(~kFlagB);
    Push(p_);
    p_ |= kFlagI;
    pc_ = ReadWord(kIrqVector);
    m.cassetteIrq_ = 0;
    SettleLine();
}

template <class Timing>
int Cpu6502<Timing>::Execute() {
    const std::uint8_t opcode = FetchOpcode();
    int ticks = 0;
    switch (opcode) {
        // Loads and stores.
        case 0xA9: ticks = Immediate<&Cpu6502::Lda>(); break;
        case 0xA5: ticks = ZeroPage<&Cpu6502::Lda>(); break;
        case 0xB5: ticks = ZeroPageX<&Cpu6502::Lda>(); break;
        case 0xAD: ticks = Absolute<&Cpu6502::Lda>(); break;
        case 0xBD: ticks = AbsoluteX<&Cpu6502::Lda>(); break;
        case 0xB9: ticks = AbsoluteY<&Cpu6502::Lda>(); break;
        case 0xA1: ticks = IndirectX<&Cpu6502::Lda>(); break;
        case 0xB1: ticks = IndirectY<&Cpu6502::Lda>(); break;
        case 0xA2: ticks = Immediate<&Cpu6502::Ldx>(); break;
        case 0xA6: ticks = ZeroPage<&Cpu6502::Ldx>(); break;
        case 0xB6: ticks = ZeroPageY<&Cpu6502::Ldx>(); break;
        case 0xAE: ticks = Absolute<&Cpu6502::Ldx>(); break;
        case 0xBE: ticks = AbsoluteY<&Cpu6502::Ldx>(); break;
        case 0xA0: ticks = Immediate<&Cpu6502::Ldy>(); break;
        case 0xA4: ticks = ZeroPage<&Cpu6502::Ldy>(); break;
        case 0xB4: ticks = ZeroPageX<&Cpu6502::Ldy>(); break;
        case 0xAC: ticks = Absolute<&Cpu6502::Ldy>(); break;
        case 0xBC: ticks = AbsoluteX<&Cpu6502::Ldy>(); break;
        case 0x85: ticks = StoreZeroPage(m.cpu_.a); break;
        case 0x95: ticks = StoreZeroPageIndexed(m.cpu_.a, m.cpu_.x); break;
        case 0x8D: ticks = StoreAbsolute(m.cpu_.a); break;
        case 0x9D: ticks = StoreAbsoluteIndexed(m.cpu_.a, m.cpu_.x); break;
        case 0x99: ticks = StoreAbsoluteIndexed(m.cpu_.a, m.cpu_.y); break;
        case 0x81: ticks = StoreIndirectX(m.cpu_.a); break;
        case 0x91: ticks = StoreIndirectY(m.cpu_.a); break;
        case 0x86: ticks = StoreZeroPage(m.cpu_.x); break;
        case 0x96: ticks = StoreZeroPageIndexed(m.cpu_.x, m.cpu_.y); break;
        case 0x8E: ticks = StoreAbsolute(m.cpu_.x); break;
        case 0x84: ticks = StoreZeroPage(m.cpu_.y); break;
        case 0x94: ticks = StoreZeroPageIndexed(m.cpu_.y, m.cpu_.x); break;
        case 0x8C: ticks = StoreAbsolute(m.cpu_.y); break;

        // Arithmetic and logic.
        case 0x69: ticks = Immediate<&Cpu6502::Adc>(); break;
        case 0x65: ticks = ZeroPage<&Cpu6502::Adc>(); break;
        case 0x75: ticks = ZeroPageX<&Cpu6502::Adc>(); break;
        case 0x6D: ticks = Absolute<&Cpu6502::Adc>(); break;
        case 0x7D: ticks = AbsoluteX<&Cpu6502::Adc>(); break;
        case 0x79: ticks = AbsoluteY<&Cpu6502::Adc>(); break;
        case 0x61: ticks = IndirectX<&Cpu6502::Adc>(); break;
        case 0x71: ticks = IndirectY<&Cpu6502::Adc>(); break;
        case 0xE9: ticks = Immediate<&Cpu6502::Sbc>(); break;
        case 0xE5: ticks = ZeroPage<&Cpu6502::Sbc>(); break;
        case 0xF5: ticks = ZeroPageX<&Cpu6502::Sbc>(); break;
        case 0xED: ticks = Absolute<&Cpu6502::Sbc>(); break;
        case 0xFD: ticks = AbsoluteX<&Cpu6502::Sbc>(); break;
        case 0xF9: ticks = AbsoluteY<&Cpu6502::Sbc>(); break;
        case 0xE1: ticks = IndirectX<&Cpu6502::Sbc>(); break;
        case 0xF1: ticks = IndirectY<&Cpu6502::Sbc>(); break;
        case 0x29: ticks = Immediate<&Cpu6502::And>(); break;
        case 0x25: ticks = ZeroPage<&Cpu6502::And>(); break;
        case 0x35: ticks = ZeroPageX<&Cpu6502::And>(); break;
        case 0x2D: ticks = Absolute<&Cpu6502::And>(); break;
        case 0x3D: ticks = AbsoluteX<&Cpu6502::And>(); break;
        case 0x39: ticks = AbsoluteY<&Cpu6502::And>(); break;
        case 0x21: ticks = IndirectX<&Cpu6502::And>(); break;
        case 0x31: ticks = IndirectY<&Cpu6502::And>(); break;
        case 0x09: ticks = Immediate<&Cpu6502::Ora>(); break;
        case 0x05: ticks = ZeroPage<&Cpu6502::Ora>(); break;
        case 0x15: ticks = ZeroPageX<&Cpu6502::Ora>(); break;
        case 0x0D: ticks = Absolute<&Cpu6502::Ora>(); break;
        case 0x1D: ticks = AbsoluteX<&Cpu6502::Ora>(); break;
        case 0x19: ticks = AbsoluteY<&Cpu6502::Ora>(); break;
        case 0x01: ticks = IndirectX<&Cpu6502::Ora>(); break;
        case 0x11: ticks = IndirectY<&Cpu6502::Ora>(); break;
        case 0x49: ticks = Immediate<&Cpu6502::Eor>(); break;
        case 0x45: ticks = ZeroPage<&Cpu6502::Eor>(); break;
        case 0x55: ticks = ZeroPageX<&Cpu6502::Eor>(); break;
        case 0x4D: ticks = Absolute<&Cpu6502::Eor>(); break;
        case 0x5D: ticks = AbsoluteX<&Cpu6502::Eor>(); break;
        case 0x59: ticks = AbsoluteY<&Cpu6502::Eor>(); break;
        case 0x41: ticks = IndirectX<&Cpu6502::Eor>(); break;
        case 0x51: ticks = IndirectY<&Cpu6502::Eor>(); break;
        case 0xC9: ticks = Immediate<&Cpu6502::Cmp>(); break;
        case 0xC5: ticks = ZeroPage<&Cpu6502::Cmp>(); break;
        case 0xD5: ticks = ZeroPageX<&Cpu6502::Cmp>(); break;
        case 0xCD: ticks = Absolute<&Cpu6502::Cmp>(); break;
        case 0xDD: ticks = AbsoluteX<&Cpu6502::Cmp>(); break;
        case 0xD9: ticks = AbsoluteY<&Cpu6502::Cmp>(); break;
        case 0xC1: ticks = IndirectX<&Cpu6502::Cmp>(); break;
        case 0xD1: ticks = IndirectY<&Cpu6502::Cmp>(); break;
        case 0xE0: ticks = Immediate<&Cpu6502::Cpx>(); break;
        case 0xE4: ticks = ZeroPage<&Cpu6502::Cpx>(); break;
        case 0xEC: ticks = Absolute<&Cpu6502::Cpx>(); break;
        case 0xC0: ticks = Immediate<&Cpu6502::Cpy>(); break;
        case 0xC4: ticks = ZeroPage<&Cpu6502::Cpy>(); break;
        case 0xCC: ticks = Absolute<&Cpu6502::Cpy>(); break;
        case 0x24: ticks = ZeroPage<&Cpu6502::Bit>(); break;
        case 0x2C: ticks = Absolute<&Cpu6502::Bit>(); break;

        // Shifts, rotates, increments and decrements.
        case 0x0A: ticks = Accumulator<&Cpu6502::Asl>(); break;
        case 0x06: ticks = ModifyZeroPage<&Cpu6502::Asl>(); break;
        case 0x16: ticks = ModifyZeroPageX<&Cpu6502::Asl>(); break;
        case 0x0E: ticks = ModifyAbsolute<&Cpu6502::Asl>(); break;
        case 0x1E: ticks = ModifyAbsoluteX<&Cpu6502::Asl>(); break;
        case 0x4A: ticks = Accumulator<&Cpu6502::Lsr>(); break;
        case 0x46: ticks = ModifyZeroPage<&Cpu6502::Lsr>(); break;
        case 0x56: ticks = ModifyZeroPageX<&Cpu6502::Lsr>(); break;
        case 0x4E: ticks = ModifyAbsolute<&Cpu6502::Lsr>(); break;
        case 0x5E: ticks = ModifyAbsoluteX<&Cpu6502::Lsr>(); break;
        case 0x2A: ticks = Accumulator<&Cpu6502::Rol>(); break;
        case 0x26: ticks = ModifyZeroPage<&Cpu6502::Rol>(); break;
        case 0x36: ticks = ModifyZeroPageX<&Cpu6502::Rol>(); break;
        case 0x2E: ticks = ModifyAbsolute<&Cpu6502::Rol>(); break;
        case 0x3E: ticks = ModifyAbsoluteX<&Cpu6502::Rol>(); break;
        case 0x6A: ticks = Accumulator<&Cpu6502::Ror>(); break;
        case 0x66: ticks = ModifyZeroPage<&Cpu6502::Ror>(); break;
        case 0x76: ticks = ModifyZeroPageX<&Cpu6502::Ror>(); break;
        case 0x6E: ticks = ModifyAbsolute<&Cpu6502::Ror>(); break;
        case 0x7E: ticks = ModifyAbsoluteX<&Cpu6502::Ror>(); break;
        case 0xE6: ticks = ModifyZeroPage<&Cpu6502::Inc>(); break;
        case 0xF6: ticks = ModifyZeroPageX<&Cpu6502::Inc>(); break;
        case 0xEE: ticks = ModifyAbsolute<&Cpu6502::Inc>(); break;
        case 0xFE: ticks = ModifyAbsoluteX<&Cpu6502::Inc>(); break;
        case 0xC6: ticks = ModifyZeroPage<&Cpu6502::Dec>(); break;
        case 0xD6: ticks = ModifyZeroPageX<&Cpu6502::Dec>(); break;
        case 0xCE: ticks = ModifyAbsolute<&Cpu6502::Dec>(); break;
        case 0xDE: ticks = ModifyAbsoluteX<&Cpu6502::Dec>(); break;

        // Branches.
        case 0x10: ticks = Branch(!(p_ & kFlagN)); break;
        case 0x30: ticks = Branch(p_ & kFlagN); break;
        case 0x50: ticks = Branch(!(p_ & kFlagV)); break;
        case 0x70: ticks = Branch(p_ & kFlagV); break;
        case 0x90: ticks = Branch(!(p_ & kFlagC)); break;
        case 0xB0: ticks = Branch(p_ & kFlagC); break;
        case 0xD0: ticks = Branch(!(p_ & kFlagZ)); break;
        case 0xF0: ticks = Branch(p_ & kFlagZ); break;

        // Jumps, subroutines, interrupts and the stack.
        case 0x00: ticks = Brk(); break;
        case 0x40: ticks = Rti(); break;
        case 0x60: ticks = Rts(); break;
        case 0x20: ticks = Jsr(); break;
        case 0x4C: ticks = JmpAbsolute(); break;
        case 0x6C: ticks = JmpIndirect(); break;
        case 0x48: ticks = PushRegister(m.cpu_.a); break;
        case 0x08: ticks = Php(); break;
        case 0x68: ticks = Pla(); break;
        case 0x28: ticks = Plp(); break;

        // Flags, transfers and the rest.
        case 0x18: ticks = Implied<&Cpu6502::Clc>(); break;
        case 0x38: ticks = Implied<&Cpu6502::Sec>(); break;
        case 0x58: ticks = Implied<&Cpu6502::Cli>(); break;
        case 0x78: ticks = Implied<&Cpu6502::Sei>(); break;
        case 0xD8: ticks = Implied<&Cpu6502::Cld>(); break;
        case 0xF8: ticks = Implied<&Cpu6502::Sed>(); break;
        case 0xB8: ticks = Implied<&Cpu6502::Clv>(); break;
        case 0xAA: ticks = Implied<&Cpu6502::Tax>(); break;
        case 0xA8: ticks = Implied<&Cpu6502::Tay>(); break;
        case 0x8A: ticks = Implied<&Cpu6502::Txa>(); break;
        case 0x98: ticks = Implied<&Cpu6502::Tya>(); break;
        case 0xBA: ticks = Implied<&Cpu6502::Tsx>(); break;
        case 0x9A: ticks = Implied<&Cpu6502::Txs>(); break;
        case 0xE8: ticks = Implied<&Cpu6502::Inx>(); break;
        case 0xC8: ticks = Implied<&Cpu6502::Iny>(); break;
        case 0xCA: ticks = Implied<&Cpu6502::Dex>(); break;
        case 0x88: ticks = Implied<&Cpu6502::Dey>(); break;
        case 0xEA: ticks = Implied<&Cpu6502::Nop>(); break;

        // Undocumented: a read-modify-write of memory, then an operation on A with the result.
        case 0x07: case 0x27: case 0x47: case 0x67: case 0xC7: case 0xE7:
            combined_ = opcode;
            ticks = ModifyZeroPage<&Cpu6502::Combined>();
            break;
        case 0x17: case 0x37: case 0x57: case 0x77: case 0xD7: case 0xF7:
            combined_ = opcode;
            ticks = ModifyZeroPageX<&Cpu6502::Combined>();
            break;
        case 0x0F: case 0x2F: case 0x4F: case 0x6F: case 0xCF: case 0xEF:
            combined_ = opcode;
            ticks = ModifyAbsolute<&Cpu6502::Combined>();
            break;
        case 0x1F: case 0x3F: case 0x5F: case 0x7F: case 0xDF: case 0xFF:
            combined_ = opcode;
            ticks = ModifyAbsoluteX<&Cpu6502::Combined>();
            break;
        case 0x1B: case 0x3B: case 0x5B: case 0x7B: case 0xDB: case 0xFB:
            combined_ = opcode;
            ticks = ModifyAbsoluteY<&Cpu6502::Combined>();
            break;
        case 0x03: case 0x23: case 0x43: case 0x63: case 0xC3: case 0xE3:
            combined_ = opcode;
            ticks = ModifyIndirectX<&Cpu6502::Combined>();
            break;
        case 0x13: case 0x33: case 0x53: case 0x73: case 0xD3: case 0xF3:
            combined_ = opcode;
            ticks = ModifyIndirectY<&Cpu6502::Combined>();
            break;

        // Undocumented: load A and X together, store A AND X.
        case 0xA7: ticks = ZeroPage<&Cpu6502::Lax>(); break;
        case 0xB7: ticks = ZeroPageY<&Cpu6502::Lax>(); break;
        case 0xAF: ticks = Absolute<&Cpu6502::Lax>(); break;
        case 0xBF: ticks = AbsoluteY<&Cpu6502::Lax>(); break;
        case 0xA3: ticks = IndirectX<&Cpu6502::Lax>(); break;
        case 0xB3: ticks = IndirectY<&Cpu6502::Lax>(); break;
        case 0x87: ticks = StoreZeroPage(m.cpu_.a & m.cpu_.x); break;
        case 0x97: ticks = StoreZeroPageIndexed(m.cpu_.a & m.cpu_.x, m.cpu_.y); break;
        case 0x8F: ticks = StoreAbsolute(m.cpu_.a & m.cpu_.x); break;
        case 0x83: ticks = StoreIndirectX(m.cpu_.a & m.cpu_.x); break;

        // Undocumented: immediate combinations.
        case 0x0B:
        case 0x2B: ticks = Immediate<&Cpu6502::Anc>(); break;
        case 0x4B: ticks = Immediate<&Cpu6502::Alr>(); break;
        case 0x6B: ticks = Immediate<&Cpu6502::Arr>(); break;
        case 0x8B: ticks = Immediate<&Cpu6502::Ane>(); break;
        case 0xAB: ticks = Immediate<&Cpu6502::Lxa>(); break;
        case 0xCB: ticks = Immediate<&Cpu6502::Sbx>(); break;
        case 0xEB: ticks = Immediate<&Cpu6502::Sbc>(); break;

        // Undocumented: stores ANDed with the target's high byte plus one, and LAS.
        case 0x9F: ticks = StoreAbsoluteIndexed<true>(m.cpu_.a & m.cpu_.x, m.cpu_.y); break;
        case 0x93: ticks = StoreIndirectY<true>(m.cpu_.a & m.cpu_.x); break;
        case 0x9E: ticks = StoreAbsoluteIndexed<true>(m.cpu_.x, m.cpu_.y); break;
        case 0x9C: ticks = StoreAbsoluteIndexed<true>(m.cpu_.y, m.cpu_.x); break;
        case 0x9B:
            m.cpu_.s = m.cpu_.a & m.cpu_.x;
            ticks = StoreAbsoluteIndexed<true>(m.cpu_.a & m.cpu_.x, m.cpu_.y);
            break;
        case 0xBB: ticks = AbsoluteY<&Cpu6502::Las>(); break;

        // Undocumented: operations that do nothing, with the bus cycles of their addressing mode.
        case 0x1A: case 0x3A: case 0x5A: case 0x7A: case 0xDA: case 0xFA:
            ticks = Implied<&Cpu6502::Nop>();
            break;
        case 0x80: case 0x82: case 0x89: case 0xC2: case 0xE2:
            ticks = Immediate<&Cpu6502::Ignore>();
            break;
        case 0x04: case 0x44: case 0x64:
            ticks = ZeroPage<&Cpu6502::Ignore>();
            break;
        case 0x14: case 0x34: case 0x54: case 0x74: case 0xD4: case 0xF4:
            ticks = ZeroPageX<&Cpu6502::Ignore>();
            break;
        case 0x0C: ticks = NopAbsolute(); break;
        case 0x1C: case 0x3C: case 0x5C: case 0x7C: case 0xDC: case 0xFC:
            ticks = NopAbsoluteX();
            break;

        // The twelve opcodes that lock the NMOS chip.
        case 0x02: case 0x12: case 0x22: case 0x32: case 0x42: case 0x52:
        case 0x62: case 0x72: case 0x92: case 0xB2: case 0xD2: case 0xF2:
            ticks = Jam(opcode);
            break;
        default:
            __builtin_unreachable();
    }
    SettleLine();
    return ticks;
}

namespace {

template <class Timing>
void RunToFrameEnd(Machine& machine) {
    Cpu6502<Timing> cpu(machine);
    cpu.PayOwedCheck();
    for (;;) {
        cpu.Execute();
        if (cpu.frameEnded) break;
        cpu.CheckInterrupt();
        // Clocked cycle by cycle, the interrupt entry can complete the frame too.
        if constexpr (Timing::kEveryCycle)
            if (cpu.frameEnded) break;
    }
    cpu.EndRun();
    cpu.Finish();
}

template <class Timing>
int StepWith(Machine& machine) {
    Cpu6502<Timing> cpu(machine);
    cpu.PayOwedCheck();
    const int ticks = cpu.Step();
    cpu.Finish();
    return ticks;
}

// RunToFrameEnd, stopping where the monitor's hooks say. A stop before an instruction leaves
// the interrupt check of the one before it made; a stop after one makes its check.
template <class Timing, bool kAccesses>
DebugStop RunToStop(Machine& machine, const DebugHooks& hooks, bool passBreakpoint) {
    Cpu6502<Watched<Timing, kAccesses>> cpu(machine);
    cpu.Watch(hooks);
    cpu.PayOwedCheck();
    for (bool first = true;; first = false) {
        if (cpu.AtBreakpoint() && !(first && passBreakpoint)) {
            cpu.StopAtBreakpoint();
            break;
        }
        cpu.Execute();
        if (cpu.frameEnded) {
            cpu.EndRun();
            break;
        }
        cpu.CheckInterrupt();
        if constexpr (Timing::kEveryCycle) {
            if (cpu.frameEnded) {
                cpu.EndRun();
                break;
            }
        }
        if (cpu.Stopped()) break;
    }
    cpu.Finish();
    return cpu.stop();
}

template <class Timing>
DebugStop StepToStop(Machine& machine, const DebugHooks& hooks) {
    Cpu6502<Watched<Timing, true>> cpu(machine);
    cpu.Watch(hooks);
    cpu.PayOwedCheck();
    (void)cpu.Step();
    cpu.Finish();
    return cpu.stop();
}

}  // namespace

DebugStop Machine::RunFrameWatched(const DebugHooks& hooks, bool passBreakpoint) {
    // Flat memory is for processor tests, which the monitor never drives.
    const bool accesses = hooks.Any(kHookRead | kHookWrite);
    if (timing_ == TimingModel::kDescribed)
        return accesses ? RunToStop<FastTiming, true>(*this, hooks, passBreakpoint)
                        : RunToStop<FastTiming, false>(*this, hooks, passBreakpoint);
    return accesses ? RunToStop<HardwareTiming<true>, true>(*this, hooks, passBreakpoint)
                    : RunToStop<HardwareTiming<true>, false>(*this, hooks, passBreakpoint);
}

DebugStop Machine::StepWatched(const DebugHooks& hooks) {
    if (timing_ == TimingModel::kDescribed) return StepToStop<FastTiming>(*this, hooks);
    return StepToStop<HardwareTiming<true>>(*this, hooks);
}

void Machine::RunFrame() {
    if (timing_ == TimingModel::kDescribed) RunToFrameEnd<FastTiming>(*this);
    else if (flatMemory_) RunToFrameEnd<HardwareTiming<false>>(*this);
    else RunToFrameEnd<HardwareTiming<true>>(*this);
}

int Machine::Step() {
    if (timing_ == TimingModel::kDescribed) return StepWith<FastTiming>(*this);
    return flatMemory_ ? StepWith<HardwareTiming<false>>(*this) : StepWith<HardwareTiming<true>>(*this);
}

int Machine::StepReference() { return StepWith<ReferenceTiming>(*this); }

}  // namespace kestrove
