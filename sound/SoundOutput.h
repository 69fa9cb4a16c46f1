#pragma once

#include <cstdint>

namespace kestrove {

class HostAudio;

// The ULA's one-channel square wave, played as a looping wave on the host whose playback rate
// sets the pitch and whose volume switches it on and off.
class SoundOutput {
public:
    explicit SoundOutput(HostAudio& audio) : audio_(audio) {}

    // Starts the wave playing, silently; false when there is no audio device.
    [[nodiscard]] bool Open();
    // fraction: 0.0 silent to 1.0 full.
    void SetVolume(float fraction);
    // rate: twice the wanted playback rate in samples per second.
    void SetRate(std::int32_t rate);
    void Mute();
    void Unmute();
    // While held (the machine paused) the device is silent whatever the ULA asks for; on release
    // it sounds as the ULA's state says.
    void Hold(bool held);

    bool IsOpen() const { return open_; }
    bool Held() const { return held_; }

    std::int32_t volume = -10000;  // hundredths of a decibel while sounding
    std::uint8_t muted = 0;

private:
    // The device's volume as the ULA's state and the hold make it.
    void Apply();

    HostAudio& audio_;
    bool open_ = false;
    bool held_ = false;
};

}  // namespace kestrove
