#pragma once

#include <SDL.h>

#include <cstddef>
#include <deque>
#include <vector>

namespace kestrove {

// SDL's one queue of events, shared out in the order they came: the keyboard's (keys pressed and
// released, characters composed) to the keyboard, everything else to the window. Each takes its
// own when it likes without losing, or being held up by, the other's.
class SdlEventPump {
public:
    SdlEventPump() = default;
    ~SdlEventPump() { Clear(); }
    SdlEventPump(const SdlEventPump&) = delete;
    SdlEventPump& operator=(const SdlEventPump&) = delete;

    // Moves every event SDL has gathered from the system into the two queues.
    void Pump();
    // Appends the keyboard's events since the last call, oldest first.
    void TakeKeyboardEvents(std::vector<SDL_Event>& events);
    // The window's next event; false when none waits. A dropped file's path is the taker's to
    // free.
    bool NextWindowEvent(SDL_Event& event);
    // Drops every event waiting (the window is closing).
    void Clear();

private:
    // Far more than arrive between two polls; past it new events are dropped, so a program that
    // stops taking them cannot exhaust the memory.
    static constexpr std::size_t kMaxWaiting = 4096;

    std::deque<SDL_Event> keyboard_;
    std::deque<SDL_Event> window_;
};

}  // namespace kestrove
