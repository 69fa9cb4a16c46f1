/*
 * Each frame, EndFrame collects the tone's level changes and those of any second source, hands
 * them to the recorder, and, while audible, Play renders them through the band-limited synthesiser
 * into the host device's queue. The synthesiser's rate factor comes from RateControl, which is
 * updated after every push. Between frames, the stream keeps the last frame's end time, levels and
 * means, so the next frame either resumes from them or restarts when continuity is lost.
 */
#include "sound/SoundStream.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace kestrove {

namespace {

// The queue's target beyond a frame and two device blocks: room for the host's frames coming
// this much late.
constexpr double kMarginSeconds = 0.010;
constexpr double kFrameSeconds = 0.020;
// The pin's average while the tone sounds.
constexpr double kToneMean = 0.5;

}  // namespace

SoundStream::SoundStream(ToneGenerator& tone, HostAudioStream& device) : tone_(tone), device_(device) {}

bool SoundStream::Open() {
    if (!device_.Open()) return false;
    const int rate = device_.SampleRate();
    synth_.emplace(rate);
    // Example: at 48000 Hz with blocks of 512, the target is 0.03 x 48000 + 2 x 512 = 2464
    // samples.
    const double target = (kFrameSeconds + kMarginSeconds) * rate + 2.0 * device_.BlockSamples();
    control_.emplace(target, rate);
    playing_ = false;
    return true;
}

void SoundStream::SetVolume(float fraction) { volume_ = std::clamp(fraction, 0.0f, 1.0f); }

void SoundStream::Hold(SoundHold reason, bool held) {
    const auto bit = static_cast<std::uint8_t>(reason);
    holds_ = static_cast<std::uint8_t>(held ? holds_ | bit : holds_ & ~bit);
}

void SoundStream::MixSource(SoundSource* source) {
    // A new source marks the next frame as broken, so the synthesiser restarts rather than jumping
    // to the new source's level.
    if (source == extra_) return;
    extra_ = source;
    extraChanged_ = true;
}

void SoundStream::EndFrame(Cycles now) {
    tone_.RunUntil(now);
    const std::span<const LevelStep> steps = tone_.Steps();
    std::span<const AmplitudeStep> extra;
    bool extraBroken = extraChanged_;
    if (extra_) {
        extra_->RunUntil(now);
        extra = extra_->Steps();
        extraBroken = extraBroken || extra_->Discontinuity();
    }
    // The stream restarts when either source dropped changes, when the source was swapped, when
    // time ran backwards, or when the gap since the last frame exceeds kMaxFrameCycles.
    const bool restart = tone_.Discontinuity() || extraBroken || now < lastEnd_ || now - lastEnd_ > kMaxFrameCycles;

    // The average before the sound starts over: the tone centred if it sounds, and the second
    // source's.
    const double meanNow = (tone_.Sounding() ? kToneMean : tone_.Level()) + (extra_ ? extra_->Mean() : 0.0);
    const double meanBefore = (sounding_ ? kToneMean : level_) + extraMean_;

    // The recorder gets every frame, even while the device is held or silent.
    recorder_.Record(steps, lastEnd_, level_, now, restart, restart ? meanNow : meanBefore, extra, extraLevel_);
    if (Audible()) {
        Play(steps, extra, now, restart, restart ? meanNow : meanBefore);
    } else {
        playing_ = false;
    }
    tone_.TakeSteps();
    lastEnd_ = now;
    level_ = tone_.Level();
    sounding_ = tone_.Sounding();
    extraChanged_ = false;
    if (extra_) extra_->TakeSteps();
    extraLevel_ = extra_ ? extra_->Level() : 0.0f;
    extraMean_ = extra_ ? extra_->Mean() : 0.0f;
}

