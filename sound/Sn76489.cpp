/*
 * Emulates the sound chip by counting in whole counts of kCyclesPerCount cycles and turning every
 * change of its summed output into a cycle-stamped AmplitudeStep for the listener. RunUntil is the
 * only way time moves on: it counts up to a time one event at a time (Count), or jumps over a long
 * stretch in closed form (SkipCounts), which emits no steps and flags a discontinuity instead.
 * Write, PowerOn and LoadState first run the chip up to their `now`, then change the state and
 * emit, so each change lands at its own time. SaveState and LoadState carry every field of the
 * state except countedTo.
 */
#include "sound/Sn76489.h"

#include <algorithm>
#include <cmath>

#include "expansion/StateBytes.h"

namespace kestrove {

namespace {

// The first byte of a saved state; LoadState refuses any other value.
constexpr std::uint8_t kStateVersion = 1;
constexpr int kNoiseChannel = 3;
constexpr int kOff = 15;
constexpr std::uint16_t kLongestPeriod = 1024;
// The noise shift register's sequences: white noise goes through every non-zero value of its
// 15 bits, periodic noise rotates its bits round.
constexpr std::uint64_t kWhiteNoiseCycle = 0x7FFF;
constexpr std::uint64_t kPeriodicNoiseCycle = 15;

// After `counts` counts of a wave that flips every `period` counts, `counter` counts from the
// next flip: how many flips there were, and the counter left.
std::uint64_t Flips(std::uint16_t& counter, std::uint16_t period, std::uint64_t counts) {
    // Fewer counts than are left means no flip. Otherwise, with counter 5, period 10 and 27
    // counts, after is 22, there are 1 + 2 = 3 flips (at counts 5, 15 and 25) and the counter is
    // left at 10 - 2 = 8. Period is never 0 here, since Period() maps 0 to 1024.
    if (counts < counter) {
        counter = static_cast<std::uint16_t>(counter - counts);
        return 0;
    }
    const std::uint64_t after = counts - counter;
    counter = static_cast<std::uint16_t>(period - after % period);
    return 1 + after / period;
}

// The rising edges among `flips` flips of a wave that starts at `high`.
std::uint64_t RisingEdges(bool high, std::uint64_t flips) { return high ? flips / 2 : (flips + 1) / 2; }

}  // namespace

// Each unit of attenuation multiplies the amplitude by 10^-0.1, which is 2 dB. For example, 5
// gives 0.25 x 10^-0.5, about 0.079.
float Sn76489::ChannelLevel(int attenuation) {
    if (attenuation >= kOff) return 0.0f;
    return kChannelLevel * static_cast<float>(std::pow(10.0, -attenuation / 10.0));
}

float Sn76489::Output() const {
    float sum = 0.0f;
    for (int channel = 0; channel < 3; ++channel)
        if (s_.wave[static_cast<std::size_t>(channel)]) sum += ChannelLevel(s_.attenuation[static_cast<std::size_t>(channel)]);
    // The noise channel sounds while the shift register's bit 0 is set, whatever its own wave is
    // doing.
    if (s_.shifter & 1) sum += ChannelLevel(s_.attenuation[kNoiseChannel]);
    return sum;
}

float Sn76489::Mean() const {
    float sum = 0.0f;
    for (int channel = 0; channel < 3; ++channel) sum += ChannelLevel(s_.attenuation[static_cast<std::size_t>(channel)]) / 2;
    const float noise = ChannelLevel(s_.attenuation[kNoiseChannel]);
    // A tone's square wave is high half the time, and so is white noise. Periodic noise is high
    // one shift in 15.
    sum += (s_.noise & 4) ? noise / 2 : noise / static_cast<float>(kPeriodicNoiseCycle);
    return sum;
}

void Sn76489::Shift() {
    const std::uint16_t in = (s_.noise & 4) ? ((s_.shifter ^ (s_.shifter >> 1)) & 1) : (s_.shifter & 1);
    s_.shifter = static_cast<std::uint16_t>((s_.shifter >> 1) | (in << 14));
}

// Only real changes are recorded. If the listener has let kMaxPendingSteps pile up, they are all
// dropped and the discontinuity tells it to restart from Level().
void Sn76489::Emit(Cycles at) {
    const float out = Output();
    if (out == level_) return;
    level_ = out;
    if (steps_.size() >= kMaxPendingSteps) {
        steps_.clear();
        discontinuity_ = true;
    }
    steps_.push_back({at, out});
}

// Each pass jumps to the nearest counter reaching zero, or to the end of `counts`. For example,
// with counters 3, 7, 10 and 16 and 5 counts to go, it first moves 3 and flips tone 0. While the
// third tone clocks the noise, the noise counter is left frozen and is not used as an event.
void Sn76489::Count(std::uint64_t counts) {
    const bool ownNoiseClock = !NoiseFromThirdTone();
    while (counts > 0) {
        std::uint64_t step = std::min({s_.counter[0], s_.counter[1], s_.counter[2]});
        if (ownNoiseClock) step = std::min<std::uint64_t>(step, s_.counter[kNoiseChannel]);
        step = std::min(step, counts);
        for (int channel = 0; channel < 4; ++channel)
            if (channel < 3 || ownNoiseClock) s_.counter[static_cast<std::size_t>(channel)] = static_cast<std::uint16_t>(s_.counter[static_cast<std::size_t>(channel)] - step);
        counts -= step;
        // Advances only by whole counts, so a part count before `now` stays uncounted until a
        // later RunUntil.
        s_.countedTo += step * kCyclesPerCount;
        for (int channel = 0; channel < 3; ++channel) {
            const auto c = static_cast<std::size_t>(channel);
            if (s_.counter[c] != 0) continue;
            s_.counter[c] = Period(channel);
            s_.wave[c] = !s_.wave[c];
            if (channel == 2 && s_.wave[c] && !ownNoiseClock) Shift();
        }
        if (ownNoiseClock && s_.counter[kNoiseChannel] == 0) {
            s_.counter[kNoiseChannel] = NoisePeriod();
            s_.wave[kNoiseChannel] = !s_.wave[kNoiseChannel];
            if (s_.wave[kNoiseChannel]) Shift();
        }
        Emit(s_.countedTo);
    }
}

// Flips and rising edges are worked out arithmetically, and the shift register is stepped only by
// the remainder. No steps are emitted, so an audible chip marks a discontinuity and the listener
// restarts from the final level.
void Sn76489::SkipCounts(std::uint64_t counts) {
    std::uint64_t shifts = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const auto c = static_cast<std::size_t>(channel);
        const bool high = s_.wave[c];
        const std::uint64_t flips = Flips(s_.counter[c], Period(channel), counts);
        if (flips & 1) s_.wave[c] = !high;
        if (channel == 2 && NoiseFromThirdTone()) shifts = RisingEdges(high, flips);
    }
    if (!NoiseFromThirdTone()) {
        const bool high = s_.wave[kNoiseChannel];
        const std::uint64_t flips = Flips(s_.counter[kNoiseChannel], NoisePeriod(), counts);
        if (flips & 1) s_.wave[kNoiseChannel] = !high;
        shifts = RisingEdges(high, flips);
    }
    // The register comes back to the same value after a whole sequence, so only the remainder of
    // shifts changes it.
    shifts %= (s_.noise & 4) ? kWhiteNoiseCycle : kPeriodicNoiseCycle;
    for (std::uint64_t i = 0; i < shifts; ++i) Shift();
    s_.countedTo += counts * kCyclesPerCount;
    const bool audible = std::any_of(s_.attenuation.begin(), s_.attenuation.end(), [](std::uint8_t a) { return a < kOff; });
    if (audible) discontinuity_ = true;
    level_ = Output();
}

