#include "capture/VideoRecorder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "capture/PictureConverter.h"
#include "tests/capture/VideoProbe.h"
#include "tests/support/TestSupport.h"
#include "video/HostPalette.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;
using test::ScratchDirectory;

constexpr int kFrameWidth = 320;  // mode 1
constexpr int kFrameHeight = 256;
constexpr int kScale = 2;
constexpr int kSamplesPerFrame = 882;
constexpr double kToneHz = 440.0;

// A mode 1 picture in the Electron's colours that changes every frame: bars of the eight colours
// scrolling four pixels a frame, a patch of single-pixel checks (the finest detail a picture
// has) and stripes a line high.
FrameSurface SyntheticFrame(int index) {
    FrameSurface frame;
    EXPECT_TRUE(frame.Create(kFrameWidth, kFrameHeight));
    for (int y = 0; y < kFrameHeight; ++y) {
        std::uint8_t* row = frame.RowPointer(y);
        for (int x = 0; x < kFrameWidth; ++x) {
            int colour = ((x + 4 * index) / 40) % 8;
            if (y >= 160 && y < 192 && x >= 32 && x < 96) colour = (x + y) % 2 ? 7 : 0;  // white and black
            if (y >= 208) colour = y % 2 ? 1 : 6;
            row[x] = static_cast<std::uint8_t>(kHostElectronFirst + (colour ^ 7));  // a primary is lit when its bit is clear
        }
    }
    return frame;
}

// A second of silence, then a sine tone at a quarter of full scale: `count` samples of it from
// sample `first` on.
constexpr std::int64_t kToneStart = VideoRecorder::kInputSampleRate;
constexpr int kToneStartFrame = 50;
constexpr float kToneAmplitude = 0.25f;
std::vector<std::int16_t> Tone(std::int64_t first, int count) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(first + i - kToneStart) / VideoRecorder::kInputSampleRate;
        const double level = 32768.0 * kToneAmplitude * std::sin(2 * std::numbers::pi * kToneHz * t);
        samples[i] = first + i < kToneStart ? 0 : static_cast<std::int16_t>(std::lround(level));
    }
    return samples;
}

// When the tone starts in decoded sound: the first millisecond as loud as half the tone.
double ToneOnset(const test::VideoFacts& facts) {
    const std::size_t window = static_cast<std::size_t>(facts.sampleRate / 1000);
    for (std::size_t at = 0; window > 0 && at + window <= facts.sound.size(); at += window / 4) {
        double power = 0;
        for (std::size_t i = at; i < at + window; ++i) power += facts.sound[i] * facts.sound[i];
        if (std::sqrt(power / static_cast<double>(window)) > kToneAmplitude / std::numbers::sqrt2 / 2)
            return facts.soundStart + static_cast<double>(at + window / 2) / facts.sampleRate;
    }
    return -1;
}

// One frame's sound, then its picture, as the emulator gives them; false (with the reason
// printed) when either is refused.
bool RecordFrame(VideoRecorder& recorder, int index, const Palette& palette) {
    const Status heard = recorder.AddAudio(Tone(std::int64_t{index} * kSamplesPerFrame, kSamplesPerFrame));
    const Status seen = heard ? recorder.AddFrame(SyntheticFrame(index), palette) : heard;
    if (!seen) ADD_FAILURE() << "frame " << index << ": " << seen.reason();
    return seen.ok();
}

// The frame as the video should show it: each pixel a block of the scale.
std::vector<Rgb> Expected(int index, const Palette& palette) {
    const FrameSurface frame = SyntheticFrame(index);
    std::vector<Rgb> pixels;
    for (int y = 0; y < kFrameHeight * kScale; ++y)
        for (int x = 0; x < kFrameWidth * kScale; ++x) pixels.push_back(palette[frame.RowPointer(y / kScale)[x / kScale]]);
    return pixels;
}

double MeanError(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
    if (a.size() != b.size() || a.empty()) return 1e9;
    double total = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        total += std::abs(a[i].red - b[i].red) + std::abs(a[i].green - b[i].green) + std::abs(a[i].blue - b[i].blue);
    return total / (3.0 * static_cast<double>(a.size()));
}

// Upward zero crossings between two times.
int Cycles(const std::vector<float>& sound, int rate, double from, double to) {
    int crossings = 0;
    const auto end = std::min(sound.size(), static_cast<std::size_t>(to * rate));
    for (auto i = static_cast<std::size_t>(from * rate) + 1; i < end; ++i) crossings += sound[i - 1] < 0 && sound[i] >= 0;
    return crossings;
}

