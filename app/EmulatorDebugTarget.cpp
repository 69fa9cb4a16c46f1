/*
 * Adapts the emulator to the monitor's DebugTarget interface. Register, memory and chip reads and
 * writes go straight to the machine and the display; Cycles combines the display's line count with
 * the machine's tick. Run drives the emulator at one of three paces until a stop condition is met:
 * plain whole frames when no hooks are set, watched frames that check breakpoints and watchpoints,
 * or one instruction at a time when an observer or an instruction limit asks for it. Every pass of
 * Run's loop checks for quit, a pending monitor request and the frame limit before doing any work,
 * so those stops come before any breakpoint.
 */
#include "app/EmulatorDebugTarget.h"

#include "app/Emulator.h"

namespace kestrove {

namespace {

// The palette entries are copied from the chip's register array starting at this index, one for
// each element of view.paletteRegisters.
constexpr int kFirstPaletteRegister = 8;

}  // namespace

CpuRegisters EmulatorDebugTarget::Registers() const { return emu_.machine.Registers(); }

void EmulatorDebugTarget::SetRegisters(const CpuRegisters& registers) { emu_.machine.SetRegisters(registers); }

std::uint8_t EmulatorDebugTarget::Peek(std::uint16_t address) const { return emu_.machine.Peek(address); }

void EmulatorDebugTarget::Poke(std::uint16_t address, std::uint8_t value) { emu_.machine.Poke(address, value); }

UlaView EmulatorDebugTarget::UlaRegisters() const {
    const UlaState ula = emu_.machine.ula().State();
    UlaView view;
    view.mode = emu_.display.Mode();
    view.screenStart = emu_.display.ScreenStart();
    view.irqStatus = ula.irqStatus;
    view.irqEnable = ula.irqEnable;
    view.romNumber = ula.romNumber;
    for (std::size_t i = 0; i < view.paletteRegisters.size(); ++i)
        view.paletteRegisters[i] = ula.registers[kFirstPaletteRegister + i];
    return view;
}

std::uint64_t EmulatorDebugTarget::Cycles() const {
    // Whole display lines run are converted to ticks with kTicksPerLine, and the machine's own
    // tick count is added on top.
    return emu_.display.LinesRun() * kTicksPerLine + static_cast<std::uint64_t>(emu_.machine.Tick());
}

void EmulatorDebugTarget::Quit() { emu_.RequestExit(); }

RunOutcome EmulatorDebugTarget::Run(const RunRequest& request) {
    RunOutcome outcome;
    const std::uint32_t firstFrame = emu_.FramesRun();
    // maxFrames of 0 means no frame limit. The count is taken relative to the start of the run
    // with unsigned subtraction, so it still works if the 32-bit frame counter wraps. For example,
    // with firstFrame 100 and maxFrames 5, the run stops once FramesRun reaches 105.
    const auto framesDone = [&] { return request.maxFrames != 0 && emu_.FramesRun() - firstFrame >= request.maxFrames; };
    // Hooks are kept only if at least one execute, read or write hook is set; otherwise hooks is
    // null and frames run through the plain RunFrame path.
    const DebugHooks* hooks = request.hooks && request.hooks->Any(kHookExecute | kHookRead | kHookWrite) ? request.hooks : nullptr;
    const bool breakpoints = hooks && hooks->Any(kHookExecute);
    // Printed steps, traces and instruction limits go an instruction at a time; anything else
    // runs whole frames, the machine checking the hooks as it goes.
    const bool instructionByInstruction = request.observer || request.maxInstructions != 0;
    // Returns false and leaves outcome untouched for kNone. For any other stop it records the
    // reason, address and old and new values, so the caller can return outcome as it stands.
    const auto stopped = [&outcome](const DebugStop& stop) {
        switch (stop.kind) {
        case DebugStop::Kind::kNone: return false;
        case DebugStop::Kind::kBreakpoint: outcome.reason = StopReason::kBreakpoint; break;
        case DebugStop::Kind::kWatchRead: outcome.reason = StopReason::kWatchRead; break;
        case DebugStop::Kind::kWatchWrite: outcome.reason = StopReason::kWatchWrite; break;
        }
        outcome.address = stop.address;
        outcome.oldValue = stop.oldValue;
        outcome.newValue = stop.newValue;
        return true;
    };
    (void)emu_.TakeMonitorRequest();

    // A run that starts on a breakpoint executes that instruction first.
    bool passBreakpoint = true;
    // Each pass checks quit, then the monitor request, then the frame limit, before running a
    // frame or an instruction.
    for (;;) {
        if (!emu_.Running()) {
            outcome.reason = StopReason::kQuit;
            return outcome;
        }
        if (emu_.TakeMonitorRequest()) {
            outcome.reason = StopReason::kInterrupted;
            return outcome;
        }
        if (framesDone()) {
            outcome.reason = StopReason::kFrameLimit;
            return outcome;
        }
        if (!instructionByInstruction) {
            if (!hooks) {
                emu_.RunFrame();
                continue;
            }
            // Paused is read before the frame runs. passBreakpoint stays true only while frames
            // pass in the paused state, so the instruction the run started on keeps its exemption
            // until the emulator actually runs unpaused.
            const bool paused = emu_.Paused();
            if (stopped(emu_.RunFrameWatched(*hooks, passBreakpoint))) return outcome;
            passBreakpoint = passBreakpoint && paused;
            continue;
        }
        const CpuRegisters registers = emu_.machine.Registers();
        // The breakpoint is checked before the instruction executes, so the outcome reports the pc
        // of the instruction that was not run. On the first pass passBreakpoint lets a run that
        // starts on a breakpoint get past it.
        if (!passBreakpoint && breakpoints && hooks->Has(registers.pc, kHookExecute)) {
            outcome.reason = StopReason::kBreakpoint;
            outcome.address = registers.pc;
            return outcome;
        }
        passBreakpoint = false;
        // The observer sees the registers and the cycle count as they are before this instruction
        // executes.
        if (request.observer) request.observer->BeforeInstruction(registers, Cycles());
        // The count goes up before the step, so an instruction that a watchpoint stops during
        // still counts as executed.
        ++outcome.instructions;
        if (hooks) {
            if (stopped(emu_.StepInstructionWatched(*hooks))) return outcome;
        } else {
            (void)emu_.StepInstruction();
        }
        // The limit is checked after the step, so a maxInstructions of 1 runs exactly one
        // instruction.
        if (request.maxInstructions != 0 && outcome.instructions >= request.maxInstructions) {
            outcome.reason = StopReason::kInstructionLimit;
            return outcome;
        }
    }
}

}  // namespace kestrove
