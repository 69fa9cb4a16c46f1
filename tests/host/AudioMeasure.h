#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kestrove::test {

// The frequency of a tone in samples taken `sampleRate` times a second, from its zero crossings:
// half the crossings after the first, over the time from the first crossing to the last. Nothing
// when fewer than three crossings are found.
inline std::optional<double> ToneFrequency(std::span<const std::int16_t> samples, int sampleRate) {
    std::size_t crossings = 0, first = 0, last = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if ((samples[i - 1] > 0) == (samples[i] > 0)) continue;
        if (crossings++ == 0) first = i;
        last = i;
    }
    if (crossings < 3) return std::nullopt;
    return (static_cast<double>(crossings - 1) / 2.0) / (static_cast<double>(last - first) / sampleRate);
}

}  // namespace kestrove::test
