// The host's cost of the Electron's sound: the tone generator's changes drawn at the device's
// rate and queued for it, frame by frame, for a plain tone and for busy 1-bit music (pulse-width
// output switched through the comms mode tens of thousands of times a second). No machine runs:
// the figure is the sound alone, emulated seconds per host second.
#include <cmath>
#include <cstdio>

#include "bench/Bench.h"
#include "bench/BenchSupport.h"
#include "host/headless/Headless.h"
#include "sound/SoundStream.h"
#include "sound/ToneGenerator.h"

namespace kestrove::bench {

namespace {

constexpr int kFrames = 30000;  // ten emulated minutes
constexpr Cycles kFrame = 40000;
// The 1-bit player's sample slot: a pulse each 128 cycles (15.6 kHz).
constexpr Cycles kSlot = 128;

struct SoundRig {
    ToneGenerator tone;
    HeadlessAudioStream device;
    SoundStream sound{tone, device};

    SoundRig() {
        device.keepSamples = false;
        (void)sound.Open();
    }
    // The end of a frame, and the device playing what is beyond its target.
    void EndFrame(Cycles now) {
        sound.EndFrame(now);
        while (static_cast<double>(device.Queued()) > sound.TargetQueued()) device.PlayBlock();
    }
};

Result Measure(const char* what, bool music) {
    SoundRig rig;
    rig.tone.WriteCommsMode(ToneGenerator::kCommsSound, 0);
    rig.tone.WriteCounter(music ? 0 : 31, 0);
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < kFrames; ++frame) {
        const Cycles end = static_cast<Cycles>(frame + 1) * kFrame;
        if (music) {
            // Two square-wave voices (440 and 659 Hz) mixed as pulse widths.
            for (Cycles at = end - kFrame; at < end; at += kSlot) {
                const double t = static_cast<double>(at) / kCyclesPerSecond;
                const int voices = (std::fmod(t * 440.0, 1.0) < 0.5) + (std::fmod(t * 659.0, 1.0) < 0.5);
                const Cycles width = 16 + static_cast<Cycles>(voices) * 48;
                rig.tone.WriteCommsMode(ToneGenerator::kCommsSound, at);
                rig.tone.WriteCommsMode(ToneGenerator::kCommsCassetteInput, at + width);
            }
        }
        rig.EndFrame(end);
    }
    const double host = SecondsSince(start);
    const double emulated = FramesToSeconds(kFrames);
    char note[96];
    std::snprintf(note, sizeof note, "%.2f ms of host time per emulated second (%s)", host * 1000.0 / emulated, what);
    return {emulated, host, note};
}

}  // namespace

Result SoundPlainTone() { return Measure("977 Hz", false); }
Result SoundOneBitMusic() { return Measure("31250 pulses a second", true); }

}  // namespace kestrove::bench
