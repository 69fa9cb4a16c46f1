#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/DeviceTimers.h"
#include "core/Result.h"

namespace kestrove {

inline constexpr int kSidewaysBankCount = 16;
inline constexpr std::size_t kSidewaysBankSize = 0x4000;

// One of the sixteen 16 KB banks the paging register &FE05 selects into &8000-&BFFF. A bank
// that no ROM or RAM fills reads as the ULA leaves the bus; banks 8-11 are the keyboard and
// BASIC, which the machine keeps for itself.
struct SidewaysBank {
    std::uint8_t* data = nullptr;  // kSidewaysBankSize bytes, owned by whoever filled the bank
    bool writable = false;         // RAM that the processor's writes to &8000-&BFFF reach
    // The offset into the bank from which writes reach it, a whole number of 256-byte pages: a
    // bank of ROM with RAM at its top, or RAM locked below a point, takes writes only above it.
    std::size_t writableFrom = 0;
};

// A part of a state snapshot: one UEF chunk of class &04, its id and its bytes.
struct StateChunk {
    std::uint16_t id = 0;
    std::vector<std::uint8_t> bytes;
};

class ExpansionPort;

// Why a device is reset.
enum class ResetKind : std::uint8_t {
    kBreak,    // the BREAK key: the processor's reset line
    kPowerOn,  // power switched on (or pulled and put back)
};

// A device on the Electron's expansion port: the Plus 1, the Plus 3, a joystick interface, a
// sideways RAM board. It answers on the I/O pages &FC (FRED) and &FD (JIM) where it claims
// addresses, may fill sideways banks, drive the IRQ and NMI lines and ask to be called at a
// cycle. It sees the port, never the machine.
class ExpansionDevice : public TimedDevice {
public:
    // The name the configuration and the snapshot use ("Plus 3").
    virtual std::string_view Name() const = 0;
    // Plugged in: claims its addresses and fills its banks through the port.
    virtual void Attach(ExpansionPort& port) = 0;

    // An access to a claimed address at cycle `now`, with its side effects.
    virtual std::uint8_t Read(std::uint16_t address, Cycles now) = 0;
    virtual void Write(std::uint16_t address, std::uint8_t value, Cycles now) = 0;
    // What a read would give, without side effects (the monitor, the cheat finder).
    virtual std::uint8_t Peek(std::uint16_t address) const = 0;

    // Every write to the ULA's paging register &FE05, as the port carries it.
    virtual void PagingWritten(std::uint8_t value, Cycles now) {}
    virtual void Reset(ResetKind kind, Cycles now) {}
    // The cycle the device asked for (ExpansionPort::CallAt) has come; `now` may be later.
    void TimerDue(Cycles now) override {}

    // The device's part of a state snapshot, and its restoration. Chunks it does not know are
    // passed over; a chunk it knows but cannot use fails the load with the reason, before the
    // device changes.
    virtual void SaveState(std::vector<StateChunk>& chunks) const {}
    [[nodiscard]] virtual Status LoadState(std::span<const StateChunk> chunks) { return Ok(); }
};

// The expansion port as its devices see it.
class ExpansionPort {
public:
    virtual ~ExpansionPort() = default;

    // Sends reads and writes of &FC00 + first .. &FC00 + last (pages &FC and &FD: 0-511) to
    // `device`. A later claim of the same address wins.
    virtual void Claim(ExpansionDevice& device, int first, int last) = 0;
    // Fills a bank with `data` (kSidewaysBankSize bytes that outlive the device's attachment),
    // or empties it with an empty span. A writable bank takes writes from `writableFrom` (an
    // offset, rounded up to a page) to its end.
    virtual void FillBank(int bank, std::span<std::uint8_t> data, bool writable, std::size_t writableFrom = 0) = 0;
    virtual const SidewaysBank& Bank(int bank) const = 0;
    // The bank the ULA pages into &8000-&BFFF now.
    virtual int PagedBank() const = 0;

    // The interrupt lines are wired-OR: each device holds its own part of them.
    virtual void SetIrq(const ExpansionDevice& device, bool asserted) = 0;
    virtual void SetNmi(const ExpansionDevice& device, bool asserted) = 0;

    virtual Cycles Now() const = 0;
    // Calls device.TimerDue once `when` has come, at the end of the scanline under way then (see
    // DeviceTimers); a later call replaces the earlier one, and kNever cancels it.
    static constexpr Cycles kNever = DeviceTimers::kNever;
    virtual void CallAt(ExpansionDevice& device, Cycles when) = 0;
};

}  // namespace kestrove
