#include "sound/BandLimitedSteps.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrove {

namespace {

// The band edge, as a fraction of the sample rate: 20 kHz at 44.1 kHz. With the Kaiser window
// below, what a tone's harmonics beyond the Nyquist frequency leave in the audible band is about
// 95 dB down, the size of the 16-bit samples' last bit.
constexpr double kCutoff = 0.4535;
constexpr double kKaiserBeta = 10.0;
// The window is a sample narrower than the taps either side, so that no position of the step
// cuts off any of it.
constexpr double kWindowHalfWidth = BandLimitedSteps::kDelay - 1.0;
// The high-pass that takes away the mean level.
constexpr double kHighPassHz = 16.0;

// The modified Bessel function I0, by its power series.
double BesselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50 && term > sum * 1e-17; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

}  // namespace

BandLimitedSteps::BandLimitedSteps(int sampleRate)
    : sampleRate_(sampleRate),
      samplesPerCycle_(static_cast<double>(sampleRate) / static_cast<double>(kCyclesPerSecond)),
      leak_(1.0 - 2.0 * std::numbers::pi * kHighPassHz / sampleRate),
      kernels_(kPhases + 1),
      pending_(kTaps, 0.0f) {
    const double norm = BesselI0(kKaiserBeta);
    for (int p = 0; p <= kPhases; ++p) {
        const double frac = static_cast<double>(p) / kPhases;
        std::array<double, kTaps> taps{};
        double sum = 0.0;
        for (int t = 0; t < kTaps; ++t) {
            // Distance from the impulse's centre. Summed up, sample n holds the impulse up to and
            // including n: centred half a sample after kDelay, it makes a step that passes half
            // its height exactly kDelay samples after the step's position.
            const double d = t + 0.5 - frac - kDelay;
            const double x = 2.0 * kCutoff * d;
            const double sinc = d == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            const double r = d / kWindowHalfWidth;
            const double window = std::abs(r) >= 1.0 ? 0.0 : BesselI0(kKaiserBeta * std::sqrt(1.0 - r * r)) / norm;
            taps[static_cast<std::size_t>(t)] = sinc * window;
            sum += taps[static_cast<std::size_t>(t)];
        }
        // Each row sums to exactly one, so a step rises by exactly its size whatever its position.
        for (int t = 0; t < kTaps; ++t)
            kernels_[static_cast<std::size_t>(p)][static_cast<std::size_t>(t)] = static_cast<float>(taps[static_cast<std::size_t>(t)] / sum);
    }
}

void BandLimitedSteps::Restart(Cycles at, std::uint8_t level, double mean, float extraLevel) {
    origin_ = at;
    offset_ = 0.0;
    level_ = level;
    extraLevel_ = extraLevel;
    integral_ = level + static_cast<double>(extraLevel) - mean;
    std::fill(pending_.begin(), pending_.end(), 0.0f);
}

void BandLimitedSteps::AddStep(double position, float delta) {
    // position >= -1: the taps start at the sample after it.
    const double whole = std::floor(position);
    const double phase = (position - whole) * kPhases;
    const int row = std::min(static_cast<int>(phase), kPhases - 1);
    const float mix = static_cast<float>(phase - row);
    const Kernel& a = kernels_[static_cast<std::size_t>(row)];
    const Kernel& b = kernels_[static_cast<std::size_t>(row) + 1];
    float* at = pending_.data() + static_cast<std::ptrdiff_t>(whole) + 1;
    for (int t = 0; t < kTaps; ++t) at[t] += delta * (a[static_cast<std::size_t>(t)] + mix * (b[static_cast<std::size_t>(t)] - a[static_cast<std::size_t>(t)]));
}

void BandLimitedSteps::Render(std::span<const LevelStep> steps, std::span<const AmplitudeStep> extra, Cycles until,
                              std::vector<float>& out) {
    until = std::max(until, origin_);
    const double perCycle = samplesPerCycle_ * factor_;
    const auto position = [&](Cycles at) { return offset_ + static_cast<double>(at - origin_) * perCycle; };
    const double end = position(until);
    const std::size_t count = static_cast<std::size_t>(std::floor(end) + 1.0);
    pending_.resize(count + kTaps, 0.0f);

    for (const LevelStep& step : steps) {
        const std::uint8_t level = step.level ? 1 : 0;
        if (level == level_) continue;
        const Cycles at = std::clamp(step.at, origin_, until);
        AddStep(position(at), static_cast<float>(level) - static_cast<float>(level_));
        level_ = level;
    }
    for (const AmplitudeStep& step : extra) {
        if (step.level == extraLevel_) continue;
        const Cycles at = std::clamp(step.at, origin_, until);
        AddStep(position(at), step.level - extraLevel_);
        extraLevel_ = step.level;
    }

    const std::size_t first = out.size();
    out.resize(first + count);
    double integral = integral_;
    for (std::size_t i = 0; i < count; ++i) {
        integral = integral * leak_ + pending_[i];
        out[first + i] = static_cast<float>(integral);
    }
    integral_ = integral;

    std::copy(pending_.begin() + static_cast<std::ptrdiff_t>(count), pending_.end(), pending_.begin());
    pending_.resize(kTaps);
    offset_ = end - static_cast<double>(count);
    origin_ = until;
}

}  // namespace kestrove
