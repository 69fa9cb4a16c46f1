#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/HostDisplay.h"

namespace kestrove::test {

// What a video file holds, as FFmpeg's demuxers and decoders read it back.
struct VideoFacts {
    int videoStreams = 0;
    int audioStreams = 0;
    double containerSeconds = 0;  // the duration the container states (0 when none)

    std::string videoCodec;
    int width = 0;
    int height = 0;
    double frameRate = 0;
    std::vector<double> packetTimes;  // of the video's packets, in decode order
    std::vector<bool> keyFrames;      // beside packetTimes
    double videoStart = 0;            // the start of the first frame
    double videoSeconds = 0;          // from there to the end of the last frame
    double statedVideoSeconds = 0;    // the video stream's duration as the container states it (0 when none)
    int decodedFrames = 0;
    int decodeErrors = 0;  // packets or frames a decoder refused, both streams
    std::vector<Rgb> lastPicture;  // width x height, the last frame shown, as RGB
    std::vector<double> pictureTimes;  // when each decoded frame is shown, in order

    std::string audioCodec;
    int sampleRate = 0;
    std::vector<float> sound;  // decoded, one channel, -1 to 1
    double soundStart = 0;     // when its first sample plays
};

// Reads the whole file; nothing (with the reason in `error`) when it cannot be opened.
std::optional<VideoFacts> ProbeVideo(const std::string& path, std::string& error);

}  // namespace kestrove::test
