#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/ExpansionPort.h"
#include "core/Result.h"
#include "sound/SoundSource.h"

namespace kestrove {

// Everything the chip holds, as one plain value: a copy is a snapshot of the chip.
struct Sn76489State {
    // Tone periods (10 bits; 0 counts as 1024), attenuations (0 loudest, 15 off), the noise
    // control (bit 2 white, bits 1-0 its rate) and the register data bytes go to.
    std::array<std::uint16_t, 3> period{};
    std::array<std::uint8_t, 4> attenuation{15, 15, 15, 15};
    std::uint8_t noise = 0;
    std::uint8_t latched = 0;  // bits 2-1 the channel, bit 0 set for its attenuation
    // The channels' counters (counts left to the next flip of their square wave), the waves,
    // and the noise shift register.
    std::array<std::uint16_t, 4> counter{1024, 1024, 1024, 16};
    std::array<bool, 4> wave{};
    std::uint16_t shifter = 0x4000;
    Cycles countedTo = 0;  // the counts up to this cycle are done
};

// The SN76489 sound generator: three square-wave tone channels and a noise channel, each with
// its own attenuation in 2 dB steps (15 = off), written one byte at a time.
//
// A byte with bit 7 set picks a register (bits 6-5 the channel, bit 4 set for its attenuation)
// and gives it bits 3-0; a byte with bit 7 clear gives the register picked last its high six
// period bits, if it is a tone's period, or its bits 3-0 otherwise. Any write to the noise
// register resets the noise shift register.
//
// The chip counts at its clock / 16 (the cartridge's 4 MHz makes 250 kHz, one count every eight
// of the machine's cycles). A tone's wave flips every `period` counts: 4 MHz / (32 x period) Hz.
// The noise channel's shift register moves on each rising edge of its own wave, which flips
// every 16, 32 or 64 counts (rates 0-2: 4 MHz / 512, / 1024, / 2048), or of the third tone's wave
// (rate 3). It has 15 bits and shifts towards bit 0, which is the noise output; what comes in at
// bit 14 is bit 0 (periodic noise, a 1 in 15 pulse) or bit 0 XOR bit 1 (white noise).
//
// The output is the sum of the channels, each its full level at attenuation 0 times 10^(-A/10)
// while its wave (or noise bit) is high; with all four at full it reaches 1.0, the ULA's pin's
// swing. It is kept as changes stamped with their cycle, as the ULA's tone is.
class Sn76489 final : public SoundSource {
public:
    static constexpr Cycles kCyclesPerCount = 8;
    // One channel at attenuation 0.
    static constexpr float kChannelLevel = 0.25f;
    static constexpr std::uint16_t kShifterReset = 0x4000;
    // Changes kept for the listener at most; past this, the oldest are given up.
    static constexpr std::size_t kMaxPendingSteps = 1 << 17;
    // Counts run one at a time at most; a longer stretch (nobody listened for seconds) is worked
    // out in one go, and only its end is heard.
    static constexpr std::uint64_t kMaxStepwiseCounts = 1 << 20;

    // A byte written to the chip at `now`.
    void Write(std::uint8_t value, Cycles now);
    // Power on: silent (every channel off), noise register and shift register cleared. The chip
    // has no reset line; the cartridge starts it silent, as nothing on the machine would quieten
    // it otherwise.
    void PowerOn(Cycles now);

    // SoundSource.
    void RunUntil(Cycles now) override;
    std::span<const AmplitudeStep> Steps() const override { return steps_; }
    void TakeSteps() override;
    bool Discontinuity() const override { return discontinuity_; }
    float Level() const override { return level_; }
    float Mean() const override;

    const Sn76489State& State() const { return s_; }
    Cycles RunTo() const { return runTo_; }
    // A channel's level at attenuation `a`.
    static float ChannelLevel(int attenuation);

    // The chip's part of a snapshot; a state that cannot be the chip's is refused.
    std::vector<std::uint8_t> SaveState() const;
    [[nodiscard]] Status LoadState(std::span<const std::uint8_t> bytes, Cycles now);

private:
    std::uint16_t Period(int channel) const { return s_.period[channel] ? s_.period[channel] : 1024; }
    std::uint16_t NoisePeriod() const { return static_cast<std::uint16_t>(16u << (s_.noise & 3)); }
    bool NoiseFromThirdTone() const { return (s_.noise & 3) == 3; }
    void Shift();
    float Output() const;
    void Emit(Cycles at);
    void Count(std::uint64_t counts);
    void SkipCounts(std::uint64_t counts);

    Sn76489State s_;
    Cycles runTo_ = 0;
    float level_ = 0.0f;
    std::vector<AmplitudeStep> steps_;
    bool discontinuity_ = false;
};

}  // namespace kestrove