// Runs `work` in a child process, which is killed once it has told the test something: work
// calls `tell(text)`, which never returns. Gives what the child told, empty when it died first.
template <class Work>
std::string InChild(Work work) {
    int ends[2];
    if (pipe(ends) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        auto tell = [&](const std::string& text) {
            (void)!write(ends[1], text.data(), text.size());
            close(ends[1]);
            for (;;) pause();  // until killed, with everything the work made still alive
        };
        work(tell);
        tell("the work told nothing");
    }
    close(ends[1]);
    std::string told;
    char buffer[256];
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) told.append(buffer, static_cast<std::size_t>(got));
    close(ends[0]);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return told;
}

struct Format {
    const char* extension;
    const char* videoCodec;
    const char* audioCodec;
    int sampleRate;
};

void PrintTo(const Format& format, std::ostream* out) { *out << format.extension; }

class VideoFile : public testing::TestWithParam<Format> {
protected:
    ScratchDirectory directory;
    Palette palette = BuildHostPalette();
    std::string Path(const char* name) const { return (directory.path() / name).string() + GetParam().extension; }
};

TEST_P(VideoFile, TenSecondsOfPictureAndTonePlayBack) {
    constexpr int kFrames = 500;
    const std::string path = Path("ten-seconds");
    {
        VideoRecorder recorder;
        ASSERT_TRUE(recorder.Start(path, kFrameWidth, kFrameHeight, kScale).ok());
        for (int i = 0; i < kFrames; ++i) ASSERT_TRUE(RecordFrame(recorder, i, palette));
        ASSERT_TRUE(recorder.Stop().ok());
        EXPECT_FALSE(recorder.Recording());
        EXPECT_EQ(recorder.Progress().frames, kFrames);
        EXPECT_DOUBLE_EQ(recorder.Progress().seconds, 10.0);
        EXPECT_EQ(recorder.Progress().fileBytes, fs::file_size(path));
        EXPECT_EQ(recorder.ProgressText().substr(0, 14), "0:10 recorded,");
    }

    std::string error;
    const auto facts = test::ProbeVideo(path, error);
    ASSERT_TRUE(facts) << path << ": " << error;
    EXPECT_EQ(facts->videoStreams, 1);
    EXPECT_EQ(facts->audioStreams, 1);
    EXPECT_EQ(facts->decodeErrors, 0);

    EXPECT_EQ(facts->videoCodec, GetParam().videoCodec);
    EXPECT_EQ(facts->width, kFrameWidth * kScale);
    EXPECT_EQ(facts->height, kFrameHeight * kScale);
    EXPECT_DOUBLE_EQ(facts->frameRate, 50.0);
    EXPECT_NEAR(facts->videoSeconds, 10.0, 0.02);
    if (facts->statedVideoSeconds > 0) {
        EXPECT_NEAR(facts->statedVideoSeconds, 10.0, 0.02);
    }
    // The whole file, the sound's priming before the picture included.
    EXPECT_NEAR(facts->containerSeconds, 10.0, 0.03);
    EXPECT_EQ(facts->decodedFrames, kFrames);
    // Every frame once, each 1/50 s on, and a key frame exactly at each whole second.
    std::vector<int> seen(kFrames, 0);
    for (std::size_t i = 0; i < facts->packetTimes.size(); ++i) {
        const double frames = (facts->packetTimes[i] - facts->videoStart) * 50;
        const long frame = std::lround(frames);
        ASSERT_TRUE(frame >= 0 && frame < kFrames) << "a frame at " << facts->packetTimes[i] << " s";
        EXPECT_NEAR(frames, frame, 0.05) << "frame " << frame << " at " << facts->packetTimes[i] << " s";
        ++seen[frame];
        EXPECT_EQ(facts->keyFrames[i], frame % 50 == 0) << "frame " << frame;
    }
    for (int i = 0; i < kFrames; ++i) EXPECT_EQ(seen[i], 1) << "frame " << i;

    // The last frame shown is the last given, within the codec's loss, and not the one before.
    const double error499 = MeanError(facts->lastPicture, Expected(kFrames - 1, palette));
    const double error498 = MeanError(facts->lastPicture, Expected(kFrames - 2, palette));
    EXPECT_LT(error499, 3.0);
    EXPECT_GT(error498, 5 * error499);

    // The tone is there, for ten seconds, at its own pitch (a wrong rate would shift it).
    EXPECT_EQ(facts->audioCodec, GetParam().audioCodec);
    EXPECT_EQ(facts->sampleRate, GetParam().sampleRate);
    EXPECT_NEAR(static_cast<double>(facts->sound.size()) / facts->sampleRate, 10.0, 0.1);
    EXPECT_NEAR(Cycles(facts->sound, facts->sampleRate, 2.0, 9.0), 7 * kToneHz, 2);
    // It starts with the frame it was given with: sound and picture in step as played.
    ASSERT_GT(facts->pictureTimes.size(), static_cast<std::size_t>(kToneStartFrame));
    EXPECT_NEAR(ToneOnset(*facts) - facts->pictureTimes[kToneStartFrame], 0.0, 0.003)
        << "the picture starts at " << facts->pictureTimes[0] << " s, the sound at " << facts->soundStart << " s";
}

