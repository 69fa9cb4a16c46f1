#pragma once

namespace kestrove {

// One looping 2048-sample, 8-bit square wave (period 16 samples) whose playback rate and
// volume can be changed while it plays.
class HostAudio {
public:
    static constexpr int kWavePeriod = 16;
    static constexpr int kStartRate = 11025;
    static constexpr int kSilence = -10000;  // hundredths of a decibel

    virtual ~HostAudio() = default;

    // Starts the wave playing at kStartRate and at kSilence; false when there is no device.
    virtual bool Open() = 0;
    // Samples per second; false (and the old rate kept) when the device refuses the rate.
    virtual bool SetRate(int samplesPerSecond) = 0;
    // Hundredths of a decibel: 0 is full volume, kSilence is silence.
    virtual void SetVolume(int hundredthsOfDecibel) = 0;
};

}  // namespace kestrove
