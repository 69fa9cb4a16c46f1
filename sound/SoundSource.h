#pragma once

#include <cstdint>
#include <span>

#include "core/ExpansionPort.h"

namespace kestrove {

// A source's output from `at` on, in the units of the ULA's SOUND pin (a change of the pin is 1.0).
struct AmplitudeStep {
    Cycles at = 0;
    float level = 0.0f;
};

// A sound chip beside the ULA's tone (on an expansion device), mixed with it by the sound stream:
// its output as level changes stamped with their cycle, taken once a frame as the tone's are.
class SoundSource {
public:
    virtual ~SoundSource() = default;
    // Brings the output's changes up to `now`.
    virtual void RunUntil(Cycles now) = 0;
    // The changes since the last TakeSteps, in time order, none after the time run to.
    virtual std::span<const AmplitudeStep> Steps() const = 0;
    // Forgets them, and clears Discontinuity().
    virtual void TakeSteps() = 0;
    // True when changes were given up since the last TakeSteps: the listener restarts from
    // Level() at the time run to.
    virtual bool Discontinuity() const = 0;
    // The output at the time run to, and its average while it goes on sounding as it does.
    virtual float Level() const = 0;
    virtual float Mean() const = 0;
};

}  // namespace kestrove
