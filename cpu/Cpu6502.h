// The NMOS 6502: fetch, decode through one 256-way switch, execute, and take interrupts between
// instructions, on any bus. The bus decides what each access reaches and what it costs in time:
// either it is told of every bus cycle before it is made (a timing that clocks each cycle at its
// own tick), or it is handed each finished instruction as a pattern of cycles to charge.
//
// A bus is a class with these members, all called from inside the processor's loop and meant to
// fold into it:
//   static constexpr bool kEveryCycle;        Cycle() before every access, or Charge() after
//                                             every instruction
//   void Cycle(std::uint16_t address);        a bus cycle at `address` is about to be made
//   template <PatternId> void Charge(const CycleAddresses&);   the instruction just run
//   void Settle();                            the end of an instruction or an interrupt entry
//   bool IsIoPage(unsigned page) const;       the page's accesses have side effects
//   const std::uint8_t* ReadPage(unsigned page) const;   memory pages otherwise
//   std::uint8_t* WritePage(unsigned page) const;
//   std::uint8_t ReadIo(std::uint16_t address);          an access to an I/O page
//   void WriteIo(std::uint16_t address, std::uint8_t value);
//   std::uint8_t Peek(std::uint16_t address) const;      memory without side effects
//   bool InterruptRequested() const;          the IRQ line is asserted or an NMI is pending
//   bool IrqAsserted() const;
//   bool TakeNmi();                           an NMI edge was seen; it is now being taken
//   void InterruptTaken();                    the processor has entered an interrupt handler
//   void Jammed(std::uint8_t opcode, std::uint16_t pc);  a JAM opcode locked the processor
//   bool StopRequested() const;               the run should end after this instruction
//   std::int64_t Elapsed() const;             cycles run so far (for Step's count)
//   CpuState& State();                        the processor's registers and state
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "cpu/BusCycles.h"
#include "cpu/CpuRegisters.h"
#include "cpu/DebugHooks.h"

// The per-instruction helpers must fold into the dispatch: a call per memory access or per
// flag update would cost more than the work itself.
#define KESTROVE_ALWAYS_INLINE [[gnu::always_inline]] inline

namespace kestrove {

namespace cpu_detail {

constexpr std::uint16_t kStackPage = 0x0100;
// ANE and LXA AND the accumulator with a constant that varies between NMOS chips; this is the
// value most of them show.
constexpr std::uint8_t kAneConstant = 0xEE;

// N and Z of every byte.
constexpr auto kNZ = [] {
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) table[v] = static_cast<std::uint8_t>((v & kFlagN) | (v == 0 ? kFlagZ : 0));
    return table;
}();

// The address an indexed access first puts on the bus: the base's page with the indexed low
// byte, before the carry reaches the high byte.
KESTROVE_ALWAYS_INLINE std::uint16_t Uncorrected(std::uint16_t base, std::uint16_t address) {
    return static_cast<std::uint16_t>((base & 0xFF00) | (address & 0x00FF));
}

}  // namespace cpu_detail

template <class Bus, Watch kWatch = Watch::kNone>
class Cpu6502 {
public:
    // The processor runs on a bus of its own made from `busArguments`, and on the state the bus
    // holds, taking pc and p into itself until Finish.
    template <class... BusArguments>
    explicit Cpu6502(BusArguments&&... busArguments)
        : bus_(std::forward<BusArguments>(busArguments)...), pc_(bus_.State().registers.pc),
          p_(bus_.State().registers.p) {}
    Bus& bus() { return bus_; }
    KESTROVE_ALWAYS_INLINE void Finish() {
        r().pc = pc_;
        r().p = p_;
    }

    // Runs instructions until the bus asks for a stop, with the monitor's hooks when watched;
    // the instruction the run stopped after leaves its interrupt check to the next run. Returns
    // why a watched run stopped (kNone: the bus asked).
    // Both fold into their caller, where the processor and its bus are local objects the
    // compiler keeps in registers: no store into emulated memory can then disturb them.
    KESTROVE_ALWAYS_INLINE DebugStop Run(const DebugHooks* hooks = nullptr, bool passBreakpoint = false);
    // One instruction and its interrupt check; returns the cycles they took. A watched step
    // says in stop() whether the instruction made a watched access.
    KESTROVE_ALWAYS_INLINE int Step(const DebugHooks* hooks = nullptr);
    const DebugStop& stop() const { return stop_; }

    // One instruction with its timing.
    KESTROVE_ALWAYS_INLINE void Execute();
    // Enters the interrupt handler for a pending NMI, or for IRQ with the I flag clear.
    KESTROVE_ALWAYS_INLINE void CheckInterrupt() {
        if (bus_.InterruptRequested()) [[unlikely]] TakeInterrupt();
    }
    // After the instruction that ended a run: one after which the bus asked for the stop leaves
    // its interrupt check for the next run.
    KESTROVE_ALWAYS_INLINE void EndRun() {
        if (bus_.StopRequested()) state().interruptCheckOwed = true;
        else CheckInterrupt();
    }
    // The check an instruction that ended the last run left for now.
    KESTROVE_ALWAYS_INLINE void PayOwedCheck() {
        if (!state().interruptCheckOwed) return;
        state().interruptCheckOwed = false;
        CheckInterrupt();
    }

private:
    using Op = void (Cpu6502::*)(std::uint8_t);
    using ModifyOp = std::uint8_t (Cpu6502::*)(std::uint8_t);
    static constexpr bool kWatchesAccesses = kWatch == Watch::kAccesses;

    KESTROVE_ALWAYS_INLINE void TakeInterrupt() {
        if (bus_.TakeNmi()) EnterInterrupt(kNmiVector);
        else if (bus_.IrqAsserted() && !(p_ & kFlagI)) EnterInterrupt(kIrqVector);
    }

    // The monitor's checks.
    KESTROVE_ALWAYS_INLINE bool AtBreakpoint() const {
        if constexpr (kWatch == Watch::kNone) return false;
        else return (hooks_->At(pc_) & kHookExecute) != 0;
    }
    // Set once an instruction has made a watched access.
    KESTROVE_ALWAYS_INLINE bool Stopped() const {
        if constexpr (kWatchesAccesses) return stop_.kind != DebugStop::Kind::kNone;
        else return false;
    }
    // Watchpoints see the data an instruction reads and writes (not its opcode and operand
    // fetches, nor the cycles whose data the processor ignores).
    KESTROVE_ALWAYS_INLINE void NoteRead(std::uint16_t address, std::uint8_t value) {
        if constexpr (kWatchesAccesses)
            if (hooks_->At(address) & kHookRead) [[unlikely]]
                Hit(DebugStop::Kind::kWatchRead, address, value, value);
    }
    // Before the write: the byte it replaces is still there to report.
    KESTROVE_ALWAYS_INLINE void NoteWrite(std::uint16_t address, std::uint8_t value) {
        if constexpr (kWatchesAccesses)
            if (hooks_->At(address) & kHookWrite) [[unlikely]]
                Hit(DebugStop::Kind::kWatchWrite, address, bus_.Peek(address), value);
    }
    // The first watched access stops the run; a second write to the same address by the same
    // instruction (a read-modify-write's modified value) is the value reported.
    [[gnu::noinline]] void Hit(DebugStop::Kind kind, std::uint16_t address, std::uint8_t oldValue, std::uint8_t newValue) {
        if (stop_.kind == DebugStop::Kind::kNone) stop_ = {kind, address, oldValue, newValue};
        else if (kind == DebugStop::Kind::kWatchWrite && stop_.kind == kind && stop_.address == address) stop_.newValue = newValue;
    }

