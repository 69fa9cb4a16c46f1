#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/Result.h"
#include "host/HostDisplay.h"
#include "video/FrameSurface.h"

namespace kestrove {

// A recording under way: its file, encoders and muxer (VideoRecorder.cpp).
struct VideoSession;

// How far a recording has gone: for the message line while it records.
struct VideoProgress {
    std::int64_t frames = 0;
    double seconds = 0;           // of picture recorded
    std::uint64_t fileBytes = 0;  // written to the file so far
};

// Records what the Electron shows and plays as a video file, frame by frame, as it runs.
//
// The container and codecs follow the file's extension: .mp4 holds H.264 and AAC (44.1 kHz),
// .webm holds VP9 and Opus (48 kHz, resampled). The picture is the frame given scaled by a whole
// number, each Electron pixel a sharp block (nearest neighbour), in Y'CbCr 4:2:0 (BT.709, limited
// range, tagged so): the format every player and browser decodes. At an even scale each pixel
// covers whole 2x2 chroma blocks, so its colour is exact; the default scale is even for the
// 320-pixel frames.
//
// Time comes from counts, never from a clock: frame N starts at N / 50 s, and sample N at
// N / 44100 s. A frame is 1/50 s and the sound gives 882 samples a frame on average; sound that
// drifts more than kMaxDriftSamples from the picture is padded with silence or cut, so the two
// never part however the sound was fed.
//
// The file is written as it goes, a whole second at a time (fragmented MP4, WebM clusters),
// each second beginning with a key frame: a program killed part-way leaves a file that plays up
// to the last whole second written. A write that fails (a full disc) ends the recording at once,
// with the reason; what was written stays.
class VideoRecorder {
public:
    static constexpr int kFramesPerSecond = 50;
    // The sound as the emulator makes it (sound/WavRecorder's rate): 16-bit, one channel.
    static constexpr int kInputSampleRate = 44100;
    // The default scale makes the picture at least this wide.
    static constexpr int kDefaultMinimumWidth = 640;
    static constexpr int kMaxScale = 8;
    // The largest picture made, either way, after scaling.
    static constexpr int kMaxDimension = 4096;
    // A quarter of a second.
    static constexpr std::int64_t kMaxDriftSamples = kInputSampleRate / 4;

    // The smallest whole number scale making a picture `width` wide at least
    // kDefaultMinimumWidth wide: 2 for 320, 1 for 640.
    static int DefaultScale(int width);
    // Whether `path`'s extension names a container the recorder writes; the reason if not.
    static Status CheckPath(const std::string& path);

    VideoRecorder();
    // Stops a recording under way (its file is finished as Stop finishes it).
    ~VideoRecorder();
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // Starts recording into `path` (created, or replaced) a picture of `width` x `height` frame
    // pixels, each shown as `scale` x `scale` pixels of the video. A recording under way is
    // stopped first. Nothing is written when the arguments or codecs are refused.
    [[nodiscard]] Status Start(const std::string& path, int width, int height, int scale);
    // The next frame: host palette indices, with the 256 colours they stand for. A frame of
    // another size than the recording's is stretched to it by nearest neighbour; an empty frame
    // records black.
    [[nodiscard]] Status AddFrame(const FrameSurface& frame, const Palette& palette);
    // Sound after what was given before: 16-bit samples, one channel, kInputSampleRate.
    [[nodiscard]] Status AddAudio(std::span<const std::int16_t> samples);
    // Finishes the file: the encoders' last frames, the container's index. Ok when nothing
    // records.
    [[nodiscard]] Status Stop();

    bool Recording() const { return session_ != nullptr; }
    const std::string& Path() const { return path_; }
    // The video's picture size.
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The recording under way, or the last one once it stopped.
    VideoProgress Progress() const;
    // The progress as the message line shows it: "1:05 recorded, 12.3 MB".
    std::string ProgressText() const;

private:
    // Ends the session without finishing the file, and passes `failure` on.
    Status Fail(Status failure);

    std::unique_ptr<VideoSession> session_;
    std::string path_;
    int width_ = 0;
    int height_ = 0;
    std::int64_t frames_ = 0;
    std::uint64_t fileBytes_ = 0;
};

}  // namespace kestrove
