#pragma once

#include <cstdint>
#include <vector>

namespace kestrove {

// Emulated time: 2 MHz processor cycles since the machine was made. Everything that happens in
// the machine is stamped with it, so nothing depends on how often the host looks.
using Cycles = std::uint64_t;
inline constexpr Cycles kCyclesPerSecond = 2000000;

// A part of the machine that keeps its own time (the cassette deck, a disc controller): rather
// than being stepped by the scanline clock, it asks to be called when emulated time reaches the
// cycle its next piece of work is due at.
class TimedDevice {
public:
    virtual ~TimedDevice() = default;
    // The cycle asked for has come; `now` may be later.
    virtual void TimerDue(Cycles now) = 0;
};

// The cycles the machine's timed devices asked to be called at. The machine looks at the end of
// every scanline (after the instruction that ends it), so a call comes up to a line after its
// cycle and is told the cycle it came at.
class DeviceTimers {
public:
    static constexpr Cycles kNever = ~Cycles{0};

    // Calls device.TimerDue once `when` has come; a later call replaces the earlier one, and
    // kNever cancels it. A device is known from its first call on.
    void CallAt(TimedDevice& device, Cycles when);
    // Takes a device off for good (not from inside a TimerDue call).
    void Forget(const TimedDevice& device);
    // Calls every device whose cycle has come by `now`, in the order they first asked.
    void RunDue(Cycles now) {
        if (now >= nextDue_) [[unlikely]]
            CallDue(now);
    }

private:
    struct Timer {
        TimedDevice* device;
        Cycles due;
    };

    void CallDue(Cycles now);
    void UpdateNextDue();

    std::vector<Timer> timers_;
    Cycles nextDue_ = kNever;
};

}  // namespace kestrove