    // A timing that charges whole instructions is handed each as its pattern.
    template <PatternId kPattern>
    KESTROVE_ALWAYS_INLINE void Charge(const CycleAddresses& at) {
        if constexpr (!Bus::kEveryCycle) bus_.template Charge<kPattern>(at);
    }
    // A timing that clocks every bus cycle is told of each before it is made.
    KESTROVE_ALWAYS_INLINE void Cycle(std::uint16_t address) {
        if constexpr (Bus::kEveryCycle) bus_.Cycle(address);
    }
    // A cycle whose data the processor ignores: clocked cycle by cycle it takes its time, and on
    // an I/O page it has the access's side effects, as on the chip. Charged as a pattern it is
    // part of the pattern already.
    KESTROVE_ALWAYS_INLINE void DummyRead(std::uint16_t address) {
        if constexpr (Bus::kEveryCycle) {
            Cycle(address);
            if (bus_.IsIoPage(address >> 8)) [[unlikely]] (void)bus_.ReadIo(address);
        }
    }
    // A dummy read of the byte `offset` after the opcode. Within the opcode's page of memory it
    // cannot reach I/O, so it only takes its time.
    KESTROVE_ALWAYS_INLINE void DummyCodeRead(unsigned offset) {
        if constexpr (Bus::kEveryCycle) {
            if (codeBytes_ > offset) Cycle(static_cast<std::uint16_t>(pc_ + offset));
            else DummyRead(static_cast<std::uint16_t>(pc_ + offset));
        }
    }
    // The write of the unmodified value that a read-modify-write instruction makes before the
    // modified one.
    KESTROVE_ALWAYS_INLINE void DummyWrite(std::uint16_t address, std::uint8_t value) {
        if constexpr (Bus::kEveryCycle) {
            Cycle(address);
            if (bus_.IsIoPage(address >> 8)) [[unlikely]] bus_.WriteIo(address, value);
        }
    }

