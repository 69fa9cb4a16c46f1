#include "host/sdl/SdlClock.h"

#include <SDL.h>

#include <chrono>
#include <thread>

namespace kestrove {

namespace {

constexpr std::chrono::microseconds kDoze{200};

}  // namespace

// Truncated to the 32 bits the clock interface counts in.
std::uint32_t SdlClock::Milliseconds() { return static_cast<std::uint32_t>(SDL_GetTicks64()); }

void SdlClock::Sleep(std::uint32_t milliseconds) { SDL_Delay(milliseconds); }

void SdlClock::Doze() { std::this_thread::sleep_for(kDoze); }

}  // namespace kestrove
