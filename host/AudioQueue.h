#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrove {

// Samples on their way from the emulation thread to a sound device's thread: a ring with one
// writer and one reader and no lock, so neither ever waits for the other. When the reader finds
// it empty it does not stop dead (a click) but fades from the last sample to silence.
class AudioQueue {
public:
    // Each sample of the fade keeps this much less than one of the one before: 1/16, down from
    // full scale to nothing in about 160 samples (4 ms at 44.1 kHz).
    static constexpr int kFadeDivisor = 16;

    // Room for at least `capacity` samples.
    explicit AudioQueue(std::size_t capacity);

    // The writer's side: appends what fits; returns how many were taken.
    std::size_t Push(std::span<const std::int16_t> samples);
    // Either side: the samples waiting.
    std::size_t Queued() const {
        return written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
    }
    std::size_t Capacity() const { return ring_.size(); }

    // The reader's side: fills `out` with the samples waiting and, past them, the fade to silence.
    void Pull(std::span<std::int16_t> out);
    // How often the reader ran dry after playing: each stretch of silence it had to make up.
    std::uint64_t Underruns() const { return underruns_.load(std::memory_order_relaxed); }

private:
    std::vector<std::int16_t> ring_;
    std::size_t mask_;
    std::atomic<std::size_t> written_{0};
    std::atomic<std::size_t> read_{0};
    std::atomic<std::uint64_t> underruns_{0};
    // The reader's alone.
    std::int16_t last_ = 0;
    bool dry_ = true;
};

}  // namespace kestrove