// runTo_ follows every request even when it is less than a count. For example, with countedTo at
// 0, a call at 20 counts 2 and leaves countedTo at 16. A later call at 30 counts (30 - 16) / 8 =
// 1.
void Sn76489::RunUntil(Cycles now) {
    if (now <= runTo_) return;
    runTo_ = now;
    if (now < s_.countedTo + kCyclesPerCount) return;
    const std::uint64_t counts = (now - s_.countedTo) / kCyclesPerCount;
    if (counts > kMaxStepwiseCounts)
        SkipCounts(counts);
    else
        Count(counts);
}

void Sn76489::TakeSteps() {
    steps_.clear();
    discontinuity_ = false;
}

// Example: 0x8A latches tone 0 and sets its low bits to 0xA, then 0x12 gives it the high bits, so
// the period is 0x120 | 0xA = 298. A data byte aimed at an attenuation or the noise register sets
// its low bits the same way.
void Sn76489::Write(std::uint8_t value, Cycles now) {
    RunUntil(now);
    if (value & 0x80) s_.latched = static_cast<std::uint8_t>((value >> 4) & 7);
    const int channel = s_.latched >> 1;
    const auto c = static_cast<std::size_t>(channel);
    if (s_.latched & 1) {
        s_.attenuation[c] = value & 0x0F;
    } else if (channel == kNoiseChannel) {
        s_.noise = value & 7;
        s_.shifter = kShifterReset;
    } else if (value & 0x80) {
        s_.period[c] = static_cast<std::uint16_t>((s_.period[c] & 0x3F0) | (value & 0x0F));
    } else {
        s_.period[c] = static_cast<std::uint16_t>((s_.period[c] & 0x00F) | ((value & 0x3F) << 4));
    }
    // The stamp never falls before runTo_, which keeps the steps in time order.
    Emit(std::max(now, runTo_));
}

