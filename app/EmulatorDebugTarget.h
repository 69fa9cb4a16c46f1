#pragma once

#include "debug/DebugTarget.h"

namespace kestrove {

class Emulator;

// The running emulator as the monitor sees it. A run goes through the emulator's own frame loop,
// so the keyboard, the host messages, the pacer and the menu keep working while the machine runs
// under the monitor; with no breakpoint, watchpoint or observer it runs whole frames exactly as
// the program does without the monitor.
class EmulatorDebugTarget final : public DebugTarget {
public:
    explicit EmulatorDebugTarget(Emulator& emulator) : emu_(emulator) {}

    CpuRegisters Registers() const override;
    void SetRegisters(const CpuRegisters& registers) override;
    std::uint8_t Peek(std::uint16_t address) const override;
    void Poke(std::uint16_t address, std::uint8_t value) override;
    UlaView UlaRegisters() const override;
    std::uint64_t Cycles() const override;
    RunOutcome Run(const RunRequest& request) override;
    void Quit() override;

private:
    Emulator& emu_;
};

}  // namespace kestrove
