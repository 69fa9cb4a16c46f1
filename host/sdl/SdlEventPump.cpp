/*
 * Sorts SDL's events, in arrival order, into a keyboard queue and a window queue that are drained
 * independently; nothing reaches either queue until Pump runs. Events refused by a full queue, or
 * dropped by Clear, have their drop file names freed so SDL's allocations are not leaked.
 */
#include "host/sdl/SdlEventPump.h"

namespace kestrove {

namespace {

bool IsKeyboardEvent(const SDL_Event& event) {
    return event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_TEXTINPUT;
}

// The file name a drop event holds is allocated by SDL for whoever takes the event.
void Discard(SDL_Event& event) {
    if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
}

}  // namespace

void SdlEventPump::Pump() {
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        std::deque<SDL_Event>& queue = IsKeyboardEvent(event) ? keyboard_ : window_;
        // The newest event is the one refused, so the events already waiting keep their order.
        if (queue.size() < kMaxWaiting) queue.push_back(event);
        else Discard(event);
    }
}

void SdlEventPump::TakeKeyboardEvents(std::vector<SDL_Event>& events) {
    events.insert(events.end(), keyboard_.begin(), keyboard_.end());
    keyboard_.clear();
}

bool SdlEventPump::NextWindowEvent(SDL_Event& event) {
    if (window_.empty()) return false;
    event = window_.front();
    window_.pop_front();
    return true;
}

void SdlEventPump::Clear() {
    keyboard_.clear();
    for (SDL_Event& event : window_) Discard(event);
    window_.clear();
}

}  // namespace kestrove
