#include "host/KeyScript.h"

namespace kestrove {

bool KeyScript::Read(KeyState& keys) {
    const bool ok = inner_.Read(keys);
    // Everything due by now happens in order, so an event is never lost.
    while (!events_.empty() && events_.begin()->first <= polls_) {
        for (const Event& event : events_.begin()->second) held_[event.code] = event.down ? 1 : 0;
        events_.erase(events_.begin());
    }
    ++polls_;
    if (!ok) return false;
    for (int code = 0; code < static_cast<int>(keys.size()); ++code)
        if (held_[code]) keys[code] |= kKeyDown | kKeyScripted;
    return true;
}

}  // namespace kestrove
