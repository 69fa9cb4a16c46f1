#include "core/FramePacer.h"

#include "host/HostClock.h"

namespace kestrove {

namespace {

constexpr std::uint32_t kFramesPerSecond = 50;
// Host sleeps overshoot by a fraction of a millisecond; the last stretch is polled.
constexpr std::uint32_t kSleepMargin = 2;

}  // namespace

void FramePacer::Start(int rate) {
    if (rate > static_cast<int>(kFramesPerSecond)) {
        reload = static_cast<std::uint32_t>(rate) / kFramesPerSecond;
        rate = kFramesPerSecond;
    }
    period = 1000 / static_cast<std::uint32_t>(rate > 0 ? rate : 1);
    deadline = clock_.Milliseconds() + period;
    countdown = reload;
}

void FramePacer::Wait() {
    std::uint32_t now = clock_.Milliseconds();
    while (now < deadline) {
        const std::uint32_t left = deadline - now;
        if (left > kSleepMargin)
            clock_.Sleep(left - kSleepMargin);
        else
            clock_.Doze();
        now = clock_.Milliseconds();
    }
    // The next period starts where this one ended. After a stall (the menu, a slow host) move
    // on to the first period not before the present, rather than running a burst of frames to
    // catch up.
    deadline += period;
    if (deadline < now && period != 0) deadline += (now - deadline + period - 1) / period * period;
    countdown = reload;
}

}  // namespace kestrove
