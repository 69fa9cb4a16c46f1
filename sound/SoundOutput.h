#pragma once

#include <cstdint>

#include "sound/SoundHold.h"

namespace kestrove {

class HostAudio;

// The ULA's one-channel square wave, played as a looping wave on the host whose playback rate
// sets the pitch and whose volume switches it on and off.
class SoundOutput {
public:
    explicit SoundOutput(HostAudio& audio) : audio_(audio) {}

    // Starts the wave playing, silently; false when there is no audio device.
    [[nodiscard]] bool Open();
    // The loudness of the wave while it sounds, as a fraction of the full amplitude: 1.0 full,
    // 0.5 half (6 dB down), 0.0 silent.
    void SetVolume(float fraction);
    // rate: twice the wanted playback rate in samples per second.
    void SetRate(std::int32_t rate);
    void Mute();
    void Unmute();
    // While any hold is on the device is silent whatever the ULA asks for; once the last is
    // released it sounds as the ULA's state says.
    void Hold(SoundHold reason, bool held);

    bool IsOpen() const { return open_; }
    bool Held() const { return holds_ != 0; }
    bool HeldFor(SoundHold reason) const { return holds_ & static_cast<std::uint8_t>(reason); }

    std::int32_t volume = -10000;  // hundredths of a decibel while sounding
    std::uint8_t muted = 0;

private:
    // The device's volume as the ULA's state and the holds make it.
    void Apply();

    HostAudio& audio_;
    bool open_ = false;
    std::uint8_t holds_ = 0;
};

}  // namespace kestrove
