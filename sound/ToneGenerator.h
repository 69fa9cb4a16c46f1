#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/ExpansionPort.h"

namespace kestrove {

// The ULA's SOUND pin from `at` on: 1 high, 0 low.
struct LevelStep {
    Cycles at = 0;
    std::uint8_t level = 0;
};

// The ULA's sound: a square wave on the SOUND pin whose pitch the counter value in &FE06 sets,
// heard only while &FE07 selects the sound mode (comms bits 2-1 = 01). Every register write
// comes with the cycle it happened at, and the pin's changes are kept with theirs, so a tone
// switched at thousands of times a second (1-bit music, samples played by pulse width) keeps its
// shape whatever the host does between frames.
//
// The counter ticks every 32 cycles (62.5 kHz) and wraps after (value + 1) ticks; each wrap
// flips the wave, so the tone is 31250 / (value + 1) Hz. The counter runs all the time; the
// pin follows the wave in sound mode and is held low in cassette input and output modes. Mode 3
// (unused) leaves the pin as it was: sounding after sound mode, silent after the others.
class ToneGenerator {
public:
    static constexpr Cycles kCyclesPerTick = 32;
    // The counter value in force until one is written in sound mode: 694 Hz, the nearest the
    // counter comes to the 689 Hz the emulator's first sound (a looping host wave) started at.
    static constexpr std::uint8_t kStartCounter = 44;
    // The comms modes of &FE07 bits 2-1.
    static constexpr int kCommsCassetteInput = 0;
    static constexpr int kCommsSound = 1;
    static constexpr int kCommsCassetteOutput = 2;
    static constexpr int kCommsUnused = 3;
    // Changes kept for the listener at most; past this (nobody has taken them for seconds) the
    // oldest are given up and Discontinuity() says so.
    static constexpr std::size_t kMaxPendingSteps = 1 << 17;

    // A write to &FE06. Remembered only in sound mode: a value written in any other mode is
    // lost. A new value takes effect when the counter next wraps.
    void WriteCounter(std::uint8_t value, Cycles now);
    // The comms mode (&FE07 bits 2-1, 0-3) written at `now`.
    void WriteCommsMode(int mode, Cycles now);
    // Brings the pin's changes up to `now`.
    void RunUntil(Cycles now);

    // The pin's changes since the last TakeSteps, in time order, none after the time run to.
    std::span<const LevelStep> Steps() const { return steps_; }
    // Forgets the changes read from Steps(), and clears Discontinuity().
    void TakeSteps();
    // True when changes were given up since the last TakeSteps: the listener should restart
    // from Level() at RunTo().
    bool Discontinuity() const { return discontinuity_; }

    Cycles RunTo() const { return now_; }
    // The pin at RunTo().
    std::uint8_t Level() const { return Sounding() && waveHigh_ ? 1 : 0; }
    bool Sounding() const { return sounding_; }
    int CommsMode() const { return mode_; }
    std::uint8_t Counter() const { return counter_; }
    double Frequency() const { return static_cast<double>(kCyclesPerSecond) / (2.0 * HalfPeriod(counter_)); }

private:
    static Cycles HalfPeriod(std::uint8_t counter) { return kCyclesPerTick * (Cycles{counter} + 1); }
    void Emit(Cycles at);

    Cycles now_ = 0;
    int mode_ = kCommsCassetteInput;
    bool sounding_ = false;
    std::uint8_t counter_ = kStartCounter;
    bool waveHigh_ = false;
    Cycles nextWrap_ = HalfPeriod(kStartCounter);
    std::vector<LevelStep> steps_;
    bool discontinuity_ = false;
};

}  // namespace kestrove
