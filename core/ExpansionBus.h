#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/ExpansionPort.h"

namespace kestrove {

class Machine;

// The machine's side of the expansion port: which device answers each address of pages &FC
// (FRED) and &FD (JIM), the sideways banks the devices fill, the devices' shares of the IRQ and
// NMI lines. The machine asks it at every access to those pages, at every &FE05 write and at
// resets; the devices' timers are the machine's (DeviceTimers).
class ExpansionBus final : public ExpansionPort {
public:
    // Page &FC and &FD addresses no device claims read as this, as the ULA leaves the bus; except
    // &FC72, which reads &FF with nothing plugged in, so that a printer driver looking there for
    // a Plus 1 finds the port's status lines high and does not wait.
    static constexpr std::uint8_t kUnclaimed = 0x00;
    static constexpr std::uint16_t kAllOnesAddress = 0xFC72;

    explicit ExpansionBus(Machine& machine) : machine_(machine) {}
    ExpansionBus(const ExpansionBus&) = delete;
    ExpansionBus& operator=(const ExpansionBus&) = delete;

    // Plugs a device in, in the order given (a later device's claims win); it attaches at once.
    // The device is not owned and must stay until UnplugAll.
    void Plug(ExpansionDevice& device);
    // Takes every device out: their addresses, banks, lines and timers are released.
    void UnplugAll();
    std::span<ExpansionDevice* const> Devices() const { return devices_; }

    // An access to &FC00-&FDFF.
    std::uint8_t Read(std::uint16_t address, Cycles now);
    void Write(std::uint16_t address, std::uint8_t value, Cycles now);
    std::uint8_t Peek(std::uint16_t address) const;

    void PagingWritten(std::uint8_t value, Cycles now);
    void Reset(ResetKind kind, Cycles now);
    // ExpansionPort.
    void Claim(ExpansionDevice& device, int first, int last) override;
    void FillBank(int bank, std::span<std::uint8_t> data, bool writable, std::size_t writableFrom = 0) override;
    const SidewaysBank& Bank(int bank) const override { return banks_[static_cast<std::size_t>(bank & 15)]; }
    int PagedBank() const override;
    void SetIrq(const ExpansionDevice& device, bool asserted) override;
    void SetNmi(const ExpansionDevice& device, bool asserted) override;
    Cycles Now() const override;
    void CallAt(ExpansionDevice& device, Cycles when) override;

private:
    static constexpr int kPageSpan = 512;  // &FC00-&FDFF

    std::size_t IndexOf(const ExpansionDevice& device) const;

    Machine& machine_;
    std::vector<ExpansionDevice*> devices_;
    std::array<ExpansionDevice*, kPageSpan> claims_{};
    std::array<SidewaysBank, kSidewaysBankCount> banks_{};
    std::uint32_t irqHolders_ = 0;  // a bit for each device holding the line
    std::uint32_t nmiHolders_ = 0;
};

}  // namespace kestrove