void SoundStream::Play(std::span<const LevelStep> steps, std::span<const AmplitudeStep> extra, Cycles now, bool restart,
                       double mean) {
    const bool ranDry = device_.Underruns() != underruns_;
    underruns_ = device_.Underruns();
    if (!playing_ || restart) {
        // A tone that sounds starts centred, as if it had been heard all along.
        if (restart) {
            // On a restart, the current levels already include this frame's changes, so those
            // changes are not drawn again.
            synth_->Restart(now, tone_.Level(), mean, extra_ ? extra_->Level() : 0.0f);
            steps = {};
            extra = {};
        } else {
            // Resuming after a silence starts at the last frame's end with its level, so this
            // frame's changes are still drawn.
            synth_->Restart(lastEnd_, level_, mean, extraLevel_);
        }
        control_->Restart();
    }
    // An underrun is counted only when the stream was playing without interruption.
    if (ranDry && playing_ && !restart) ++figures_.underruns;
    const bool fresh = !playing_ || restart || ranDry;
    playing_ = true;

    rendered_.clear();
    const double factor = control_->Factor();
    figures_.lowestFactor = std::min(figures_.lowestFactor, factor);
    figures_.highestFactor = std::max(figures_.highestFactor, factor);
    figures_.cyclesPlayed += std::max<Cycles>(0, now - synth_->RenderedTo());
    synth_->Adjust(factor);
    synth_->Render(steps, extra, now, rendered_);
    figures_.frameSamples += rendered_.size();
    if (fresh) {
        // The device played out what it had: what follows starts from silence, with the queue
        // filled to its target.
        gain_ = 0.0f;
        // Zeros top the queue up to its target. For example, with a target of 2464, 960 rendered
        // samples and 300 queued, 1204 zeros are pushed first.
        const double wanted = control_->Target() - static_cast<double>(rendered_.size() + device_.Queued());
        samples_.assign(static_cast<std::size_t>(std::max(0.0, wanted)), 0);
        device_.Push(samples_);
        figures_.fillSamples += samples_.size();
    }

    // The gain moves to the volume over kFadeSeconds.
    const float wantedGain = volume_;
    const float step = static_cast<float>(1.0 / (kFadeSeconds * device_.SampleRate()));
    samples_.resize(rendered_.size());
    std::size_t i = 0;
    // The gain moves by 1 / (kFadeSeconds x rate) per sample until it reaches the volume, so a
    // full swing takes kFadeSeconds.
    for (; i < rendered_.size() && gain_ != wantedGain; ++i) {
        gain_ = gain_ < wantedGain ? std::min(wantedGain, gain_ + step) : std::max(wantedGain, gain_ - step);
        samples_[i] = ToSample(rendered_[i], gain_);
    }
    // The rest at a steady gain, in a loop the compiler can vectorise.
    const float gain = gain_;
    for (; i < rendered_.size(); ++i) samples_[i] = ToSample(rendered_[i], gain);
    device_.Push(samples_);
    // The factor is fed this frame's emulated seconds and takes effect on the next frame's Render.
    control_->Update(static_cast<double>(device_.Queued()), static_cast<double>(now - lastEnd_) / kCyclesPerSecond);
}

std::string SoundStream::Report() const {
    if (!IsOpen()) return "no sound device";
    const SoundFigures& f = figures_;
    const double rate = device_.SampleRate();
    const double seconds = static_cast<double>(f.cyclesPlayed) / kCyclesPerSecond;
    // The factor averaged over everything played; it is 1.0 when nothing has been played yet.
    const double mean = seconds > 0.0 ? static_cast<double>(f.frameSamples) / (seconds * rate) : 1.0;
    char text[512];
    std::snprintf(text, sizeof text,
                  "%d Hz device, blocks of %d; %.3f emulated s played as %" PRIu64
                  " samples (rate factor %.5f on average, %.5f to %.5f); %" PRIu64
                  " underruns while playing; %" PRIu64 " samples of silence ahead; %zu samples queued at the end"
                  " (%.1f ms behind the picture, target %.1f ms)",
                  device_.SampleRate(), device_.BlockSamples(), seconds, f.frameSamples, mean, f.lowestFactor,
                  f.highestFactor, f.underruns, f.fillSamples, device_.Queued(),
                  1000.0 * static_cast<double>(device_.Queued()) / rate, 1000.0 * TargetQueued() / rate);
    return text;
}

}  // namespace kestrove
