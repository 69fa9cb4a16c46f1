#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/ExpansionPort.h"
#include "sound/SoundSource.h"
#include "sound/ToneGenerator.h"

namespace kestrove {

// Turns the SOUND pin's changes, stamped in cycles, into samples at a host rate. Each change is
// drawn as a band-limited step (a windowed sinc, integrated), placed at its exact fractional
// sample position, so a tone far above the host's Nyquist frequency leaves no alias in the audible
// band and an edge between two samples lands between them. A slow high-pass (about 16 Hz)
// takes away the wave's mean level, so a pin held at either level is silence.
//
// A second source (a sound chip on an expansion device) can be drawn into the same samples: its
// changes give its new output, any level, and are drawn the same way.
//
// The samples per cycle can be changed slightly between calls (Adjust), which is how the
// output is kept in step with a host device running on its own clock.
class BandLimitedSteps {
public:
    static constexpr int kTaps = 32;    // samples each step reaches over
    static constexpr int kPhases = 64;  // sub-sample positions tabulated; the rest interpolated
    // Output lags the pin by this many samples: each step is centred kTaps / 2 after it.
    static constexpr int kDelay = kTaps / 2;

    explicit BandLimitedSteps(int sampleRate);

    int SampleRate() const { return sampleRate_; }
    // The samples per cycle as a factor of the nominal rate (1.0: exactly SampleRate() samples
    // per emulated second).
    void Adjust(double factor) { factor_ = factor; }
    double Factor() const { return factor_; }

    // Starts again at `at` with the pin at `level` and the second source at `extraLevel`, the
    // output at their sum less `mean`: their average over the time before, as the high-pass
    // would have settled on it (0.5 for a tone that had been sounding, the level itself for a pin
    // at rest).
    void Restart(Cycles at, std::uint8_t level, double mean, float extraLevel = 0.0f);
    // Appends to `out` the samples up to `until` (as level units: a change of the pin from low to
    // high is a step of 1.0), drawing `steps`, which must lie after the time rendered to and not
    // after `until`; any others are drawn at the nearest allowed time.
    void Render(std::span<const LevelStep> steps, Cycles until, std::vector<float>& out) { Render(steps, {}, until, out); }
    // The same with the second source's changes, under the same rule, mixed in.
    void Render(std::span<const LevelStep> steps, std::span<const AmplitudeStep> extra, Cycles until,
                std::vector<float>& out);

    Cycles RenderedTo() const { return origin_; }
    std::uint8_t Level() const { return level_; }
    float ExtraLevel() const { return extraLevel_; }

private:
    using Kernel = std::array<float, kTaps>;

    void AddStep(double position, float delta);

    int sampleRate_;
    double samplesPerCycle_;
    double factor_ = 1.0;
    double leak_;
    // The table of steps' derivatives: row p is the impulse for a step p / kPhases of a sample
    // after a sample, drawn from the next sample on; kPhases + 1 rows so that any position
    // interpolates between two.
    std::vector<Kernel> kernels_;

    Cycles origin_ = 0;
    double offset_ = 0.0;  // position of origin_, relative to the next sample, in (-1, 0]
    std::uint8_t level_ = 0;
    float extraLevel_ = 0.0f;
    double integral_ = 0.0;
    std::vector<float> pending_;  // derivatives of the samples from the next one on
};

}  // namespace kestrove