    // The bus. Zero page and stack go straight to their pages, never to I/O; everything else
    // through the map. Each access is one bus cycle.
    KESTROVE_ALWAYS_INLINE std::uint8_t ReadBus(std::uint16_t address) {
        const unsigned page = address >> 8;
        if (bus_.IsIoPage(page)) [[unlikely]] return bus_.ReadIo(address);
        return bus_.ReadPage(page)[address & 0xFF];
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
        if (bus_.IsIoPage(page)) [[unlikely]] {
            bus_.WriteIo(address, value);
            return;
        }
        bus_.WritePage(page)[address & 0xFF] = value;
    }
    KESTROVE_ALWAYS_INLINE std::uint8_t ReadZeroPage(std::uint8_t offset) {
        Cycle(offset);
        const std::uint8_t value = bus_.ReadPage(0)[offset];
        NoteRead(offset, value);
        return value;
    }
    KESTROVE_ALWAYS_INLINE void WriteZeroPage(std::uint8_t offset, std::uint8_t value) {
        Cycle(offset);
        NoteWrite(offset, value);
        bus_.WritePage(0)[offset] = value;
    }
    KESTROVE_ALWAYS_INLINE void Push(std::uint8_t value) {
        Cycle(cpu_detail::kStackPage | r().s);
        NoteWrite(cpu_detail::kStackPage | r().s, value);
        bus_.WritePage(1)[r().s--] = value;
    }
    KESTROVE_ALWAYS_INLINE std::uint8_t Pull() {
        ++r().s;
        Cycle(cpu_detail::kStackPage | r().s);
        const std::uint8_t value = bus_.ReadPage(1)[r().s];
        NoteRead(cpu_detail::kStackPage | r().s, value);
        return value;
    }
    // The read of the stack the chip makes while it works out what to push or pull.
    KESTROVE_ALWAYS_INLINE void StackCycle() { Cycle(cpu_detail::kStackPage | r().s); }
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
        if (bus_.IsIoPage(page)) [[unlikely]] {
            codeBytes_ = 0;
            return bus_.ReadIo(pc_);
        }
        code_ = bus_.ReadPage(page) + (pc_ & 0xFF);
        codeBytes_ = 0x100 - (pc_ & 0xFF);
        return code_[0];
    }

    KESTROVE_ALWAYS_INLINE void SetNZ(std::uint8_t value) { p_ = static_cast<std::uint8_t>((p_ & 0x7D) | cpu_detail::kNZ[value]); }
    KESTROVE_ALWAYS_INLINE void SetFlag(std::uint8_t flag, bool on) { p_ = static_cast<std::uint8_t>(on ? p_ | flag : p_ & ~flag); }

    // Addressing modes. Each makes the chip's bus cycles in order (the ones whose data it ignores
    // too), runs the operation, advances pc past the instruction and charges the instruction's
    // pattern.
    template <Op kOp>
    KESTROVE_ALWAYS_INLINE void Immediate() {
        const CycleAddresses at{pc_};
        const std::uint8_t operand = OperandByte();
        pc_ += 2;
        (this->*kOp)(operand);
        return Charge<kPatternImmediate>(at);
    }
    template <Op kOp, bool kIndexed>
    KESTROVE_ALWAYS_INLINE void ReadZeroPageMode(std::uint8_t index) {
        const CycleAddresses at{pc_};
        const std::uint8_t base = OperandByte();
        if constexpr (kIndexed) Cycle(base);  // the unindexed address is read while X or Y is added
        const std::uint16_t address = static_cast<std::uint8_t>(base + index);
        pc_ += 2;
        (this->*kOp)(ReadZeroPage(static_cast<std::uint8_t>(address)));
        return Charge<kIndexed ? kPatternZeroPageIndexedRead : kPatternZeroPageRead>(at);
    }
    template <Op kOp>
    KESTROVE_ALWAYS_INLINE void ZeroPage() { return ReadZeroPageMode<kOp, false>(0); }
    template <Op kOp>
    KESTROVE_ALWAYS_INLINE void ZeroPageX() { return ReadZeroPageMode<kOp, true>(r().x); }
    template <Op kOp>
    KESTROVE_ALWAYS_INLINE void ZeroPageY() { return ReadZeroPageMode<kOp, true>(r().y); }

    template <Op kOp>
    KESTROVE_ALWAYS_INLINE void Absolute() {
        CycleAddresses at{pc_};
        const std::uint16_t address = at.effective = OperandWord();
        pc_ += 3;
        (this->*kOp)(Read(address));
        return Charge<kPatternAbsoluteRead>(at);
    }
    template <Op kOp>
    KESTROVE_ALWAYS_INLINE void AbsoluteIndexed(std::uint8_t index) {
        const CycleAddresses at{pc_};
        const std::uint16_t base = OperandWord();
        const std::uint16_t address = static_cast<std::uint16_t>(base + index);
        pc_ += 3;
        // Crossing a page costs a read of the address before the carry.
        if ((base ^ address) & 0xFF00) DummyRead(cpu_detail::Uncorrected(base, address));
        (this->*kOp)(Read(address));
        return Charge<kPatternAbsoluteIndexedRead>(at);
    }
    template <Op kOp>
    KESTROVE_ALWAYS_INLINE void AbsoluteX() { return AbsoluteIndexed<kOp>(r().x); }
    template <Op kOp>
    KESTROVE_ALWAYS_INLINE void AbsoluteY() { return AbsoluteIndexed<kOp>(r().y); }
    // (zp,X): the pointer's address, read unindexed first, then the pointer.
    KESTROVE_ALWAYS_INLINE std::uint16_t IndexedPointer() {
        const std::uint8_t base = OperandByte();
        Cycle(base);
        return ReadZeroPageWord(static_cast<std::uint8_t>(base + r().x));
    }
    template <Op kOp>
    KESTROVE_ALWAYS_INLINE void IndirectX() {
        CycleAddresses at{pc_};
        const std::uint16_t address = at.effective = IndexedPointer();
        pc_ += 2;
        (this->*kOp)(Read(address));
        return Charge<kPatternIndirectXRead>(at);
    }
    template <Op kOp>
    KESTROVE_ALWAYS_INLINE void IndirectY() {
        const CycleAddresses at{pc_};
        const std::uint16_t base = ReadZeroPageWord(OperandByte());
        const std::uint16_t address = static_cast<std::uint16_t>(base + r().y);
        pc_ += 2;
        if ((base ^ address) & 0xFF00) DummyRead(cpu_detail::Uncorrected(base, address));
        (this->*kOp)(Read(address));
        return Charge<kPatternIndirectYRead>(at);
    }

    // Stores.
    template <bool kIndexed>
    KESTROVE_ALWAYS_INLINE void StoreZeroPageMode(std::uint8_t value, std::uint8_t index) {
        const CycleAddresses at{pc_};
        const std::uint8_t base = OperandByte();
        if constexpr (kIndexed) Cycle(base);
        const std::uint16_t address = static_cast<std::uint8_t>(base + index);
        pc_ += 2;
        WriteZeroPage(static_cast<std::uint8_t>(address), value);
        return Charge<kIndexed ? kPatternZeroPageIndexedWrite : kPatternZeroPageWrite>(at);
    }
    KESTROVE_ALWAYS_INLINE void StoreZeroPage(std::uint8_t value) { return StoreZeroPageMode<false>(value, 0); }
    KESTROVE_ALWAYS_INLINE void StoreZeroPageIndexed(std::uint8_t value, std::uint8_t index) {
        return StoreZeroPageMode<true>(value, index);
    }
    KESTROVE_ALWAYS_INLINE void StoreAbsolute(std::uint8_t value) {
        CycleAddresses at{pc_};
        const std::uint16_t address = at.effective = OperandWord();
        pc_ += 3;
        Write(address, value);
        return Charge<kPatternAbsoluteWrite>(at);
    }
    // A store through an index always reads the address before the carry first. With
    // kAndHighByte the value is ANDed with the target's high byte plus one, as the undocumented
    // SHA, SHX, SHY and TAS store it.
    template <bool kAndHighByte = false>
    KESTROVE_ALWAYS_INLINE void StoreAbsoluteIndexed(std::uint8_t value, std::uint8_t index) {
        CycleAddresses at{pc_};
        const std::uint16_t base = OperandWord();
        at.base = base;
        const std::uint16_t address = static_cast<std::uint16_t>(base + index);
        pc_ += 3;
        DummyRead(cpu_detail::Uncorrected(base, address));
        if constexpr (kAndHighByte) value &= static_cast<std::uint8_t>((address >> 8) + 1);
        Write(address, value);
        return Charge<kPatternAbsoluteIndexedWrite>(at);
    }
    KESTROVE_ALWAYS_INLINE void StoreIndirectX(std::uint8_t value) {
        CycleAddresses at{pc_};
        const std::uint16_t address = at.effective = IndexedPointer();
        pc_ += 2;
        Write(address, value);
        return Charge<kPatternIndirectXWrite>(at);
    }
    template <bool kAndHighByte = false>
    KESTROVE_ALWAYS_INLINE void StoreIndirectY(std::uint8_t value) {
        CycleAddresses at{pc_};
        const std::uint16_t base = ReadZeroPageWord(OperandByte());
        const std::uint16_t address = at.effective = static_cast<std::uint16_t>(base + r().y);
        pc_ += 2;
        DummyRead(cpu_detail::Uncorrected(base, address));
        if constexpr (kAndHighByte) value &= static_cast<std::uint8_t>((address >> 8) + 1);
        Write(address, value);
        return Charge<kPatternIndirectYWrite>(at);
    }

    // Read-modify-write: the operand is read, written back unchanged, then written modified.
    template <ModifyOp kOp>
    KESTROVE_ALWAYS_INLINE void Accumulator() {
        const CycleAddresses at{pc_};
        DummyCodeRead(1);
        pc_ += 1;
        r().a = (this->*kOp)(r().a);
        return Charge<kPatternImplied>(at);
    }
    template <ModifyOp kOp, bool kIndexed>
    KESTROVE_ALWAYS_INLINE void ModifyZeroPageMode(std::uint8_t index) {
        const CycleAddresses at{pc_};
        const std::uint8_t base = OperandByte();
        if constexpr (kIndexed) Cycle(base);
        const std::uint16_t address = static_cast<std::uint8_t>(base + index);
        pc_ += 2;
        const auto offset = static_cast<std::uint8_t>(address);
        const std::uint8_t old = ReadZeroPage(offset);
        Cycle(offset);  // zero page is never I/O: the unchanged write only takes its time
        WriteZeroPage(offset, (this->*kOp)(old));
        return Charge<kIndexed ? kPatternZeroPageIndexedModify : kPatternZeroPageModify>(at);
    }
    template <ModifyOp kOp>
    KESTROVE_ALWAYS_INLINE void ModifyZeroPage() { return ModifyZeroPageMode<kOp, false>(0); }
    template <ModifyOp kOp>
    KESTROVE_ALWAYS_INLINE void ModifyZeroPageX() { return ModifyZeroPageMode<kOp, true>(r().x); }
    KESTROVE_ALWAYS_INLINE void ModifyAt(ModifyOp op, std::uint16_t address) {
        const std::uint8_t old = Read(address);
        DummyWrite(address, old);
        Write(address, (this->*op)(old));
    }
    template <ModifyOp kOp>
    KESTROVE_ALWAYS_INLINE void ModifyAbsolute() {
        CycleAddresses at{pc_};
        const std::uint16_t address = at.effective = OperandWord();
        pc_ += 3;
        ModifyAt(kOp, address);
        return Charge<kPatternAbsoluteModify>(at);
    }
    template <ModifyOp kOp>
    KESTROVE_ALWAYS_INLINE void ModifyAbsoluteIndexed(std::uint8_t index) {
        CycleAddresses at{pc_};
        const std::uint16_t base = OperandWord();
        at.base = base;
        const std::uint16_t address = static_cast<std::uint16_t>(base + index);
        pc_ += 3;
        DummyRead(cpu_detail::Uncorrected(base, address));
        ModifyAt(kOp, address);
        return Charge<kPatternAbsoluteIndexedModify>(at);
    }
    template <ModifyOp kOp>
    KESTROVE_ALWAYS_INLINE void ModifyAbsoluteX() { return ModifyAbsoluteIndexed<kOp>(r().x); }
    template <ModifyOp kOp>
    KESTROVE_ALWAYS_INLINE void ModifyAbsoluteY() { return ModifyAbsoluteIndexed<kOp>(r().y); }
    template <ModifyOp kOp>
    KESTROVE_ALWAYS_INLINE void ModifyIndirectX() {
        CycleAddresses at{pc_};
        const std::uint16_t address = at.effective = IndexedPointer();
        pc_ += 2;
        ModifyAt(kOp, address);
        return Charge<kPatternIndirectXModify>(at);
    }
    template <ModifyOp kOp>
    KESTROVE_ALWAYS_INLINE void ModifyIndirectY() {
        CycleAddresses at{pc_};
        const std::uint16_t base = ReadZeroPageWord(OperandByte());
        const std::uint16_t address = at.effective = static_cast<std::uint16_t>(base + r().y);
        pc_ += 2;
        DummyRead(cpu_detail::Uncorrected(base, address));
        ModifyAt(kOp, address);
        return Charge<kPatternIndirectYModify>(at);
    }

    // The undocumented NOPs with an absolute operand: the chip fetches the operand, and with X
    // reads the address before the carry, whether or not the page is crossed, and nothing more.
    KESTROVE_ALWAYS_INLINE void NopAbsolute() {
        const CycleAddresses at{pc_};
        (void)OperandWord();
        pc_ += 3;
        return Charge<kPatternJmpAbsolute>(at);
    }
    KESTROVE_ALWAYS_INLINE void NopAbsoluteX() {
        const CycleAddresses at{pc_};
        const std::uint16_t base = OperandWord();
        pc_ += 3;
        DummyRead(cpu_detail::Uncorrected(base, static_cast<std::uint16_t>(base + r().x)));
        return Charge<kPatternAbsoluteIndexedRead>(at);
    }

    template <void (Cpu6502::*kOp)()>
    KESTROVE_ALWAYS_INLINE void Implied() {
        const CycleAddresses at{pc_};
        DummyCodeRead(1);
        pc_ += 1;
        (this->*kOp)();
        return Charge<kPatternImplied>(at);
    }

    KESTROVE_ALWAYS_INLINE void Branch(bool taken) {
        const CycleAddresses at{pc_};
        const auto offset = static_cast<std::int8_t>(OperandByte());
        if (taken) {
            // The next opcode is read while the offset is added, and the address before the
            // carry too when the target lies in another page.
            DummyCodeRead(2);
            pc_ += 2;
            const auto target = static_cast<std::uint16_t>(pc_ + offset);
            if ((target ^ pc_) & 0xFF00) DummyRead(cpu_detail::Uncorrected(pc_, target));
            pc_ = target;
        } else {
            pc_ += 2;
        }
        return Charge<kPatternBranch>(at);
    }

    // Operations on a value read.
    KESTROVE_ALWAYS_INLINE void Lda(std::uint8_t v) { SetNZ(r().a = v); }
    KESTROVE_ALWAYS_INLINE void Ldx(std::uint8_t v) { SetNZ(r().x = v); }
    KESTROVE_ALWAYS_INLINE void Ldy(std::uint8_t v) { SetNZ(r().y = v); }
    KESTROVE_ALWAYS_INLINE void And(std::uint8_t v) { SetNZ(r().a &= v); }
    KESTROVE_ALWAYS_INLINE void Ora(std::uint8_t v) { SetNZ(r().a |= v); }
    KESTROVE_ALWAYS_INLINE void Eor(std::uint8_t v) { SetNZ(r().a ^= v); }
    KESTROVE_ALWAYS_INLINE void Compare(std::uint8_t reg, std::uint8_t v) {
        SetNZ(static_cast<std::uint8_t>(reg - v));
        SetFlag(kFlagC, reg >= v);
    }
    KESTROVE_ALWAYS_INLINE void Cmp(std::uint8_t v) { Compare(r().a, v); }
    KESTROVE_ALWAYS_INLINE void Cpx(std::uint8_t v) { Compare(r().x, v); }
    KESTROVE_ALWAYS_INLINE void Cpy(std::uint8_t v) { Compare(r().y, v); }
    KESTROVE_ALWAYS_INLINE void Bit(std::uint8_t v) {
        p_ = static_cast<std::uint8_t>((p_ & ~(kFlagN | kFlagV | kFlagZ)) | (v & (kFlagN | kFlagV)) |
                                        ((r().a & v) ? 0 : kFlagZ));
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
    KESTROVE_ALWAYS_INLINE void Lax(std::uint8_t v) { SetNZ(r().a = r().x = v); }
    KESTROVE_ALWAYS_INLINE void Anc(std::uint8_t v) {
        And(v);
        SetFlag(kFlagC, r().a & 0x80);
    }
    KESTROVE_ALWAYS_INLINE void Alr(std::uint8_t v) { r().a = Lsr(static_cast<std::uint8_t>(r().a & v)); }
    KESTROVE_ALWAYS_INLINE void Arr(std::uint8_t v);
    KESTROVE_ALWAYS_INLINE void Ane(std::uint8_t v) { SetNZ(r().a = (r().a | cpu_detail::kAneConstant) & r().x & v); }
    KESTROVE_ALWAYS_INLINE void Lxa(std::uint8_t v) { SetNZ(r().a = r().x = (r().a | cpu_detail::kAneConstant) & v); }
    KESTROVE_ALWAYS_INLINE void Sbx(std::uint8_t v) {
        const auto both = static_cast<std::uint8_t>(r().a & r().x);
        SetFlag(kFlagC, both >= v);
        SetNZ(r().x = static_cast<std::uint8_t>(both - v));
    }
    KESTROVE_ALWAYS_INLINE void Las(std::uint8_t v) { SetNZ(r().a = r().x = r().s &= v); }
    KESTROVE_ALWAYS_INLINE void Ignore(std::uint8_t) {}

    // Implied operations.
    KESTROVE_ALWAYS_INLINE void Clc() { p_ &= static_cast<std::uint8_t>(~kFlagC); }
    KESTROVE_ALWAYS_INLINE void Sec() { p_ |= kFlagC; }
    KESTROVE_ALWAYS_INLINE void Cli() { p_ &= static_cast<std::uint8_t>(~kFlagI); }
    KESTROVE_ALWAYS_INLINE void Sei() { p_ |= kFlagI; }
    KESTROVE_ALWAYS_INLINE void Cld() { p_ &= static_cast<std::uint8_t>(~kFlagD); }
    KESTROVE_ALWAYS_INLINE void Sed() { p_ |= kFlagD; }
    KESTROVE_ALWAYS_INLINE void Clv() { p_ &= static_cast<std::uint8_t>(~kFlagV); }
    KESTROVE_ALWAYS_INLINE void Tax() { SetNZ(r().x = r().a); }
    KESTROVE_ALWAYS_INLINE void Tay() { SetNZ(r().y = r().a); }
    KESTROVE_ALWAYS_INLINE void Txa() { SetNZ(r().a = r().x); }
    KESTROVE_ALWAYS_INLINE void Tya() { SetNZ(r().a = r().y); }
    KESTROVE_ALWAYS_INLINE void Tsx() { SetNZ(r().x = r().s); }
    KESTROVE_ALWAYS_INLINE void Txs() { r().s = r().x; }
    KESTROVE_ALWAYS_INLINE void Inx() { SetNZ(++r().x); }
    KESTROVE_ALWAYS_INLINE void Iny() { SetNZ(++r().y); }
    KESTROVE_ALWAYS_INLINE void Dex() { SetNZ(--r().x); }
    KESTROVE_ALWAYS_INLINE void Dey() { SetNZ(--r().y); }
    KESTROVE_ALWAYS_INLINE void Nop() {}

    // Stack and control flow.
    KESTROVE_ALWAYS_INLINE void Brk();
    KESTROVE_ALWAYS_INLINE void Rti();
    KESTROVE_ALWAYS_INLINE void Rts();
    KESTROVE_ALWAYS_INLINE void Jsr();
    KESTROVE_ALWAYS_INLINE void JmpAbsolute();
    KESTROVE_ALWAYS_INLINE void JmpIndirect();
    KESTROVE_ALWAYS_INLINE void PushRegister(std::uint8_t value);
    KESTROVE_ALWAYS_INLINE void Php();
    KESTROVE_ALWAYS_INLINE void Pla();
    KESTROVE_ALWAYS_INLINE void Plp();
    KESTROVE_ALWAYS_INLINE void Jam(std::uint8_t opcode);

    KESTROVE_ALWAYS_INLINE void EnterInterrupt(std::uint16_t vector);

    // The state is reached through the bus, as an offset from what the bus already holds, so that
    // it costs no register of its own.
    KESTROVE_ALWAYS_INLINE CpuState& state() { return bus_.State(); }
    KESTROVE_ALWAYS_INLINE CpuRegisters& r() { return bus_.State().registers; }

    Bus bus_;
    // The program counter and the status register live here while the processor runs, where
    // stores into emulated memory cannot disturb them; the state holds them between runs.
    std::uint16_t pc_;
    std::uint8_t p_;
    const std::uint8_t* code_ = nullptr;  // the opcode in host memory
    unsigned codeBytes_ = 0;              // bytes from the opcode to the end of its page; 0 for I/O
    std::uint8_t combined_ = 0;           // the opcode of a combined read-modify-write
    // The monitor's hooks when watched, and why the run stopped.
    const DebugHooks* hooks_ = nullptr;
    DebugStop stop_;
};

