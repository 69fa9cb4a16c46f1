#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ExpansionPort.h"
#include "host/HostAudioStream.h"
#include "sound/BandLimitedSteps.h"
#include "sound/RateControl.h"
#include "sound/SoundHold.h"
#include "sound/SoundSource.h"
#include "sound/ToneGenerator.h"
#include "sound/WavRecorder.h"

namespace kestrove {

// What the sound did for the device since the program started, for a report at the end of a
// run (--sound-report): counted as it goes, nothing measured.
struct SoundFigures {
    std::uint64_t underruns = 0;      // the device ran dry between two frames that joined on
    double lowestFactor = 1.0;        // the rate control's range
    double highestFactor = 1.0;
    std::uint64_t frameSamples = 0;   // the frames' samples given to the device
    std::uint64_t fillSamples = 0;    // the silence put ahead of them when the sound started
    Cycles cyclesPlayed = 0;          // the emulated time the frames' samples stand for
};

// The Electron's sound on its way out: once a frame it takes the SOUND pin's changes from the
// ULA's tone generator and draws them, band-limited, at the device's rate into the device's
// queue, and at 44.1 kHz into a recording when one runs.
//
// The device's samples follow emulated time: a frame of N cycles gives N / 2 MHz seconds of
// sound, nudged by at most half a percent (RateControl) to keep the device's queue at its target
// however the device's clock and the host's differ. Nothing is dropped or repeated. While the
// machine runs unpaced (SetSilentRun) or a hold is on, nothing is queued and the device fades to
// silence; the sound comes back with a fresh queue and a short fade in, so no stale sound is
// heard and nothing clicks.
//
// A sound chip on an expansion device (MixSource) is mixed in: its changes are drawn into the
// same samples as the pin's, each at its own cycle, for the device and the recording alike.
class SoundStream {
public:
    // How long a change of volume (or the start of sound) takes to fade in.
    static constexpr double kFadeSeconds = 0.005;
    // Frames further apart than this (or going back in time) do not join on: the sound starts
    // afresh.
    static constexpr Cycles kMaxFrameCycles = kCyclesPerSecond;

    SoundStream(ToneGenerator& tone, HostAudioStream& device);

    // Opens the device; false without one (the machine then runs silent, and recordings work
    // all the same).
    [[nodiscard]] bool Open();
    bool IsOpen() const { return device_.IsOpen(); }

    // Loudness as a fraction of full amplitude (1.0 full, 0.5 half, 0.0 silent).
    void SetVolume(float fraction);
    float Volume() const { return volume_; }
    // While any hold is on the device is silent; once the last is released it sounds again.
    void Hold(SoundHold reason, bool held);
    bool Held() const { return holds_ != 0; }
    bool HeldFor(SoundHold reason) const { return holds_ & static_cast<std::uint8_t>(reason); }
    // On while the machine runs faster than real time (warp, tape fast loading): nothing reaches
    // the device.
    void SetSilentRun(bool silent) { silentRun_ = silent; }
    bool SilentRun() const { return silentRun_; }

    // The end of a frame at `now`: everything the pin did up to `now` goes to the device and
    // the recording.
    void EndFrame(Cycles now);
    // A second source mixed with the pin from the next frame on (not owned; null for none, and
    // it must be taken out before it goes). The sound starts afresh at the change.
    void MixSource(SoundSource* source);
    SoundSource* MixedSource() const { return extra_; }

    WavRecorder& Recorder() { return recorder_; }
    const WavRecorder& Recorder() const { return recorder_; }
    // The device's samples per nominal sample, as the rate control last set it.
    double RateFactor() const { return control_ ? control_->Factor() : 1.0; }
    // The samples the device's queue is kept at, just after a frame's samples join it.
    double TargetQueued() const { return control_ ? control_->Target() : 0.0; }
    const SoundFigures& Figures() const { return figures_; }
    // The figures as one line of text, with the device's rate and queue.
    std::string Report() const;

private:
    bool Audible() const { return device_.IsOpen() && !silentRun_ && holds_ == 0; }
    // `mean`: the pin's average before the sound starts over (BandLimitedSteps::Restart).
    void Play(std::span<const LevelStep> steps, std::span<const AmplitudeStep> extra, Cycles now, bool restart,
              double mean);

    ToneGenerator& tone_;
    HostAudioStream& device_;
    std::optional<BandLimitedSteps> synth_;
    std::optional<RateControl> control_;
    WavRecorder recorder_;

    float volume_ = 1.0f;
    float gain_ = 0.0f;  // the gain the last sample queued had
    std::uint8_t holds_ = 0;
    bool silentRun_ = false;
    bool playing_ = false;  // the last frame's samples were queued
    std::uint64_t underruns_ = 0;
    SoundFigures figures_;
    Cycles lastEnd_ = 0;
    std::uint8_t level_ = 0;  // the pin at lastEnd_
    bool sounding_ = false;   // the tone sounded at lastEnd_
    SoundSource* extra_ = nullptr;
    bool extraChanged_ = false;  // the source came or went since the last frame
    float extraLevel_ = 0.0f;  // its output at lastEnd_
    float extraMean_ = 0.0f;   // and its average then
    std::vector<float> rendered_;
    std::vector<std::int16_t> samples_;
};

}  // namespace kestrove
