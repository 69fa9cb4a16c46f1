#pragma once

#include <cstdint>

namespace kestrove {

// The host's millisecond counter, the time base of real-time pacing.
class HostClock {
public:
    virtual ~HostClock() = default;

    // Milliseconds since some fixed moment, in 32 bits (it wraps after 49.7 days).
    virtual std::uint32_t Milliseconds() = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    // The shortest wait the host offers, well under a millisecond: the pacer polls with it.
    virtual void Doze() = 0;
};

}  // namespace kestrove