TEST_P(VideoFile, ARecordingKilledPartWayPlaysUpToItsLastWholeSecond) {
    constexpr int kFramesBeforeKill = 175;  // three and a half seconds
    const std::string path = Path("killed");
    const std::string report = InChild([&](auto tell) {
        VideoRecorder recorder;
        if (!recorder.Start(path, kFrameWidth, kFrameHeight, kScale)) tell("not started");
        for (int i = 0; i < kFramesBeforeKill; ++i)
            if (!RecordFrame(recorder, i, palette)) tell("frame refused");
        tell("recorded");  // and killed, recording
    });
    ASSERT_EQ(report, "recorded");

    std::string error;
    const auto facts = test::ProbeVideo(path, error);
    ASSERT_TRUE(facts) << path << ": " << error;
    EXPECT_EQ(facts->decodeErrors, 0);
    const int frames = static_cast<int>(facts->packetTimes.size());
    EXPECT_GE(frames, 50) << "not one whole second";
    EXPECT_EQ(frames % 50, 0) << frames << " frames";
    EXPECT_EQ(facts->decodedFrames, frames);
    EXPECT_NEAR(facts->videoSeconds, frames / 50.0, 0.001);
    EXPECT_NEAR(static_cast<double>(facts->sound.size()) / facts->sampleRate, frames / 50.0, 0.1);
    // The last whole second still shows its own pictures.
    EXPECT_LT(MeanError(facts->lastPicture, Expected(frames - 1, palette)), 3.0);
}

TEST_P(VideoFile, AFullDiscIsReportedAndNothingRecords) {
    const std::string path = Path("full");
    fs::create_symlink("/dev/full", path);
    VideoRecorder recorder;
    const Status started = recorder.Start(path, kFrameWidth, kFrameHeight, kScale);
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.reason(), ErrnoReason(ENOSPC));
    EXPECT_FALSE(recorder.Recording());
    EXPECT_FALSE(recorder.AddFrame(SyntheticFrame(0), palette).ok());
    EXPECT_TRUE(recorder.Stop().ok());
}

// The disc fills part-way through (a file size limit stands in for it): the frame that meets it
// is refused with the reason, the recording ends there, and what was written stays.
TEST_P(VideoFile, AWriteFailingPartWayEndsTheRecordingWithTheReason) {
    const std::string path = Path("limited");
    const std::string report = InChild([&](auto tell) {
        constexpr rlim_t kLimit = 200 * 1024;
        const rlimit limit{kLimit, kLimit};
        signal(SIGXFSZ, SIG_IGN);  // the write fails instead
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) tell("no limit");
        VideoRecorder recorder;
        if (!recorder.Start(path, kFrameWidth, kFrameHeight, kScale)) tell("not started");
        for (int i = 0; i < 50 * 60; ++i) {
            const Status heard = recorder.AddAudio(Tone(std::int64_t{i} * kSamplesPerFrame, kSamplesPerFrame));
            const Status seen = heard ? recorder.AddFrame(SyntheticFrame(i), palette) : heard;
            if (!seen) {
                tell(seen.reason() + (recorder.Recording() ? " still recording" : "") +
                     (recorder.AddFrame(SyntheticFrame(i), palette) ? " took another frame" : "") +
                     (recorder.Stop() ? "" : " stop failed"));
            }
        }
        tell("a minute fitted");
    });
    EXPECT_EQ(report, ErrnoReason(EFBIG));
    EXPECT_GT(fs::file_size(path), 0u);
}

INSTANTIATE_TEST_SUITE_P(Containers, VideoFile,
                         testing::Values(Format{".mp4", "h264", "aac", 44100}, Format{".webm", "vp9", "opus", 48000}),
                         [](const testing::TestParamInfo<Format>& info) { return std::string(info.param.extension + 1); });

