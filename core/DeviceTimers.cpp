#include "core/DeviceTimers.h"

#include <algorithm>

namespace kestrove {

void DeviceTimers::CallAt(TimedDevice& device, Cycles when) {
    const auto known = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& timer) { return timer.device == &device; });
    if (known != timers_.end()) known->due = when;
    else timers_.push_back({&device, when});
    UpdateNextDue();
}

void DeviceTimers::Forget(const TimedDevice& device) {
    std::erase_if(timers_, [&](const Timer& timer) { return timer.device == &device; });
    UpdateNextDue();
}

void DeviceTimers::CallDue(Cycles now) {
    // A device called may ask again (for a later cycle), or set another's timer or a first one of
    // its own: each is taken off before its call, the list is walked by index, and the next due
    // cycle is worked out afresh after all of them.
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        if (timers_[i].due > now) continue;
        timers_[i].due = kNever;
        timers_[i].device->TimerDue(now);
    }
    UpdateNextDue();
}

void DeviceTimers::UpdateNextDue() {
    nextDue_ = kNever;
    for (const Timer& timer : timers_) nextDue_ = std::min(nextDue_, timer.due);
}

}  // namespace kestrove
