#pragma once

#include "host/HostClock.h"

namespace kestrove {

// SDL's millisecond counter. The pacer sleeps with SDL_Delay until shortly before a deadline
// and dozes for a fraction of a millisecond at a time after that.
class SdlClock final : public HostClock {
public:
    std::uint32_t Milliseconds() override;
    void Sleep(std::uint32_t milliseconds) override;
    void Doze() override;
};

}  // namespace kestrove
