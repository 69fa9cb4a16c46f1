#include "host/AudioQueue.h"

#include <algorithm>
#include <bit>

namespace kestrove {

AudioQueue::AudioQueue(std::size_t capacity)
    : ring_(std::bit_ceil(std::max<std::size_t>(capacity, 1))), mask_(ring_.size() - 1) {}

std::size_t AudioQueue::Push(std::span<const std::int16_t> samples) {
    const std::size_t written = written_.load(std::memory_order_relaxed);
    const std::size_t room = ring_.size() - (written - read_.load(std::memory_order_acquire));
    const std::size_t count = std::min(room, samples.size());
    // In at most two pieces: up to the end of the ring, then from its start.
    const std::size_t at = written & mask_;
    const std::size_t first = std::min(count, ring_.size() - at);
    std::copy_n(samples.begin(), first, ring_.begin() + static_cast<std::ptrdiff_t>(at));
    std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(first), count - first, ring_.begin());
    written_.store(written + count, std::memory_order_release);
    return count;
}

void AudioQueue::Pull(std::span<std::int16_t> out) {
    const std::size_t read = read_.load(std::memory_order_relaxed);
    const std::size_t count = std::min(out.size(), written_.load(std::memory_order_acquire) - read);
    for (std::size_t i = 0; i < count; ++i) out[i] = ring_[(read + i) & mask_];
    read_.store(read + count, std::memory_order_release);
    if (count > 0) {
        last_ = out[count - 1];
        dry_ = false;
    }
    if (count == out.size()) return;

    if (!dry_) underruns_.fetch_add(1, std::memory_order_relaxed);
    dry_ = true;
    // From the last sample played down to silence, a little at a time, then silence.
    for (std::size_t i = count; i < out.size(); ++i) {
        last_ = static_cast<std::int16_t>(last_ * (kFadeDivisor - 1) / kFadeDivisor);
        out[i] = last_;
    }
}

}  // namespace kestrove
