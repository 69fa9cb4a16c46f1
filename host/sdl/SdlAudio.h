#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "host/HostAudio.h"
#include "host/sdl/SdlAudioStream.h"

namespace kestrove {

// The looping wave of 2048 samples, a period of 16 (8 low, then 8 high), as heard through a
// device running at its own rate: a phase accumulator steps through the period at playback rate
// / device rate wave samples per device sample.
class SquareWave {
public:
    // Fills `out` with the next samples. Each is the wave's average over the stretch of wave it
    // covers, so an edge falling between two device samples lands between them rather than on
    // the nearer one, and the tone does not jitter by a whole device sample.
    void Render(std::span<std::int16_t> out, int deviceRate, int playbackRate, float gain);
    void Restart() { position_ = 0; }

private:
    std::uint64_t position_ = 0;  // within one period, in 2^-32 wave samples
};

// The Electron's one sound channel on an SDL audio device. The emulation thread only stores the
// rate and the gain, as atomics; the device's callback reads them at the start of each buffer,
// so a change is heard within one buffer and the emulation never waits for the device.
class SdlAudio final : public HostAudio {
public:
    // The playback rates the machine's pitch table is made for: the four highest pitches (counter values 0-3, asking for 125000-500000 samples per second)
    // are refused and leave the previous pitch playing. 100000 also keeps the highest tone,
    // 6250 Hz, well below half the device rate.
    static constexpr int kMaxRate = 100000;
    static constexpr int kMinRate = 100;
    static constexpr int kDeviceRate = 44100;     // asked for; the device may offer another
    static constexpr int kBufferSamples = 512;    // about 12 ms at 44100

    SdlAudio() = default;
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // False, and nothing else happens, when there is no audio device or it cannot be opened.
    bool Open() override;
    void Close();
    bool SetRate(int samplesPerSecond) override;
    void SetVolume(int hundredthsOfDecibel) override;

    // What the device's callback does with each buffer: the next samples of the wave at the
    // present rate and gain, at the device's rate.
    void Render(std::span<std::int16_t> out);

    int DeviceRate() const { return deviceRate_; }
    int BufferSamples() const { return bufferSamples_; }
    // Samples handed to the device since Open.
    std::uint64_t SamplesRendered() const { return rendered_.load(std::memory_order_acquire); }

private:
    std::atomic<int> rate_{kStartRate};
    std::atomic<float> gain_{0.0f};
    std::atomic<std::uint64_t> rendered_{0};
    SquareWave wave_;  // the callback's alone while the device plays
    SdlAudioDevice device_;
    int deviceRate_ = kDeviceRate;
    int bufferSamples_ = kBufferSamples;
};

}  // namespace kestrove
