#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "core/ExpansionPort.h"
#include "core/Result.h"
#include "sound/BandLimitedSteps.h"
#include "sound/ToneGenerator.h"

namespace kestrove {

// Records what the Electron plays as a WAV file: 44.1 kHz, 16-bit, one channel, made from the
// SOUND pin's changes in emulated time, so it needs no sound device and is the same whether the
// machine ran at its own pace, unpaced or headless. The volume, the sound switch and the pauses
// of the emulator are not in it. The file is written whole when the recording stops (or when the
// recorder goes, at the end of the program), atomically: a failed write leaves any file that was
// there as it was.
class WavRecorder {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kBitsPerSample = 16;
    static constexpr int kChannels = 1;
    static constexpr std::size_t kHeaderBytes = 44;
    // A recording keeps at most an hour (318 MB); what comes later is left out.
    static constexpr std::size_t kMaxSamples = std::size_t{kSampleRate} * 3600;

    explicit WavRecorder(std::size_t maxSamples = kMaxSamples);
    // Writes a recording still under way. Stop() first to learn whether that worked.
    ~WavRecorder();
    WavRecorder(const WavRecorder&) = delete;
    WavRecorder& operator=(const WavRecorder&) = delete;

    // Starts recording for `path`, first making sure a file can be made there (the file itself
    // is not touched until Stop). A recording under way is written first.
    [[nodiscard]] Status Start(const std::string& path);
    // Ends the recording and writes the file. When that fails the recording is kept, and another
    // Stop tries again.
    [[nodiscard]] Status Stop();
    bool Recording() const { return recording_; }
    const std::string& Path() const { return path_; }
    // The samples recorded so far, and whether some were left out at kMaxSamples.
    std::span<const std::int16_t> Samples() const { return samples_; }
    bool Truncated() const { return truncated_; }

    // The pin's changes from `from` (when the pin was at `level`) up to `until`, as
    // BandLimitedSteps::Render takes them. `restart`: the time before `from` does not join on.
    // `mean`: the pin's average before the recording begins (at `from`, or at `until` after a
    // restart), as BandLimitedSteps::Restart takes it: a tone already sounding starts centred,
    // not offset by half its swing while the high-pass settles. `extra`: a second source's
    // changes over the same time, mixed in, from `extraLevel` at `from` (`mean` covers both).
    void Record(std::span<const LevelStep> steps, Cycles from, std::uint8_t level, Cycles until, bool restart,
                double mean, std::span<const AmplitudeStep> extra = {}, float extraLevel = 0.0f);

    // The RIFF header and format of a WAV file of `sampleCount` samples, up to its data.
    static std::vector<std::uint8_t> HeaderBytes(std::size_t sampleCount);
    // The whole file: false when a write failed (errno says why).
    static bool WriteWav(std::FILE* file, std::span<const std::int16_t> samples);

private:
    std::size_t maxSamples_;
    std::string path_;
    bool recording_ = false;
    bool begun_ = false;  // the synthesis has its starting time
    bool unsaved_ = false;
    bool truncated_ = false;
    std::vector<std::int16_t> samples_;
    BandLimitedSteps synth_{kSampleRate};
    std::vector<float> scratch_;
};

// A sample in level units (a step of the pin is 1.0) at `gain`, as a 16-bit sample. A step of
// the pin from low to high spans the full scale; the high-pass then centres a tone on zero, so a
// steady tone swings half of it either way.
inline std::int16_t ToSample(float value, float gain) {
    constexpr float kFullScale = 32767.0f;
    const float scaled = std::clamp(value * gain * kFullScale, -kFullScale - 1.0f, kFullScale);
    return static_cast<std::int16_t>(scaled + (scaled >= 0.0f ? 0.5f : -0.5f));
}

}  // namespace kestrove
