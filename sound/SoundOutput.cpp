#include "sound/SoundOutput.h"

#include "host/HostAudio.h"

namespace kestrove {

bool SoundOutput::Open() {
    if (!audio_.Open()) return false;
    open_ = true;
    volume = HostAudio::kSilence;
    muted = 0;
    audio_.SetVolume(HostAudio::kSilence);
    return true;
}

void SoundOutput::SetVolume(float fraction) {
    volume = HostAudio::kSilence - static_cast<std::int32_t>(fraction * -10000.0);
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

void SoundOutput::Hold(bool held) {
    held_ = held;
    Apply();
}

void SoundOutput::Apply() {
    if (open_) audio_.SetVolume(muted || held_ ? HostAudio::kSilence : volume);
}

}  // namespace kestrove
