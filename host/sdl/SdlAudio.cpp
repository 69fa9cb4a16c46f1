#include "host/sdl/SdlAudio.h"
#include "host/sdl/SdlAudioStream.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace kestrove {

namespace {

constexpr int kFractionBits = 32;
constexpr std::uint64_t kPeriod = static_cast<std::uint64_t>(HostAudio::kWavePeriod) << kFractionBits;
constexpr std::uint64_t kHalfPeriod = kPeriod / 2;

// The wave's 8-bit samples 0x00 and 0xFF around the midpoint 0x80, as 16-bit samples.
constexpr double kLow = (0x00 - 0x80) * 256.0;
constexpr double kHigh = (0xFF - 0x80) * 256.0;

// Hundredths of a decibel per factor of ten in amplitude.
constexpr double kVolumePerDecade = 2000.0;

// How long the wave has been high from position 0 up to `position`: the second half of every
// period is high.
std::uint64_t HighTime(std::uint64_t position) {
    const std::uint64_t inPeriod = position % kPeriod;
    return position / kPeriod * kHalfPeriod + (inPeriod > kHalfPeriod ? inPeriod - kHalfPeriod : 0);
}

void AudioCallback(void* userdata, Uint8* stream, int length) {
    static_cast<SdlAudio*>(userdata)->Render(
        {reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(length) / sizeof(std::int16_t)});
}

}  // namespace

void SquareWave::Render(std::span<std::int16_t> out, int deviceRate, int playbackRate, float gain) {
    const std::uint64_t step =
        deviceRate > 0 && playbackRate > 0
            ? (static_cast<std::uint64_t>(playbackRate) << kFractionBits) / static_cast<std::uint64_t>(deviceRate)
            : 0;
    for (std::int16_t& sample : out) {
        const std::uint64_t end = position_ + step;
        const double high = step ? static_cast<double>(HighTime(end) - HighTime(position_)) / static_cast<double>(step)
                                 : (position_ >= kHalfPeriod ? 1.0 : 0.0);
        sample = static_cast<std::int16_t>(std::lround((kLow + high * (kHigh - kLow)) * gain));
        position_ = end % kPeriod;
    }
}

SdlAudio::~SdlAudio() { Close(); }

bool SdlAudio::Open() {
    Close();
    // Opened paused: the callback starts only once the state below is set.
    device_ = OpenSdlAudioDevice(kDeviceRate, kBufferSamples, AudioCallback, this);
    if (device_.id == 0) return false;
    deviceRate_ = device_.sampleRate;
    bufferSamples_ = device_.blockSamples;
    rate_.store(kStartRate);
    gain_.store(0.0f);
    rendered_.store(0);
    wave_.Restart();
    SDL_PauseAudioDevice(device_.id, 0);
    return true;
}

void SdlAudio::Close() { CloseSdlAudioDevice(device_); }

bool SdlAudio::SetRate(int samplesPerSecond) {
    if (samplesPerSecond < kMinRate || samplesPerSecond > kMaxRate) return false;
    rate_.store(samplesPerSecond, std::memory_order_relaxed);
    return true;
}

void SdlAudio::SetVolume(int hundredthsOfDecibel) {
    const int volume = std::clamp(hundredthsOfDecibel, kSilence, 0);
    const float gain = volume == kSilence ? 0.0f : static_cast<float>(std::pow(10.0, volume / kVolumePerDecade));
    gain_.store(gain, std::memory_order_relaxed);
}

void SdlAudio::Render(std::span<std::int16_t> out) {
    wave_.Render(out, deviceRate_, rate_.load(std::memory_order_relaxed), gain_.load(std::memory_order_relaxed));
    rendered_.fetch_add(out.size(), std::memory_order_release);
}

}  // namespace kestrove
