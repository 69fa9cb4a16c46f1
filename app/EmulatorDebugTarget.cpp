#include "app/EmulatorDebugTarget.h"

#include "app/Emulator.h"

namespace kestrove {

namespace {

constexpr int kFirstPaletteRegister = 8;

}  // namespace

CpuRegisters EmulatorDebugTarget::Registers() const { return emu_.machine.Registers(); }

void EmulatorDebugTarget::SetRegisters(const CpuRegisters& registers) { emu_.machine.SetRegisters(registers); }

std::uint8_t EmulatorDebugTarget::Peek(std::uint16_t address) const { return emu_.machine.Peek(address); }

void EmulatorDebugTarget::Poke(std::uint16_t address, std::uint8_t value) { emu_.machine.Poke(address, value); }

UlaView EmulatorDebugTarget::Ula() const {
    const UlaState ula = emu_.machine.Ula();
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
    const std::uint64_t lines = std::uint64_t{emu_.FramesRun()} * kFrameLines + static_cast<std::uint64_t>(emu_.display.LineCounter());
    return lines * kTicksPerLine + static_cast<std::uint64_t>(emu_.machine.Tick());
}

void EmulatorDebugTarget::Quit() { emu_.RequestExit(); }

RunOutcome EmulatorDebugTarget::Run(const RunRequest& request) {
    RunOutcome outcome;
    const std::uint32_t firstFrame = emu_.FramesRun();
    const auto framesDone = [&] { return request.maxFrames != 0 && emu_.FramesRun() - firstFrame >= request.maxFrames; };
    const bool breakpoints = request.hooks && request.hooks->Any(kHookExecute);
    const bool instructionByInstruction = breakpoints || request.observer || request.maxInstructions != 0;
    (void)emu_.TakeMonitorRequest();

    for (bool first = true;; first = false) {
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
            emu_.RunFrame();
            continue;
        }
        const CpuRegisters registers = emu_.machine.Registers();
        // A run that starts on a breakpoint executes that instruction first.
        if (!first && breakpoints && request.hooks->Has(registers.pc, kHookExecute)) {
            outcome.reason = StopReason::kBreakpoint;
            outcome.address = registers.pc;
            return outcome;
        }
        if (request.observer) request.observer->BeforeInstruction(registers, Cycles());
        (void)emu_.StepInstruction();
        ++outcome.instructions;
        if (request.maxInstructions != 0 && outcome.instructions >= request.maxInstructions) {
            outcome.reason = StopReason::kInstructionLimit;
            return outcome;
        }
    }
}

}  // namespace kestrove
