/*
 * Routes the expansion port's traffic between the machine and the plugged devices. Devices sit in
 * a list in plug order, and a 512-entry table maps each offset of &FC00-&FDFF to the device that
 * last claimed it; reads, writes and peeks go through that table. A device's place in the list is
 * its bit in the IRQ and NMI holder masks, and any set bit keeps the machine's line asserted.
 * Timers and sideways bank changes are passed on to the machine.
 */
#include "core/ExpansionBus.h"

#include <algorithm>
#include <cassert>

#include "core/Machine.h"

namespace kestrove {

namespace {

constexpr std::uint16_t kFredBase = 0xFC00;
constexpr std::size_t kMaxDevices = 32;  // one bit each in the line holders

}  // namespace

void ExpansionBus::Plug(ExpansionDevice& device) {
    assert(devices_.size() < kMaxDevices);
    devices_.push_back(&device);
    // The device is listed before it attaches, so any SetIrq, SetNmi or CallAt it makes during
    // Attach finds it.
    device.Attach(*this);
}

void ExpansionBus::UnplugAll() {
    for (ExpansionDevice* device : devices_) machine_.timers().Forget(*device);
    devices_.clear();
    claims_.fill(nullptr);
    // Only filled banks are emptied, and the machine is told of each one.
    for (int bank = 0; bank < kSidewaysBankCount; ++bank)
        if (banks_[static_cast<std::size_t>(bank)].data) FillBank(bank, {}, false);
    irqHolders_ = nmiHolders_ = 0;
    machine_.ExpansionLinesChanged(false, false);
}

std::uint8_t ExpansionBus::Read(std::uint16_t address, Cycles now) {
    // Offsets wrap at 512: &FC72 is entry 0x72 and &FD05 is entry 0x105.
    if (ExpansionDevice* device = claims_[static_cast<std::size_t>(address - kFredBase) % kPageSpan])
        return device->Read(address, now);
    return address == kAllOnesAddress ? 0xFF : kUnclaimed;
}

void ExpansionBus::Write(std::uint16_t address, std::uint8_t value, Cycles now) {
    if (ExpansionDevice* device = claims_[static_cast<std::size_t>(address - kFredBase) % kPageSpan])
        device->Write(address, value, now);
}

std::uint8_t ExpansionBus::Peek(std::uint16_t address) const {
    if (const ExpansionDevice* device = claims_[static_cast<std::size_t>(address - kFredBase) % kPageSpan])
        return device->Peek(address);
    return address == kAllOnesAddress ? 0xFF : kUnclaimed;
}

void ExpansionBus::PagingWritten(std::uint8_t value, Cycles now) {
    for (ExpansionDevice* device : devices_) device->PagingWritten(value, now);
}

void ExpansionBus::Reset(ResetKind kind, Cycles now) {
    for (ExpansionDevice* device : devices_) device->Reset(kind, now);
}

void ExpansionBus::Claim(ExpansionDevice& device, int first, int last) {
    // Out-of-range ends are clamped, so (-5, 600) claims all 512 offsets; a first above last
    // claims none.
    first = std::clamp(first, 0, kPageSpan - 1);
    last = std::clamp(last, 0, kPageSpan - 1);
    for (int offset = first; offset <= last; ++offset) claims_[static_cast<std::size_t>(offset)] = &device;
}

void ExpansionBus::FillBank(int bank, std::span<std::uint8_t> data, bool writable, std::size_t writableFrom) {
    if (bank < 0 || bank >= kSidewaysBankCount) return;
    SidewaysBank& slot = banks_[static_cast<std::size_t>(bank)];
    // A span shorter than a bank leaves the bank empty.
    const bool usable = data.size() >= kSidewaysBankSize;
    if (!slot.data && !usable) return;  // empty, and staying so
    slot.data = usable ? data.data() : nullptr;
    slot.writable = usable && writable && writableFrom < kSidewaysBankSize;
    // Rounded up to a 256-byte page: 0x1001 becomes 0x1100, and 0 stays 0.
    slot.writableFrom = slot.writable ? (writableFrom + 0xFF) & ~std::size_t{0xFF} : 0;
    machine_.SidewaysBankChanged(bank);
}

int ExpansionBus::PagedBank() const { return machine_.ula().PagedSlot(); }

std::size_t ExpansionBus::IndexOf(const ExpansionDevice& device) const {
    // Gives devices_.size() for a device that is not plugged in, which callers use to ignore it.
    return static_cast<std::size_t>(std::find(devices_.begin(), devices_.end(), &device) - devices_.begin());
}

void ExpansionBus::SetIrq(const ExpansionDevice& device, bool asserted) {
    const std::size_t index = IndexOf(device);
    if (index >= devices_.size()) return;
    const std::uint32_t bit = 1u << index;
    // With devices 0 and 2 holding IRQ the mask is 0b101; when device 0 lets go it becomes 0b100
    // and the line stays asserted.
    irqHolders_ = asserted ? irqHolders_ | bit : irqHolders_ & ~bit;
    machine_.ExpansionLinesChanged(irqHolders_ != 0, nmiHolders_ != 0);
}

void ExpansionBus::SetNmi(const ExpansionDevice& device, bool asserted) {
    const std::size_t index = IndexOf(device);
    if (index >= devices_.size()) return;
    const std::uint32_t bit = 1u << index;
    nmiHolders_ = asserted ? nmiHolders_ | bit : nmiHolders_ & ~bit;
    machine_.ExpansionLinesChanged(irqHolders_ != 0, nmiHolders_ != 0);
}

Cycles ExpansionBus::Now() const { return machine_.Now(); }

void ExpansionBus::CallAt(ExpansionDevice& device, Cycles when) {
    if (IndexOf(device) < devices_.size()) machine_.timers().CallAt(device, when);
}

}  // namespace kestrove
