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
    if (!muted && open_) audio_.SetVolume(volume);
}

void SoundOutput::SetRate(std::int32_t rate) {
    // A rate the device refuses leaves the previous pitch playing.
    if (open_) audio_.SetRate(rate >> 1);
}

void SoundOutput::Mute() {
    muted = 1;
    if (open_) audio_.SetVolume(HostAudio::kSilence);
}

void SoundOutput::Unmute() {
    muted = 0;
    if (open_) audio_.SetVolume(volume);
}

}  // namespace kestrove
