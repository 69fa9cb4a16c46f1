#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kestrove {

// A sound device fed with samples: 16-bit signed, one channel, at the device's rate. The
// emulation thread queues them; the device takes them at its own pace on its own thread. Nothing
// here ever waits for the device.
class HostAudioStream {
public:
    static constexpr int kPreferredRate = 44100;
    // Samples a device's queue holds at most: about a third of a second.
    static constexpr std::size_t kQueueSamples = 1 << 14;

    virtual ~HostAudioStream() = default;

    // Starts the device, playing silence until samples come; false when there is none.
    virtual bool Open() = 0;
    virtual bool IsOpen() const = 0;
    // The device's samples per second, and the block it takes at a time (valid once open).
    virtual int SampleRate() const = 0;
    virtual int BlockSamples() const = 0;
    // Queues samples after those waiting; returns how many were taken, fewer when the queue is
    // full.
    virtual std::size_t Push(std::span<const std::int16_t> samples) = 0;
    // Samples queued and not yet taken by the device.
    virtual std::size_t Queued() const = 0;
    // Times the device found fewer samples than it needed and played silence for the rest.
    virtual std::uint64_t Underruns() const = 0;
};

}  // namespace kestrove
