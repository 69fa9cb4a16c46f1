/*
 * Keeps a recording as 16-bit samples in memory and writes it out as one WAV file when it stops.
 * Start checks that a new file can be made at the path and resets the recording's state. Record
 * turns each span of pin changes, and a second source's, into 44.1 kHz samples through its own
 * BandLimitedSteps, keeping at most maxSamples_ of them. Stop writes the header and samples
 * through WriteFileAtomically into a temporary file. `unsaved_` outlives `recording_`: it stays
 * set until a write succeeds, so a failed Stop keeps the samples for another try, and Start or the
 * destructor writes any left over first.
 */
#include "sound/WavRecorder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>

#include "core/AtomicFile.h"

namespace kestrove {

namespace {

// The body of a PCM format chunk is format, channels, rate, byte rate, block align and bits:
// 2+2+4+4+2+2 = 16 bytes.
constexpr std::uint32_t kFormatChunkBytes = 16;
constexpr std::uint16_t kFormatPcm = 1;
// Samples converted to little-endian bytes at a time while writing.
constexpr std::size_t kWriteBlockSamples = 1 << 16;

// WAV fields are little-endian, low byte first: 44100 (0xAC44) goes out as 0x44 then 0xAC.
void AppendLe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Two 16-bit halves, low half first, which gives the four bytes in little-endian order.
void AppendLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    AppendLe16(out, static_cast<std::uint16_t>(value));
    AppendLe16(out, static_cast<std::uint16_t>(value >> 16));
}

// Only the four characters go in; the fifth array element, the string literal's terminating NUL,
// is left out.
void AppendTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

// Whether a file can be made at `path`: a temporary file is made beside it and removed again,
// and `path` itself is left alone.
Status CheckWritable(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return Error{"is a directory"};
    bool made = false;
    // `made` records that WriteFileAtomically got as far as calling the writer, which means a
    // temporary file could be named beside `path`.
    const Status probe = WriteFileAtomically(path, [&made](const std::string&) -> Status {
        made = true;
        return Error{"not written"};  // nothing is renamed over `path`
    });
    // Once the writer has run, its own refusal is the expected outcome and counts as success;
    // otherwise the probe's error is what Start returns.
    return made ? Ok() : probe;
}

}  // namespace

WavRecorder::WavRecorder(std::size_t maxSamples) : maxSamples_(maxSamples) {}

WavRecorder::~WavRecorder() {
    // The Status is dropped because a destructor cannot pass it on; a failure here loses the
    // recording without a word.
    if (recording_ || unsaved_) (void)Stop();
}

Status WavRecorder::Start(const std::string& path) {
    // The earlier recording is written first; if that fails, the new one does not start and the
    // old samples stay for another Stop.
    if (recording_ || unsaved_) {
        if (Status saved = Stop(); !saved) return saved;
    }
    // The check comes before any state changes, so a refused path leaves the recorder as it was.
    if (Status writable = CheckWritable(path); !writable) return writable;
    path_ = path;
    samples_.clear();
    truncated_ = false;
    // Clearing begun_ makes the first Record restart the synthesis at its own `from` rather than
    // joining on to the last recording's time.
    begun_ = false;
    recording_ = true;
    unsaved_ = true;
    return Ok();
}

Status WavRecorder::Stop() {
    // The recording ends whether or not the write works; only unsaved_ and the samples wait for a
    // retry.
    recording_ = false;
    if (!unsaved_) return Ok();
    Status written = WriteFileAtomically(path_, [this](const std::string& temporary) -> Status {
        std::FILE* file = std::fopen(temporary.c_str(), "wb");
        if (!file) return Error{ErrnoReason(errno)};
        bool ok = WriteWav(file, samples_);
        // errno is saved right after the write, before fclose can change it: a failed fclose
        // reports its own errno, and a failed write reports the one saved.
        const int writeError = errno;
        if (std::fclose(file) != 0 || !ok) return Error{ErrnoReason(ok ? errno : writeError)};
        return Ok();
    });
    // The samples are let go only after a successful write.
    if (written) {
        unsaved_ = false;
        samples_ = {};
    }
    return written;
}

void WavRecorder::Record(std::span<const LevelStep> steps, Cycles from, std::uint8_t level, Cycles until, bool restart,
                         double mean, std::span<const AmplitudeStep> extra, float extraLevel) {
    if (!recording_) return;
    if (restart) {
        // Only where the pin and the second source end up counts.
        const std::uint8_t now = steps.empty() ? level : steps.back().level;
        synth_.Restart(until, now, mean, extra.empty() ? extraLevel : extra.back().level);
        steps = {};
        extra = {};
    } else if (!begun_) {
        synth_.Restart(from, level, mean, extraLevel);
    }
    begun_ = true;
    scratch_.clear();
    synth_.Render(steps, extra, until, scratch_);
    // The free space under the cap, never below zero. With a cap of 100, 98 kept and 5 rendered,
    // room is 2: two samples are kept and truncated_ is set.
    const std::size_t room = maxSamples_ - std::min(maxSamples_, samples_.size());
    if (scratch_.size() > room) truncated_ = true;
    const std::size_t kept = std::min(room, scratch_.size());
    // The gain is 1.0 here, so the emulator's volume never reaches the file.
    for (std::size_t i = 0; i < kept; ++i) samples_.push_back(ToSample(scratch_[i], 1.0f));
}

std::vector<std::uint8_t> WavRecorder::HeaderBytes(std::size_t sampleCount) {
    // One channel of 16 bits gives 2 bytes per sample.
    constexpr std::uint16_t kBlockAlign = kChannels * kBitsPerSample / 8;
    // The RIFF header holds sizes in 32 bits. At kMaxSamples an hour is 158,760,000 samples, or
    // 317,520,000 bytes, which fits.
    const auto dataBytes = static_cast<std::uint32_t>(sampleCount * kBlockAlign);
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderBytes);
    AppendTag(out, "RIFF");
    // The RIFF size counts everything after its own field: the 36 header bytes after the first 8,
    // plus the data.
    AppendLe32(out, static_cast<std::uint32_t>(kHeaderBytes - 8) + dataBytes);
    AppendTag(out, "WAVE");
    AppendTag(out, "fmt ");
    AppendLe32(out, kFormatChunkBytes);
    AppendLe16(out, kFormatPcm);
    AppendLe16(out, kChannels);
    AppendLe32(out, kSampleRate);
    // The byte rate is 44100 × 2 = 88200 bytes a second.
    AppendLe32(out, static_cast<std::uint32_t>(kSampleRate) * kBlockAlign);
    AppendLe16(out, kBlockAlign);
    AppendLe16(out, kBitsPerSample);
    AppendTag(out, "data");
    AppendLe32(out, dataBytes);
    return out;
}

bool WavRecorder::WriteWav(std::FILE* file, std::span<const std::int16_t> samples) {
    const std::vector<std::uint8_t> header = HeaderBytes(samples.size());
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) return false;
    std::vector<std::uint8_t> block;
    // Samples are converted in blocks of kWriteBlockSamples, so the byte buffer stays at 131072
    // bytes whatever the recording's length.
    for (std::size_t at = 0; at < samples.size(); at += kWriteBlockSamples) {
        block.clear();
        for (const std::int16_t sample : samples.subspan(at, std::min(kWriteBlockSamples, samples.size() - at)))
            AppendLe16(block, static_cast<std::uint16_t>(sample));
        // A short write stops at once, leaving fwrite's errno for the caller.
        if (std::fwrite(block.data(), 1, block.size(), file) != block.size()) return false;
    }
    return true;
}

}  // namespace kestrove
