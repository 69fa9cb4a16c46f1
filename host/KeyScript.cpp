#include "host/KeyScript.h"

namespace kestrove {

void KeyScript::Poll(std::vector<KeyEvent>& events) {
    inner_.Poll(events);
    // Everything due by now happens, in order, so an event is never lost.
    while (!due_.empty() && due_.begin()->first <= polls_) {
        const std::uint32_t due = due_.begin()->first;
        for (const Change& change : due_.begin()->second) {
            if (held_[change.code] == change.down) continue;
            held_[change.code] = change.down;
            events.push_back({change.down ? KeyEvent::Kind::kPress : KeyEvent::Kind::kRelease, change.code, 0, true, due});
        }
        due_.erase(due_.begin());
    }
    ++polls_;
}

}  // namespace kestrove