TEST(VideoRecorder, RefusesWhatItCannotRecordAndLeavesTheFileAlone) {
    enum class Setup { kExistingFile, kDirectory, kFifo, kNothing };
    struct Case {
        const char* path;
        int width, height, scale;
        Setup setup;
        const char* reason;  // a part of it
    };
    const Case cases[] = {
        {"clip.avi", 320, 256, 2, Setup::kExistingFile, ".mp4"},
        {"clip", 320, 256, 2, Setup::kExistingFile, ".webm"},
        {"clip.mp4.txt", 320, 256, 2, Setup::kExistingFile, ".mp4"},
        {"clip.mp4", 320, 256, 0, Setup::kExistingFile, "scale 0"},
        {"clip.mp4", 320, 256, 9, Setup::kExistingFile, "scale 9"},
        {"clip.webm", 0, 256, 2, Setup::kExistingFile, "picture size 0x256"},
        {"clip.webm", 320, -1, 2, Setup::kExistingFile, "picture size 320x-1"},
        {"clip.mp4", 321, 256, 1, Setup::kExistingFile, "must be even"},
        {"clip.mp4", 2048, 256, 4, Setup::kExistingFile, "more than 4096"},
        {"missing/clip.mp4", 320, 256, 2, Setup::kNothing, "No such file or directory"},
        {"folder.mp4", 320, 256, 2, Setup::kDirectory, "Is a directory"},
        {"reader-less.webm", 320, 256, 2, Setup::kFifo, "No such device or address"},  // refused, not waited on
    };
    ScratchDirectory directory;
    for (const Case& c : cases) {
        const fs::path path = directory.path() / c.path;
        fs::remove_all(path);
        if (c.setup == Setup::kExistingFile) std::ofstream(path) << "keep";
        if (c.setup == Setup::kDirectory) fs::create_directory(path);
        if (c.setup == Setup::kFifo) {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        }
        VideoRecorder recorder;
        const Status started = recorder.Start(path.string(), c.width, c.height, c.scale);
        ASSERT_FALSE(started.ok()) << c.path;
        EXPECT_NE(started.reason().find(c.reason), std::string::npos) << c.path << ": " << started.reason();
        EXPECT_FALSE(recorder.Recording()) << c.path;
        if (c.setup == Setup::kExistingFile) {
            std::ifstream in(path);
            std::string text;
            in >> text;
            EXPECT_EQ(text, "keep") << c.path;
        }
    }
}

TEST(VideoRecorder, AnUnwritableDirectoryIsReported) {
    VideoRecorder recorder;
    const Status started = recorder.Start("/sys/kestrove-clip.mp4", 320, 256, 2);
    ASSERT_FALSE(started.ok());
    EXPECT_TRUE(started.reason() == ErrnoReason(EACCES) || started.reason() == ErrnoReason(EROFS)) << started.reason();
    EXPECT_FALSE(recorder.Recording());
}

TEST(VideoRecorder, ContainersFollowTheExtension) {
    const std::pair<const char*, bool> cases[] = {
        {"a.mp4", true},   {"a.MP4", true},  {"dir/a.webm", true}, {"a.WebM", true},
        {"a.mkv", false},  {"a.mov", false}, {"a.mp4/", false},    {"dir.mp4/a", false},
    };
    for (const auto& [path, accepted] : cases) EXPECT_EQ(VideoRecorder::CheckPath(path).ok(), accepted) << path;
}

TEST(VideoRecorder, TheDefaultScaleMakesThePictureAtLeast640Wide) {
    const std::pair<int, int> cases[] = {{320, 2}, {640, 1}, {160, 4}, {300, 3}, {1280, 1}, {10, 8}, {0, 1}};
    for (const auto& [width, scale] : cases) EXPECT_EQ(VideoRecorder::DefaultScale(width), scale) << width;
}

// Sound given in the wrong amount (none at all, or far too much) is held to the picture, so the
// two stay in step whatever the feed.
TEST(VideoRecorder, SoundIsHeldInStepWithThePicture) {
    ScratchDirectory directory;
    const Palette palette = BuildHostPalette();
    struct Case {
        const char* name;
        int samplesPerFrame;
    };
    for (const Case& c : {Case{"silent.mp4", 0}, Case{"double.mp4", 2 * kSamplesPerFrame}}) {
        const std::string path = (directory.path() / c.name).string();
        VideoRecorder recorder;
        ASSERT_TRUE(recorder.Start(path, kFrameWidth, kFrameHeight, kScale).ok());
        for (int i = 0; i < 250; ++i) {
            ASSERT_TRUE(recorder.AddAudio(Tone(std::int64_t{i} * c.samplesPerFrame, c.samplesPerFrame)).ok());
            ASSERT_TRUE(recorder.AddFrame(SyntheticFrame(i), palette).ok());
        }
        ASSERT_TRUE(recorder.Stop().ok());
        std::string error;
        const auto facts = test::ProbeVideo(path, error);
        ASSERT_TRUE(facts) << c.name << ": " << error;
        EXPECT_NEAR(static_cast<double>(facts->sound.size()) / facts->sampleRate, facts->videoSeconds, 0.3) << c.name;
    }
}

}  // namespace
}  // namespace kestrove
