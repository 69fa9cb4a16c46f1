#pragma once

#include <cstdint>
#include <span>

#include "host/AudioQueue.h"
#include "host/HostAudioStream.h"

namespace kestrove {

// libasound reports a machine without a sound card on stderr by itself. Such a machine runs
// silent and says nothing, so once SDL has loaded libasound its error reports are dropped.
void SilenceAlsaErrors();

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
    bool IsOpen() const override { return device_ != 0; }
    int SampleRate() const override { return sampleRate_; }
    int BlockSamples() const override { return blockSamples_; }
    std::size_t Push(std::span<const std::int16_t> samples) override { return queue_.Push(samples); }
    std::size_t Queued() const override { return queue_.Queued(); }
    std::uint64_t Underruns() const override { return queue_.Underruns(); }

    // What the device's callback does with each block it asks for.
    void Fill(std::span<std::int16_t> out) { queue_.Pull(out); }

private:
    AudioQueue queue_{kQueueSamples};
    std::uint32_t device_ = 0;
    bool audioStarted_ = false;
    int sampleRate_ = kPreferredRate;
    int blockSamples_ = kBlockSamples;
};

}  // namespace kestrove
