#include "sound/ToneGenerator.h"

namespace kestrove {

void ToneGenerator::WriteCounter(std::uint8_t value, Cycles now) {
    RunUntil(now);
    if (mode_ == kCommsSound) counter_ = value;
}

void ToneGenerator::WriteCommsMode(int mode, Cycles now) {
    RunUntil(now);
    mode_ = mode & 3;
    const std::uint8_t before = Level();
    if (mode_ == kCommsSound) sounding_ = true;
    if (mode_ == kCommsCassetteInput || mode_ == kCommsCassetteOutput) sounding_ = false;
    if (Level() != before) Emit(now_);
}

void ToneGenerator::RunUntil(Cycles now) {
    if (now <= now_) return;
    const Cycles half = HalfPeriod(counter_);
    if (nextWrap_ <= now) {
        // The counter's wraps up to `now`: the one under way was loaded before this call, the
        // rest with the value in force now.
        const Cycles wraps = 1 + (now - nextWrap_) / half;
        if (!sounding_ || wraps > kMaxPendingSteps) {
            // Nothing heard (or far more than anyone will take): only where the wave ends up.
            if (sounding_) discontinuity_ = true;
            waveHigh_ = waveHigh_ != (wraps & 1);
            nextWrap_ += wraps * half;
        } else {
            for (; nextWrap_ <= now; nextWrap_ += half) {
                waveHigh_ = !waveHigh_;
                Emit(nextWrap_);
            }
        }
    }
    now_ = now;
}

void ToneGenerator::Emit(Cycles at) {
    if (steps_.size() >= kMaxPendingSteps) {
        steps_.clear();
        discontinuity_ = true;
    }
    steps_.push_back({at, Level()});
}

void ToneGenerator::TakeSteps() {
    steps_.clear();
    discontinuity_ = false;
}

}  // namespace kestrove
