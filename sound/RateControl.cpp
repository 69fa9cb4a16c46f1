#include "sound/RateControl.h"

#include <algorithm>

namespace kestrove {

namespace {

// A quarter of the target away asks for the largest change.
constexpr double kFullAdjustError = 0.25;
// The queue is averaged over about this long.
constexpr double kSmoothingSeconds = 0.5;

}  // namespace

RateControl::RateControl(double target, int sampleRate)
    : target_(target), proportional_(kMaxAdjust / kFullAdjustError), smoothed_(target) {
    // The queue moves by (factor - 1) * rate samples a second: the loop's own rate is rate /
    // target per unit of factor. The integral gain makes the loop critically damped.
    const double loop = static_cast<double>(sampleRate) / target;
    integral_ = loop * proportional_ * proportional_ / 4.0;
}

void RateControl::Restart() {
    smoothed_ = target_;
    fresh_ = true;
}

double RateControl::Update(double queued, double seconds) {
    if (fresh_) {
        smoothed_ = queued;
        fresh_ = false;
    }
    smoothed_ += (queued - smoothed_) * (seconds / (kSmoothingSeconds + seconds));
    const double error = (target_ - smoothed_) / target_;
    learnt_ = std::clamp(learnt_ + integral_ * error * seconds, -kMaxAdjust, kMaxAdjust);
    factor_ = 1.0 + std::clamp(proportional_ * error + learnt_, -kMaxAdjust, kMaxAdjust);
    return factor_;
}

}  // namespace kestrove
