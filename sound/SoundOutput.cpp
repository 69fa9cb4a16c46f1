/*
 * Drives the host wave's volume from three inputs: the user's volume, the ULA's mute and the
 * holds. Apply makes the device silent while muted or while any hold is on.
 */
#include "sound/SoundOutput.h"

#include <algorithm>
#include <cmath>

#include "host/HostAudio.h"

namespace kestrove {

namespace {

// Hundredths of a decibel per factor of ten in amplitude.
constexpr double kVolumePerDecade = 2000.0;

}  // namespace

bool SoundOutput::Open() {
    if (!audio_.Open()) return false;
    open_ = true;
    volume = HostAudio::kSilence;
    muted = 0;
    audio_.SetVolume(HostAudio::kSilence);
    return true;
}

void SoundOutput::SetVolume(float fraction) {
    // Converts the fraction to hundredths of a decibel: 0.5 gives 2000 x log10(0.5), about -602.
    // Anything 0 or less, or anything below kSilence, becomes kSilence.
    volume = fraction > 0.0f ? std::max(HostAudio::kSilence,
                                        static_cast<int>(std::lround(kVolumePerDecade * std::log10(std::min(fraction, 1.0f)))))
                             : HostAudio::kSilence;
    if (!muted) Apply();
}

void SoundOutput::SetRate(std::int32_t rate) {
    // A rate the device refuses leaves the previous pitch playing.
    if (open_) audio_.SetRate(rate >> 1);
}

void SoundOutput::Mute() {
    muted = 1;
    Apply();
}

void SoundOutput::Unmute() {
    muted = 0;
    Apply();
}

void SoundOutput::Hold(SoundHold reason, bool held) {
    const auto bit = static_cast<std::uint8_t>(reason);
    holds_ = static_cast<std::uint8_t>(held ? holds_ | bit : holds_ & ~bit);
    Apply();
}

void SoundOutput::Apply() {
    if (open_) audio_.SetVolume(muted || holds_ ? HostAudio::kSilence : volume);
}

}  // namespace kestrove