template <class Bus, Watch kWatch>
void Cpu6502<Bus, kWatch>::Adc(std::uint8_t v) {
    const unsigned carry = p_ & kFlagC;
    const unsigned sum = r().a + v + carry;
    p_ &= static_cast<std::uint8_t>(~(kFlagN | kFlagZ | kFlagC | kFlagV));
    if (!(p_ & kFlagD)) {
        const auto result = static_cast<std::uint8_t>(sum);
        p_ |= cpu_detail::kNZ[result];
        SetFlag(kFlagC, sum > 0xFF);
        SetFlag(kFlagV, (r().a ^ result) & ~(r().a ^ v) & 0x80);
        r().a = result;
        return;
    }
    // NMOS decimal addition. The low digit carries into the high one whenever it exceeds 9,
    // also for digits that are not BCD; N and V come from the high digit before its adjustment,
    // and Z from the binary sum.
    SetFlag(kFlagZ, (sum & 0xFF) == 0);
    unsigned lo = (r().a & 0x0F) + (v & 0x0F) + carry;
    unsigned hi = (r().a >> 4) + (v >> 4);
    if (lo > 9) {
        lo += 6;
        ++hi;
    }
    SetFlag(kFlagN, hi & 0x08);
    SetFlag(kFlagV, ((hi << 4) ^ r().a) & ~(r().a ^ v) & 0x80);
    if (hi > 9) hi += 6;
    SetFlag(kFlagC, hi > 0x0F);
    r().a = static_cast<std::uint8_t>((lo & 0x0F) | (hi << 4));
}

