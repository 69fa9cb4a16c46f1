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

    // rate: scanlines per second; 15600 gives one wait per 312 lines (a frame) every 20 ms,
    // 15625 one every 312 and 313 lines in turn.
    void Start(int rate);
    // Counts `lines` scanlines run, waiting at each reload-th one.
    void Pace(int lines) {
        countdown_ -= lines;
        while (countdown_ <= 0 && reload_ > 0) Wait();
    }

    std::uint32_t deadline() const { return deadline_; }
    std::uint32_t period() const { return period_; }
    std::int32_t reload() const { return reload_; }

private:
    void Wait();

    HostClock& clock_;
    std::uint32_t deadline_ = 0;  // host milliseconds at which the current period ends
    std::uint32_t period_ = 0;    // milliseconds per period
    std::int32_t countdown_ = 0;  // scanlines left before the next wait
    std::int32_t reload_ = 0;     // scanlines between waits
    std::int32_t oddLines_ = 0;   // scanlines a second beyond reload_ per period, in 50ths
    std::int32_t oddLinesOwed_ = 0;
};

}  // namespace kestrove
