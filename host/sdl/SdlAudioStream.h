#pragma once

#include <cstdint>
#include <span>

#include "host/AudioQueue.h"
#include "host/HostAudioStream.h"

namespace kestrove {

// SDL's audio device as the emulator opens it: 16-bit samples, one channel.
struct SdlAudioDevice {
    std::uint32_t id = 0;  // 0: none
    int sampleRate = 0;
    int blockSamples = 0;
};

// Starts SDL's audio and opens the default device, asking for `sampleRate` and `blockSamples`
// but taking what it offers, paused (the callback starts with SDL_PauseAudioDevice). A machine
// without a sound card says so on stderr through libasound by itself; it runs silent and the
// user is told nothing, so those reports are dropped. Without a device, SDL's audio is stopped
// again and the id is 0.
SdlAudioDevice OpenSdlAudioDevice(int sampleRate, int blockSamples, void (*callback)(void*, std::uint8_t*, int), void* userdata);
// Closes a device OpenSdlAudioDevice opened, and stops SDL's audio.
void CloseSdlAudioDevice(SdlAudioDevice& device);

// An SDL audio device fed from a lock-free queue: the emulation thread pushes samples, the
// device's callback takes them on SDL's audio thread, and fades to silence when it finds none.
class SdlAudioStream final : public HostAudioStream {
public:
    static constexpr int kBlockSamples = 512;  // asked for; about 12 ms at 44.1 kHz

    SdlAudioStream() = default;
    ~SdlAudioStream() override;
    SdlAudioStream(const SdlAudioStream&) = delete;
    SdlAudioStream& operator=(const SdlAudioStream&) = delete;

    // False, and nothing else happens, when there is no audio device or it cannot be opened.
    bool Open() override;
    void Close();
    bool IsOpen() const override { return device_.id != 0; }
    int SampleRate() const override { return device_.sampleRate; }
    int BlockSamples() const override { return device_.blockSamples; }
    std::size_t Push(std::span<const std::int16_t> samples) override { return queue_.Push(samples); }
    std::size_t Queued() const override { return queue_.Queued(); }
    std::uint64_t Underruns() const override { return queue_.Underruns(); }

    // What the device's callback does with each block it asks for.
    void Fill(std::span<std::int16_t> out) { queue_.Pull(out); }

private:
    AudioQueue queue_{kQueueSamples};
    SdlAudioDevice device_;
};

}  // namespace kestrove