void Sn76489::PowerOn(Cycles now) {
    RunUntil(now);
    const Cycles countedTo = s_.countedTo;
    // countedTo survives the reset, so counting carries on from the same grid of counts.
    s_ = Sn76489State{};
    s_.countedTo = countedTo;
    Emit(std::max(now, runTo_));
}

std::vector<std::uint8_t> Sn76489::SaveState() const {
    StateWriter w;
    w.U8(kStateVersion);
    for (std::uint16_t p : s_.period) w.U16(p);
    for (std::uint8_t a : s_.attenuation) w.U8(a);
    w.U8(s_.noise);
    w.U8(s_.latched);
    for (std::uint16_t c : s_.counter) w.U16(c);
    for (bool b : s_.wave) w.Bool(b);
    w.U16(s_.shifter);
    return std::move(w.bytes());
}

// Every field is read and checked before the chip is touched, so a refused state leaves the chip
// as it was.
Status Sn76489::LoadState(std::span<const std::uint8_t> bytes, Cycles now) {
    const std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    StateReader r(copy);
    const bool known = r.U8() == kStateVersion;
    Sn76489State s;
    for (std::uint16_t& p : s.period) p = r.U16();
    for (std::uint8_t& a : s.attenuation) a = r.U8();
    s.noise = r.U8();
    s.latched = r.U8();
    for (std::uint16_t& c : s.counter) c = r.U16();
    for (std::size_t i = 0; i < s.wave.size(); ++i) s.wave[i] = r.Bool();
    s.shifter = r.U16();
    // A shift register holding 0 would stay 0 under either feedback, so 0 is refused.
    const bool plausible =
        std::all_of(s.period.begin(), s.period.end(), [](std::uint16_t p) { return p < kLongestPeriod; }) &&
        std::all_of(s.attenuation.begin(), s.attenuation.end(), [](std::uint8_t a) { return a <= kOff; }) &&
        std::all_of(s.counter.begin(), s.counter.end(), [](std::uint16_t c) { return c >= 1 && c <= kLongestPeriod; }) &&
        s.noise <= 7 && s.latched <= 7 && s.shifter != 0 && s.shifter <= 0x7FFF;
    if (!known || !r.ok()) return Error{"the SN76489's state is damaged"};
    if (!plausible) return Error{"the SN76489's state is out of range"};
    RunUntil(now);
    // The loaded state is placed on the count grid at `now`; for example, 1003 becomes 1000.
    s.countedTo = now - now % kCyclesPerCount;
    s_ = s;
    runTo_ = std::max(runTo_, now);
    Emit(runTo_);
    return Ok();
}

}  // namespace kestrove