template <class Bus, Watch kWatch>
void Cpu6502<Bus, kWatch>::Sbc(std::uint8_t v) {
    const unsigned borrow = (p_ & kFlagC) ? 0 : 1;
    const auto difference = static_cast<std::uint8_t>(r().a - v - borrow);
    p_ &= static_cast<std::uint8_t>(~(kFlagN | kFlagZ | kFlagC | kFlagV));
    p_ |= cpu_detail::kNZ[difference];
    SetFlag(kFlagV, (difference ^ r().a) & (r().a ^ v) & 0x80);
    SetFlag(kFlagC, r().a >= v + borrow);
    if (!(p_ & kFlagD)) {
        r().a = difference;
        return;
    }
    // NMOS decimal subtraction: the flags are the binary ones; each digit that went below zero
    // is corrected by 6, and the low digit borrows from the high one whenever it went below zero.
    int lo = (r().a & 0x0F) - (v & 0x0F) - static_cast<int>(borrow);
    int hi = (r().a >> 4) - (v >> 4);
    if (lo < 0) {
        lo -= 6;
        --hi;
    }
    if (hi < 0) hi -= 6;
    r().a = static_cast<std::uint8_t>((lo & 0x0F) | (hi << 4));
}

template <class Bus, Watch kWatch>
void Cpu6502<Bus, kWatch>::Arr(std::uint8_t v) {
    // AND, then ROR A through the adder: C and V come from bits 6 and 5 of the result. In
    // decimal mode the adder corrects each digit as ADC would, judged on the value before the
    // rotate, and N shows the carry rotated in.
    const auto both = static_cast<std::uint8_t>(r().a & v);
    auto result = static_cast<std::uint8_t>(both >> 1 | (p_ & kFlagC) << 7);
    SetNZ(result);
    if (!(p_ & kFlagD)) {
        SetFlag(kFlagC, result & 0x40);
        SetFlag(kFlagV, ((result >> 6) ^ (result >> 5)) & 1);
        r().a = result;
        return;
    }
    SetFlag(kFlagV, (both ^ result) & 0x40);
    if ((both & 0x0F) + (both & 0x01) > 5) result = static_cast<std::uint8_t>((result & 0xF0) | ((result + 6) & 0x0F));
    const bool carry = (both & 0xF0) + (both & 0x10) > 0x50;
    if (carry) result = static_cast<std::uint8_t>(result + 0x60);
    SetFlag(kFlagC, carry);
    r().a = result;
}

