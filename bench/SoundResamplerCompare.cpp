// The choice of how the SOUND pin's changes become samples at the host's rate, measured: our
// band-limited steps against libsoxr resampling the pin as a 2 MHz signal. For each: the worst
// alias of a 6250 Hz tone (&FE06 = 4) in the audible band, and the host time per emulated second
// for that tone and for busy pulse-width music.
#include <soxr.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "sound/BandLimitedSteps.h"
#include "sound/ToneGenerator.h"
#include "tests/host/AudioMeasure.h"

namespace kestrove::bench {
namespace {

constexpr int kRate = 44100;
constexpr Cycles kFrame = 40000;
constexpr int kTimedFrames = 3000;  // a minute
constexpr std::size_t kSpectrumSize = 32768;

// Something that takes a frame of the pin's changes and appends samples at kRate.
using Renderer = std::function<void(std::span<const LevelStep> steps, Cycles until, std::vector<float>& out)>;

// Feeds `render` `frames` frames of the tone (or of pulse-width music) and gives the samples.
std::vector<float> Run(const Renderer& render, int frames, bool music) {
    ToneGenerator tone;
    tone.WriteCommsMode(ToneGenerator::kCommsSound, 0);
    tone.WriteCounter(music ? 0 : 4, 0);
    std::vector<float> out;
    for (int frame = 0; frame < frames; ++frame) {
        const Cycles end = static_cast<Cycles>(frame + 1) * kFrame;
        if (music) {
            for (Cycles at = end - kFrame; at < end; at += 128) {
                const double t = static_cast<double>(at) / kCyclesPerSecond;
                const int voices = (std::fmod(t * 440.0, 1.0) < 0.5) + (std::fmod(t * 659.0, 1.0) < 0.5);
                tone.WriteCommsMode(ToneGenerator::kCommsSound, at);
                tone.WriteCommsMode(ToneGenerator::kCommsCassetteInput, at + 16 + static_cast<Cycles>(voices) * 48);
            }
        }
        tone.RunUntil(end);
        render(tone.Steps(), end, out);
        tone.TakeSteps();
    }
    return out;
}

// The pin as a 2 MHz signal, resampled by libsoxr at the quality given.
class SoxrRenderer {
public:
    explicit SoxrRenderer(unsigned long recipe) {
        const soxr_quality_spec_t quality = soxr_quality_spec(recipe, 0);
        soxr_error_t error = nullptr;
        soxr_ = soxr_create(static_cast<double>(kCyclesPerSecond), kRate, 1, &error, nullptr, &quality, nullptr);
        if (error) std::fprintf(stderr, "soxr: %s\n", error);
    }
    ~SoxrRenderer() { soxr_delete(soxr_); }
    void operator()(std::span<const LevelStep> steps, Cycles until, std::vector<float>& out) {
        pin_.assign(until - at_, 0.0f);
        std::size_t next = 0;
        for (Cycles c = at_; c < until; ++c) {
            while (next < steps.size() && steps[next].at <= c) level_ = steps[next++].level;
            pin_[c - at_] = level_;
        }
        // A change at `until` itself is the next frame's first sample.
        if (next < steps.size()) level_ = steps.back().level;
        at_ = until;
        const std::size_t room = pin_.size() * kRate / kCyclesPerSecond + 64;
        const std::size_t first = out.size();
        out.resize(first + room);
        // (A null count of input used would mean the end of the input: soxr would flush.)
        std::size_t used = 0, done = 0;
        soxr_process(soxr_, pin_.data(), pin_.size(), &used, out.data() + first, room, &done);
        out.resize(first + done);
    }

private:
    soxr_t soxr_ = nullptr;
    std::vector<float> pin_;
    Cycles at_ = 0;
    float level_ = 0;
};

void Report(const char* name, const std::function<Renderer()>& make) {
    const std::vector<float> tone = Run(make(), 100, false);
    std::vector<float> steady(tone.begin() + 8192, tone.begin() + 8192 + kSpectrumSize);
    // The mean level is not the question here.
    double mean = 0;
    for (const float s : steady) mean += s;
    mean /= static_cast<double>(steady.size());
    for (float& s : steady) s -= static_cast<float>(mean);
    double where = 0;
    const double alias = test::WorstAliasDb(steady, kRate, 31250.0 / 5, 20000.0, &where);

    double ms[2] = {};
    for (const bool music : {false, true}) {
        const Renderer render = make();
        const auto start = std::chrono::steady_clock::now();
        (void)Run(render, kTimedFrames, music);
        ms[music] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1000.0 / (kTimedFrames / 50.0);
    }
    std::printf("%-34s %7.1f dB at %5.0f Hz %11.2f ms %14.2f ms\n", name, alias, where, ms[0], ms[1]);
}

}  // namespace
}  // namespace kestrove::bench

int main() {
    using namespace kestrove;
    using namespace kestrove::bench;
    std::printf("%-34s %24s %14s %18s\n", "renderer", "worst alias", "tone, per s", "1-bit music, per s");
    Report("band-limited steps (ours)", [] {
        auto synth = std::make_shared<BandLimitedSteps>(kRate);
        return Renderer([synth](std::span<const LevelStep> s, Cycles u, std::vector<float>& o) { synth->Render(s, u, o); });
    });
    for (const auto& [name, recipe] : {std::pair{"libsoxr 2 MHz -> 44.1 kHz, LQ", SOXR_LQ}, std::pair{"libsoxr 2 MHz -> 44.1 kHz, HQ", SOXR_HQ},
                                       std::pair{"libsoxr 2 MHz -> 44.1 kHz, VHQ", SOXR_VHQ}}) {
        const unsigned long r = recipe;
        Report(name, [r] {
            auto soxr = std::make_shared<SoxrRenderer>(r);
            return Renderer([soxr](std::span<const LevelStep> s, Cycles u, std::vector<float>& o) { (*soxr)(s, u, o); });
        });
    }
    return 0;
}
