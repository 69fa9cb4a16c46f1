#pragma once

namespace kestrove {

// Keeps the samples waiting for a host audio device near a target by running the output a
// little faster or slower than the nominal rate (never more than kMaxAdjust either way): the
// device runs on its own crystal, the emulation on the host's clock, and neither dropping nor
// repeating samples would go unheard. A proportional term pulls the queue back to its target, an
// integral one learns the steady difference between the two clocks; the queue is smoothed first,
// since it rises by a frame's samples at once and falls by the device's blocks.
class RateControl {
public:
    static constexpr double kMaxAdjust = 0.005;

    // `target`: the samples the queue should hold just after a frame's samples have joined it;
    // `sampleRate`: the device's samples per second.
    RateControl(double target, int sampleRate);

    // Forgets the queue's history (after a silence); the clocks' difference learnt is kept.
    void Restart();
    // The queue as it is after a frame of `seconds` (emulated time) was queued; gives the factor
    // for the samples of the next frame, within 1 +- kMaxAdjust.
    double Update(double queued, double seconds);

    double Factor() const { return factor_; }
    double Target() const { return target_; }
    double Smoothed() const { return smoothed_; }

private:
    double target_;
    double proportional_;  // factor per relative error
    double integral_;      // factor per relative error-second
    double smoothed_;
    double learnt_ = 0.0;  // the integral term
    double factor_ = 1.0;
    bool fresh_ = true;
};

}  // namespace kestrove