template <class Bus, Watch kWatch>
void Cpu6502<Bus, kWatch>::Brk() {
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

template <class Bus, Watch kWatch>
void Cpu6502<Bus, kWatch>::Rti() {
    const CycleAddresses at{pc_};
    DummyCodeRead(1);
    StackCycle();
    p_ = Pull();
    const std::uint8_t low = Pull();
    pc_ = static_cast<std::uint16_t>(low | Pull() << 8);
    return Charge<kPatternRti>(at);
}

template <class Bus, Watch kWatch>
void Cpu6502<Bus, kWatch>::Rts() {
    CycleAddresses at{pc_};
    DummyCodeRead(1);
    StackCycle();
    const std::uint8_t low = Pull();
    at.returnTo = static_cast<std::uint16_t>(low | Pull() << 8);
    DummyRead(at.returnTo);  // the pulled address is read while it is incremented
    pc_ = static_cast<std::uint16_t>(at.returnTo + 1);
    return Charge<kPatternRts>(at);
}

template <class Bus, Watch kWatch>
void Cpu6502<Bus, kWatch>::Jsr() {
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

template <class Bus, Watch kWatch>
void Cpu6502<Bus, kWatch>::JmpAbsolute() {
    const CycleAddresses at{pc_};
    pc_ = OperandWord();
    return Charge<kPatternJmpAbsolute>(at);
}

template <class Bus, Watch kWatch>
void Cpu6502<Bus, kWatch>::JmpIndirect() {
    const CycleAddresses at{pc_};
    const std::uint16_t pointer = OperandWord();
    // The high byte comes from the same page: the pointer's low byte wraps without a carry.
    const auto highAt = static_cast<std::uint16_t>((pointer & 0xFF00) | ((pointer + 1) & 0x00FF));
    const std::uint8_t low = Read(pointer);
    pc_ = static_cast<std::uint16_t>(low | Read(highAt) << 8);
    return Charge<kPatternJmpIndirect>(at);
}

template <class Bus, Watch kWatch>
void Cpu6502<Bus, kWatch>::PushRegister(std::uint8_t value) {
    const CycleAddresses at{pc_};
    DummyCodeRead(1);
    pc_ += 1;
    Push(value);
    return Charge<kPatternPush>(at);
}

template <class Bus, Watch kWatch>
void Cpu6502<Bus, kWatch>::Php() {
    // B is set in the register itself, not only in the copy pushed.
    p_ |= kFlagB;
    return PushRegister(p_);
}

template <class Bus, Watch kWatch>
void Cpu6502<Bus, kWatch>::Pla() {
    const CycleAddresses at{pc_};
    DummyCodeRead(1);
    StackCycle();
    pc_ += 1;
    SetNZ(r().a = Pull());
    return Charge<kPatternPull>(at);
}

template <class Bus, Watch kWatch>
void Cpu6502<Bus, kWatch>::Plp() {
    const CycleAddresses at{pc_};
    DummyCodeRead(1);
    StackCycle();
    pc_ += 1;
    p_ = static_cast<std::uint8_t>(Pull() | kFlagU);
    return Charge<kPatternPull>(at);
}

template <class Bus, Watch kWatch>
void Cpu6502<Bus, kWatch>::Jam(std::uint8_t opcode) {
    // The chip stops: pc stays on the opcode and the byte after it is read over and over, and
    // only a reset starts it again. Every pass here is one more round of those reads.
    const CycleAddresses at{pc_};
    (void)OperandByte();
    DummyCodeRead(1);
    if (!state().jammed) {
        state().jammed = true;
        bus_.Jammed(opcode, pc_);
    }
    return Charge<kPatternJam>(at);
}

template <class Bus, Watch kWatch>
void Cpu6502<Bus, kWatch>::EnterInterrupt(std::uint16_t vector) {
    // A jammed processor takes no interrupt.
    if (state().jammed) return;
    // Two reads at pc while the chip replaces the next opcode with its interrupt sequence.
    DummyRead(pc_);
    DummyRead(pc_);
    Push(static_cast<std::uint8_t>(pc_ >> 8));
    Push(static_cast<std::uint8_t>(pc_));
    p_ &= static_cast<std::uint8_t>(~kFlagB);
    Push(p_);
    p_ |= kFlagI;
    pc_ = ReadWord(vector);
    bus_.InterruptTaken();
    bus_.Settle();
}

template <class Bus, Watch kWatch>
void Cpu6502<Bus, kWatch>::Execute() {
    const std::uint8_t opcode = FetchOpcode();
    switch (opcode) {
        // Loads and stores.
        case 0xA9: Immediate<&Cpu6502::Lda>(); break;
        case 0xA5: ZeroPage<&Cpu6502::Lda>(); break;
        case 0xB5: ZeroPageX<&Cpu6502::Lda>(); break;
        case 0xAD: Absolute<&Cpu6502::Lda>(); break;
        case 0xBD: AbsoluteX<&Cpu6502::Lda>(); break;
        case 0xB9: AbsoluteY<&Cpu6502::Lda>(); break;
        case 0xA1: IndirectX<&Cpu6502::Lda>(); break;
        case 0xB1: IndirectY<&Cpu6502::Lda>(); break;
        case 0xA2: Immediate<&Cpu6502::Ldx>(); break;
        case 0xA6: ZeroPage<&Cpu6502::Ldx>(); break;
        case 0xB6: ZeroPageY<&Cpu6502::Ldx>(); break;
        case 0xAE: Absolute<&Cpu6502::Ldx>(); break;
        case 0xBE: AbsoluteY<&Cpu6502::Ldx>(); break;
        case 0xA0: Immediate<&Cpu6502::Ldy>(); break;
        case 0xA4: ZeroPage<&Cpu6502::Ldy>(); break;
        case 0xB4: ZeroPageX<&Cpu6502::Ldy>(); break;
        case 0xAC: Absolute<&Cpu6502::Ldy>(); break;
        case 0xBC: AbsoluteX<&Cpu6502::Ldy>(); break;
        case 0x85: StoreZeroPage(r().a); break;
        case 0x95: StoreZeroPageIndexed(r().a, r().x); break;
        case 0x8D: StoreAbsolute(r().a); break;
        case 0x9D: StoreAbsoluteIndexed(r().a, r().x); break;
        case 0x99: StoreAbsoluteIndexed(r().a, r().y); break;
        case 0x81: StoreIndirectX(r().a); break;
        case 0x91: StoreIndirectY(r().a); break;
        case 0x86: StoreZeroPage(r().x); break;
        case 0x96: StoreZeroPageIndexed(r().x, r().y); break;
        case 0x8E: StoreAbsolute(r().x); break;
        case 0x84: StoreZeroPage(r().y); break;
        case 0x94: StoreZeroPageIndexed(r().y, r().x); break;
        case 0x8C: StoreAbsolute(r().y); break;

        // Arithmetic and logic.
        case 0x69: Immediate<&Cpu6502::Adc>(); break;
        case 0x65: ZeroPage<&Cpu6502::Adc>(); break;
        case 0x75: ZeroPageX<&Cpu6502::Adc>(); break;
        case 0x6D: Absolute<&Cpu6502::Adc>(); break;
        case 0x7D: AbsoluteX<&Cpu6502::Adc>(); break;
        case 0x79: AbsoluteY<&Cpu6502::Adc>(); break;
        case 0x61: IndirectX<&Cpu6502::Adc>(); break;
        case 0x71: IndirectY<&Cpu6502::Adc>(); break;
        case 0xE9: Immediate<&Cpu6502::Sbc>(); break;
        case 0xE5: ZeroPage<&Cpu6502::Sbc>(); break;
        case 0xF5: ZeroPageX<&Cpu6502::Sbc>(); break;
        case 0xED: Absolute<&Cpu6502::Sbc>(); break;
        case 0xFD: AbsoluteX<&Cpu6502::Sbc>(); break;
        case 0xF9: AbsoluteY<&Cpu6502::Sbc>(); break;
        case 0xE1: IndirectX<&Cpu6502::Sbc>(); break;
        case 0xF1: IndirectY<&Cpu6502::Sbc>(); break;
        case 0x29: Immediate<&Cpu6502::And>(); break;
        case 0x25: ZeroPage<&Cpu6502::And>(); break;
        case 0x35: ZeroPageX<&Cpu6502::And>(); break;
        case 0x2D: Absolute<&Cpu6502::And>(); break;
        case 0x3D: AbsoluteX<&Cpu6502::And>(); break;
        case 0x39: AbsoluteY<&Cpu6502::And>(); break;
        case 0x21: IndirectX<&Cpu6502::And>(); break;
        case 0x31: IndirectY<&Cpu6502::And>(); break;
        case 0x09: Immediate<&Cpu6502::Ora>(); break;
        case 0x05: ZeroPage<&Cpu6502::Ora>(); break;
        case 0x15: ZeroPageX<&Cpu6502::Ora>(); break;
        case 0x0D: Absolute<&Cpu6502::Ora>(); break;
        case 0x1D: AbsoluteX<&Cpu6502::Ora>(); break;
        case 0x19: AbsoluteY<&Cpu6502::Ora>(); break;
        case 0x01: IndirectX<&Cpu6502::Ora>(); break;
        case 0x11: IndirectY<&Cpu6502::Ora>(); break;
        case 0x49: Immediate<&Cpu6502::Eor>(); break;
        case 0x45: ZeroPage<&Cpu6502::Eor>(); break;
        case 0x55: ZeroPageX<&Cpu6502::Eor>(); break;
        case 0x4D: Absolute<&Cpu6502::Eor>(); break;
        case 0x5D: AbsoluteX<&Cpu6502::Eor>(); break;
        case 0x59: AbsoluteY<&Cpu6502::Eor>(); break;
        case 0x41: IndirectX<&Cpu6502::Eor>(); break;
        case 0x51: IndirectY<&Cpu6502::Eor>(); break;
        case 0xC9: Immediate<&Cpu6502::Cmp>(); break;
        case 0xC5: ZeroPage<&Cpu6502::Cmp>(); break;
        case 0xD5: ZeroPageX<&Cpu6502::Cmp>(); break;
        case 0xCD: Absolute<&Cpu6502::Cmp>(); break;
        case 0xDD: AbsoluteX<&Cpu6502::Cmp>(); break;
        case 0xD9: AbsoluteY<&Cpu6502::Cmp>(); break;
        case 0xC1: IndirectX<&Cpu6502::Cmp>(); break;
        case 0xD1: IndirectY<&Cpu6502::Cmp>(); break;
        case 0xE0: Immediate<&Cpu6502::Cpx>(); break;
        case 0xE4: ZeroPage<&Cpu6502::Cpx>(); break;
        case 0xEC: Absolute<&Cpu6502::Cpx>(); break;
        case 0xC0: Immediate<&Cpu6502::Cpy>(); break;
        case 0xC4: ZeroPage<&Cpu6502::Cpy>(); break;
        case 0xCC: Absolute<&Cpu6502::Cpy>(); break;
        case 0x24: ZeroPage<&Cpu6502::Bit>(); break;
        case 0x2C: Absolute<&Cpu6502::Bit>(); break;

        // Shifts, rotates, increments and decrements.
        case 0x0A: Accumulator<&Cpu6502::Asl>(); break;
        case 0x06: ModifyZeroPage<&Cpu6502::Asl>(); break;
        case 0x16: ModifyZeroPageX<&Cpu6502::Asl>(); break;
        case 0x0E: ModifyAbsolute<&Cpu6502::Asl>(); break;
        case 0x1E: ModifyAbsoluteX<&Cpu6502::Asl>(); break;
        case 0x4A: Accumulator<&Cpu6502::Lsr>(); break;
        case 0x46: ModifyZeroPage<&Cpu6502::Lsr>(); break;
        case 0x56: ModifyZeroPageX<&Cpu6502::Lsr>(); break;
        case 0x4E: ModifyAbsolute<&Cpu6502::Lsr>(); break;
        case 0x5E: ModifyAbsoluteX<&Cpu6502::Lsr>(); break;
        case 0x2A: Accumulator<&Cpu6502::Rol>(); break;
        case 0x26: ModifyZeroPage<&Cpu6502::Rol>(); break;
        case 0x36: ModifyZeroPageX<&Cpu6502::Rol>(); break;
        case 0x2E: ModifyAbsolute<&Cpu6502::Rol>(); break;
        case 0x3E: ModifyAbsoluteX<&Cpu6502::Rol>(); break;
        case 0x6A: Accumulator<&Cpu6502::Ror>(); break;
        case 0x66: ModifyZeroPage<&Cpu6502::Ror>(); break;
        case 0x76: ModifyZeroPageX<&Cpu6502::Ror>(); break;
        case 0x6E: ModifyAbsolute<&Cpu6502::Ror>(); break;
        case 0x7E: ModifyAbsoluteX<&Cpu6502::Ror>(); break;
        case 0xE6: ModifyZeroPage<&Cpu6502::Inc>(); break;
        case 0xF6: ModifyZeroPageX<&Cpu6502::Inc>(); break;
        case 0xEE: ModifyAbsolute<&Cpu6502::Inc>(); break;
        case 0xFE: ModifyAbsoluteX<&Cpu6502::Inc>(); break;
        case 0xC6: ModifyZeroPage<&Cpu6502::Dec>(); break;
        case 0xD6: ModifyZeroPageX<&Cpu6502::Dec>(); break;
        case 0xCE: ModifyAbsolute<&Cpu6502::Dec>(); break;
        case 0xDE: ModifyAbsoluteX<&Cpu6502::Dec>(); break;

        // Branches.
        case 0x10: Branch(!(p_ & kFlagN)); break;
        case 0x30: Branch(p_ & kFlagN); break;
        case 0x50: Branch(!(p_ & kFlagV)); break;
        case 0x70: Branch(p_ & kFlagV); break;
        case 0x90: Branch(!(p_ & kFlagC)); break;
        case 0xB0: Branch(p_ & kFlagC); break;
        case 0xD0: Branch(!(p_ & kFlagZ)); break;
        case 0xF0: Branch(p_ & kFlagZ); break;

        // Jumps, subroutines, interrupts and the stack.
        case 0x00: Brk(); break;
        case 0x40: Rti(); break;
        case 0x60: Rts(); break;
        case 0x20: Jsr(); break;
        case 0x4C: JmpAbsolute(); break;
        case 0x6C: JmpIndirect(); break;
        case 0x48: PushRegister(r().a); break;
        case 0x08: Php(); break;
        case 0x68: Pla(); break;
        case 0x28: Plp(); break;

        // Flags, transfers and the rest.
        case 0x18: Implied<&Cpu6502::Clc>(); break;
        case 0x38: Implied<&Cpu6502::Sec>(); break;
        case 0x58: Implied<&Cpu6502::Cli>(); break;
        case 0x78: Implied<&Cpu6502::Sei>(); break;
        case 0xD8: Implied<&Cpu6502::Cld>(); break;
        case 0xF8: Implied<&Cpu6502::Sed>(); break;
        case 0xB8: Implied<&Cpu6502::Clv>(); break;
        case 0xAA: Implied<&Cpu6502::Tax>(); break;
        case 0xA8: Implied<&Cpu6502::Tay>(); break;
        case 0x8A: Implied<&Cpu6502::Txa>(); break;
        case 0x98: Implied<&Cpu6502::Tya>(); break;
        case 0xBA: Implied<&Cpu6502::Tsx>(); break;
        case 0x9A: Implied<&Cpu6502::Txs>(); break;
        case 0xE8: Implied<&Cpu6502::Inx>(); break;
        case 0xC8: Implied<&Cpu6502::Iny>(); break;
        case 0xCA: Implied<&Cpu6502::Dex>(); break;
        case 0x88: Implied<&Cpu6502::Dey>(); break;
        case 0xEA: Implied<&Cpu6502::Nop>(); break;

        // Undocumented: a read-modify-write of memory, then an operation on A with the result.
        case 0x07: case 0x27: case 0x47: case 0x67: case 0xC7: case 0xE7:
            combined_ = opcode;
            ModifyZeroPage<&Cpu6502::Combined>();
            break;
        case 0x17: case 0x37: case 0x57: case 0x77: case 0xD7: case 0xF7:
            combined_ = opcode;
            ModifyZeroPageX<&Cpu6502::Combined>();
            break;
        case 0x0F: case 0x2F: case 0x4F: case 0x6F: case 0xCF: case 0xEF:
            combined_ = opcode;
            ModifyAbsolute<&Cpu6502::Combined>();
            break;
        case 0x1F: case 0x3F: case 0x5F: case 0x7F: case 0xDF: case 0xFF:
            combined_ = opcode;
            ModifyAbsoluteX<&Cpu6502::Combined>();
            break;
        case 0x1B: case 0x3B: case 0x5B: case 0x7B: case 0xDB: case 0xFB:
            combined_ = opcode;
            ModifyAbsoluteY<&Cpu6502::Combined>();
            break;
        case 0x03: case 0x23: case 0x43: case 0x63: case 0xC3: case 0xE3:
            combined_ = opcode;
            ModifyIndirectX<&Cpu6502::Combined>();
            break;
        case 0x13: case 0x33: case 0x53: case 0x73: case 0xD3: case 0xF3:
            combined_ = opcode;
            ModifyIndirectY<&Cpu6502::Combined>();
            break;

        // Undocumented: load A and X together, store A AND X.
        case 0xA7: ZeroPage<&Cpu6502::Lax>(); break;
        case 0xB7: ZeroPageY<&Cpu6502::Lax>(); break;
        case 0xAF: Absolute<&Cpu6502::Lax>(); break;
        case 0xBF: AbsoluteY<&Cpu6502::Lax>(); break;
        case 0xA3: IndirectX<&Cpu6502::Lax>(); break;
        case 0xB3: IndirectY<&Cpu6502::Lax>(); break;
        case 0x87: StoreZeroPage(r().a & r().x); break;
        case 0x97: StoreZeroPageIndexed(r().a & r().x, r().y); break;
        case 0x8F: StoreAbsolute(r().a & r().x); break;
        case 0x83: StoreIndirectX(r().a & r().x); break;

        // Undocumented: immediate combinations.
        case 0x0B:
        case 0x2B: Immediate<&Cpu6502::Anc>(); break;
        case 0x4B: Immediate<&Cpu6502::Alr>(); break;
        case 0x6B: Immediate<&Cpu6502::Arr>(); break;
        case 0x8B: Immediate<&Cpu6502::Ane>(); break;
        case 0xAB: Immediate<&Cpu6502::Lxa>(); break;
        case 0xCB: Immediate<&Cpu6502::Sbx>(); break;
        case 0xEB: Immediate<&Cpu6502::Sbc>(); break;

        // Undocumented: stores ANDed with the target's high byte plus one, and LAS.
        case 0x9F: StoreAbsoluteIndexed<true>(r().a & r().x, r().y); break;
        case 0x93: StoreIndirectY<true>(r().a & r().x); break;
        case 0x9E: StoreAbsoluteIndexed<true>(r().x, r().y); break;
        case 0x9C: StoreAbsoluteIndexed<true>(r().y, r().x); break;
        case 0x9B:
            r().s = r().a & r().x;
            StoreAbsoluteIndexed<true>(r().a & r().x, r().y);
            break;
        case 0xBB: AbsoluteY<&Cpu6502::Las>(); break;

        // Undocumented: operations that do nothing, with the bus cycles of their addressing mode.
        case 0x1A: case 0x3A: case 0x5A: case 0x7A: case 0xDA: case 0xFA:
            Implied<&Cpu6502::Nop>();
            break;
        case 0x80: case 0x82: case 0x89: case 0xC2: case 0xE2:
            Immediate<&Cpu6502::Ignore>();
            break;
        case 0x04: case 0x44: case 0x64:
            ZeroPage<&Cpu6502::Ignore>();
            break;
        case 0x14: case 0x34: case 0x54: case 0x74: case 0xD4: case 0xF4:
            ZeroPageX<&Cpu6502::Ignore>();
            break;
        case 0x0C: NopAbsolute(); break;
        case 0x1C: case 0x3C: case 0x5C: case 0x7C: case 0xDC: case 0xFC:
            NopAbsoluteX();
            break;

        // The twelve opcodes that lock the NMOS chip.
        case 0x02: case 0x12: case 0x22: case 0x32: case 0x42: case 0x52:
        case 0x62: case 0x72: case 0x92: case 0xB2: case 0xD2: case 0xF2:
            Jam(opcode);
            break;
        default:
            __builtin_unreachable();
    }
    bus_.Settle();
}


template <class Bus, Watch kWatch>
inline DebugStop Cpu6502<Bus, kWatch>::Run(const DebugHooks* hooks, bool passBreakpoint) {
    hooks_ = hooks;
    PayOwedCheck();
    for (bool first = true;; first = false) {
        if constexpr (kWatch != Watch::kNone) {
            // A stop before an instruction leaves the check of the one before it made.
            if (AtBreakpoint() && !(first && passBreakpoint)) {
                stop_ = {DebugStop::Kind::kBreakpoint, pc_, 0, 0};
                break;
            }
        }
        Execute();
        if (bus_.StopRequested()) {
            EndRun();
            break;
        }
        CheckInterrupt();
        // Clocked cycle by cycle, the interrupt entry can end the run too.
        if constexpr (Bus::kEveryCycle) {
            if (bus_.StopRequested()) {
                EndRun();
                break;
            }
        }
        // A stop after an instruction makes its interrupt check.
        if (Stopped()) break;
    }
    Finish();
    return stop_;
}

template <class Bus, Watch kWatch>
inline int Cpu6502<Bus, kWatch>::Step(const DebugHooks* hooks) {
    hooks_ = hooks;
    PayOwedCheck();
    const std::int64_t start = bus_.Elapsed();
    Execute();
    EndRun();
    Finish();
    return static_cast<int>(bus_.Elapsed() - start);
}

}  // namespace kestrove
