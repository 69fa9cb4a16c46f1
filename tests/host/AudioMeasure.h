#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

namespace kestrove::test {

// The 16-bit mono samples of a WAV file the emulator recorded (its 44-byte header skipped).
inline std::vector<std::int16_t> ReadWavSamples(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::int16_t> samples;
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
        samples.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                    (static_cast<std::uint8_t>(bytes[i + 1]) << 8)));
    return samples;
}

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


// The times (in samples, between two samples where the signal passes zero) at which `samples`
// crosses zero, each found by drawing a straight line between the samples either side.
template <class Sample>
std::vector<double> ZeroCrossings(std::span<const Sample> samples) {
    std::vector<double> times;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const double a = samples[i - 1], b = samples[i];
        if ((a > 0) == (b > 0)) continue;
        times.push_back(static_cast<double>(i - 1) + (a == b ? 0.0 : a / (a - b)));
    }
    return times;
}

// The magnitude spectrum of `samples` (a power of two of them) under a Blackman-Harris window,
// in decibels relative to the strongest bin, one bin per sampleRate / size Hz from 0 to the
// Nyquist frequency.
inline std::vector<double> SpectrumDb(std::span<const float> samples) {
    const std::size_t n = samples.size();
    std::vector<std::complex<double>> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        const double window = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        x[i] = samples[i] * window;
    }
    // Iterative radix-2 transform.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> turn = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k, w *= turn) {
                const std::complex<double> u = x[i + k], v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
            }
        }
    }
    std::vector<double> db(n / 2 + 1);
    double peak = 1e-300;
    for (std::size_t i = 0; i < db.size(); ++i) peak = std::max(peak, std::abs(x[i]));
    for (std::size_t i = 0; i < db.size(); ++i) db[i] = 20.0 * std::log10(std::max(std::abs(x[i]), 1e-300) / peak);
    return db;
}

// The strongest component of a square wave of `frequency` sampled `sampleRate` times a second
// that is none of its own harmonics below `bandEdge`: what aliasing (or noise) put there, in
// decibels relative to the strongest bin. Bins within `guard` of a harmonic, and below 20 Hz,
// are not counted. `where`, if given, gets the component's frequency.
inline double WorstAliasDb(std::span<const float> samples, int sampleRate, double frequency, double bandEdge,
                           double* where = nullptr, int guard = 8) {
    const std::vector<double> db = SpectrumDb(samples);
    const double binHz = static_cast<double>(sampleRate) / static_cast<double>(samples.size());
    double worst = -400.0;
    for (std::size_t i = 0; i < db.size(); ++i) {
        const double hz = static_cast<double>(i) * binHz;
        if (hz < 20.0 || hz > bandEdge) continue;
        bool harmonic = false;
        for (double h = frequency; h < sampleRate; h += 2 * frequency)
            harmonic = harmonic || std::abs(hz - h) <= guard * binHz;
        if (!harmonic && db[i] > worst) {
            worst = db[i];
            if (where) *where = hz;
        }
    }
    return worst;
}

}  // namespace kestrove::test
