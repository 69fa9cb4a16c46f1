#include "app/FramePacer.h"

#include "host/HostClock.h"

namespace kestrove {

namespace {

constexpr std::uint32_t kFramesPerSecond = 50;
// Host sleeps overshoot by a fraction of a millisecond; the last stretch is polled.
constexpr std::uint32_t kSleepMargin = 2;

}  // namespace

void FramePacer::Start(int rate) {
    if (rate > static_cast<int>(kFramesPerSecond)) {
        reload_ = rate / static_cast<int>(kFramesPerSecond);
        oddLines_ = rate % static_cast<int>(kFramesPerSecond);
        rate = kFramesPerSecond;
    }
    oddLinesOwed_ = 0;
    period_ = 1000 / static_cast<std::uint32_t>(rate > 0 ? rate : 1);
    deadline_ = clock_.Milliseconds() + period_;
    countdown_ = reload_;
}

void FramePacer::Wait() {
    std::uint32_t now = clock_.Milliseconds();
    while (now < deadline_) {
        const std::uint32_t left = deadline_ - now;
        if (left > kSleepMargin)
            clock_.Sleep(left - kSleepMargin);
        else
            clock_.Doze();
        now = clock_.Milliseconds();
    }
    // The next period starts where this one ended. After a stall (the menu, a slow host) move
    // on to the first period not before the present, rather than running a burst of frames to
    // catch up.
    deadline_ += period_;
    if (deadline_ < now && period_ != 0) deadline_ += (now - deadline_ + period_ - 1) / period_ * period_;
    countdown_ += reload_;
    // A rate that is not a whole number of lines a period (the chip's 15,625 a second, 312.5 a
    // field) adds a line to a period whenever the fractions have made one up.
    oddLinesOwed_ += oddLines_;
    if (oddLinesOwed_ >= static_cast<std::int32_t>(kFramesPerSecond)) {
        oddLinesOwed_ -= static_cast<std::int32_t>(kFramesPerSecond);
        ++countdown_;
    }
}

}  // namespace kestrove
