// What the monitor needs of the emulated machine: registers, side-effect-free memory access, the
// ULA's state, and a synchronous run that stops on breakpoints, watchpoints and limits.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/CpuRegisters.h"
#include "cpu/DebugHooks.h"

namespace kestrove {

// The ULA as the monitor shows it.
struct UlaView {
    int mode = 0;                                   // display mode 0-6
    std::uint16_t screenStart = 0;                  // from &FE02/&FE03
    std::uint8_t irqStatus = 0;                     // &FE00 as a read would give it
    std::uint8_t irqEnable = 0;                     // the last value written to &FE00
    std::uint8_t romNumber = 0;                     // the paged ROM, from &FE05
    std::array<std::uint8_t, 8> paletteRegisters{};  // the last values written to &FE08-&FE0F
};

enum class StopReason {
    kInstructionLimit,  // RunRequest::maxInstructions executed
    kFrameLimit,        // RunRequest::maxFrames ended
    kBreakpoint,        // PC reached an execute hook; that instruction has not run
    kWatchRead,         // an instruction read a read-hooked address; it has run
    kWatchWrite,        // an instruction wrote a write-hooked address; it has run
    kInterrupted,       // the user asked for the monitor (a key in the window)
    kQuit,              // the program is ending (F12, the window closed, Quit)
};

// Told of every instruction just before it executes, for traces and printed steps.
class InstructionObserver {
public:
    virtual void BeforeInstruction(const CpuRegisters& registers, std::uint64_t cycles) = 0;

protected:
    ~InstructionObserver() = default;
};

struct RunRequest {
    std::uint64_t maxInstructions = 0;        // stop once this many have executed; 0 = no limit
    std::uint32_t maxFrames = 0;              // stop once this many frames have ended; 0 = no limit
    const DebugHooks* hooks = nullptr;        // breakpoints and watchpoints to honour, or none
    InstructionObserver* observer = nullptr;  // told of each instruction, or none
};

struct RunOutcome {
    StopReason reason = StopReason::kInstructionLimit;
    std::uint16_t address = 0;       // the breakpoint, or the watched address accessed
    std::uint8_t oldValue = 0;       // a watched write: the byte before; a watched read: the byte read
    std::uint8_t newValue = 0;       // a watched write: the byte written; a watched read: the byte read
    std::uint64_t instructions = 0;  // executed by this run
};

// The emulated machine as the monitor drives it.
class DebugTarget {
public:
    virtual ~DebugTarget() = default;
    // The registers as they stand between instructions.
    virtual CpuRegisters Registers() const = 0;
    // Replaces the registers; the next instruction is fetched from the new PC.
    virtual void SetRegisters(const CpuRegisters& registers) = 0;
    // The byte the processor would read, without side effects; I/O shows its latched state.
    virtual std::uint8_t Peek(std::uint16_t address) const = 0;
    // Writes RAM; a write to ROM space changes nothing.
    virtual void Poke(std::uint16_t address, std::uint8_t value) = 0;
    // The ULA's registers as last written, and its interrupt status.
    virtual UlaView UlaRegisters() const = 0;
    // Processor cycles since the machine started.
    virtual std::uint64_t Cycles() const = 0;
    // Runs until a limit, a hook or the end of the program. An execute hook stops before its
    // instruction, except on the instruction the run starts at, which executes first; a watch
    // stops after the instruction that made the access, reporting the first such access.
    virtual RunOutcome Run(const RunRequest& request) = 0;
    // Ends the program, as F12 does.
    virtual void Quit() = 0;
};

}  // namespace kestrove
