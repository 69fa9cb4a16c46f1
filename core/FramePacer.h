#pragma once

#include <cstdint>

namespace kestrove {

class HostClock;

// Holds emulation to real time: one wait every `reload` scanlines, until the end of a period of
// `period` milliseconds. It sleeps until shortly before the deadline and then polls the clock,
// so a 2 MHz machine does not cost a whole host core.
class FramePacer {
public:
    explicit FramePacer(HostClock& clock) : clock_(clock) {}

    // rate: scanlines per second; 15600 gives one wait per 312 lines (a frame) every 20 ms.
    void Start(int rate);
    // Called once per scanline.
    void Tick() {
        if (--countdown != 0) return;
        Wait();
    }

    std::uint32_t deadline = 0;   // host milliseconds at which the current period ends
    std::uint32_t period = 0;     // milliseconds per period
    std::uint32_t countdown = 0;  // calls left before the next wait
    std::uint32_t reload = 0;     // countdown after a wait

private:
    void Wait();

    HostClock& clock_;
};

}  // namespace kestrove
