#pragma once

#include <array>
#include <map>

#include "core/ExpansionPort.h"

namespace kestrove::test {

// A port that records what its devices do with it: their claims, the banks they fill, their
// interrupt lines and timers. Time is what the test sets.
class FakeExpansionPort final : public ExpansionPort {
public:
    void Claim(ExpansionDevice& device, int first, int last) override {
        for (int a = first; a <= last; ++a) claims[a] = &device;
    }
    void FillBank(int bank, std::span<std::uint8_t> data, bool writable, std::size_t writableFrom = 0) override {
        banks[static_cast<std::size_t>(bank)] = {data.empty() ? nullptr : data.data(), writable, writableFrom};
    }
    const SidewaysBank& Bank(int bank) const override { return banks[static_cast<std::size_t>(bank)]; }
    int PagedBank() const override { return paged; }
    void SetIrq(const ExpansionDevice& device, bool asserted) override {
        irq = asserted;
        irqFrom = &device;
    }
    void SetNmi(const ExpansionDevice&, bool asserted) override {
        if (asserted && !nmi) ++nmiEdges;  // the processor takes the NMI on its rising edge
        nmi = asserted;
    }
    Cycles Now() const override { return now; }
    void CallAt(ExpansionDevice& device, Cycles when) override {
        timer = when;
        timerFor = &device;
    }

    // The processor's view of &8000 + offset with `bank` paged: what the bank holds, or &FF
    // (the floating bus) where nothing fills it.
    std::uint8_t ReadBank(int bank, std::size_t offset) const {
        const SidewaysBank& b = banks[static_cast<std::size_t>(bank)];
        return b.data ? b.data[offset] : 0xFF;
    }
    // A processor write there: it reaches RAM only.
    void WriteBank(int bank, std::size_t offset, std::uint8_t value) {
        const SidewaysBank& b = banks[static_cast<std::size_t>(bank)];
        if (b.data && b.writable && offset >= b.writableFrom) b.data[offset] = value;
    }
    // The device that answers at &FC00 + offset, if any.
    ExpansionDevice* ClaimOf(int offset) const {
        const auto found = claims.find(offset);
        return found == claims.end() ? nullptr : found->second;
    }

    std::map<int, ExpansionDevice*> claims;
    std::array<SidewaysBank, kSidewaysBankCount> banks{};
    int paged = 0;
    bool irq = false;
    const ExpansionDevice* irqFrom = nullptr;  // whose share of the line changed last
    bool nmi = false;
    int nmiEdges = 0;
    Cycles now = 0;
    Cycles timer = kNever;
    ExpansionDevice* timerFor = nullptr;
};

}  // namespace kestrove::test
