// The video recorder's speed, headless: a mode 1 picture (320x256) at the default scale, a
// scrolling screen of text in four colours with sprites moving over it, and a square-wave tone,
// encoded into each container. The figure is emulated seconds recorded per host second (the
// recorder must keep up with the emulator at full speed several times over).
//
// Usage: kestrove_video_bench [--seconds N] [--keep DIRECTORY]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/PictureConverter.h"
#include "capture/VideoRecorder.h"
#include "video/HostPalette.h"

namespace {

using namespace kestrove;

constexpr int kWidth = 320;
constexpr int kHeight = 256;
constexpr int kSamplesPerFrame = VideoRecorder::kInputSampleRate / VideoRecorder::kFramesPerSecond;
constexpr int kDefaultSeconds = 30;
constexpr int kSprites = 8;
constexpr int kGlyphs = 64;

// Four colours, as mode 1's default palette: black, red, yellow, white.
constexpr std::uint8_t kColours[4] = {kHostElectronFirst + 7, kHostElectronFirst + 3, kHostElectronFirst + 1,
                                      kHostElectronFirst + 0};

// A screen of "characters" (8x8 cells of strokes in one colour on black), still or scrolling
// up a line a frame (the hardest case: every block moves), and sprites of 16x16 moving across it.
class Scene {
public:
    explicit Scene(bool scrolling) : scrolling_(scrolling) {
        (void)frame_.Create(kWidth, kHeight);
        std::uint32_t seed = 12345;
        // A small "font": glyphs of strokes within 7x7, as characters are.
        std::uint8_t glyphs[kGlyphs][8] = {};
        for (auto& glyph : glyphs) {
            for (int y = 0; y < 7; ++y) {
                seed = seed * 1664525u + 1013904223u;
                glyph[y] = static_cast<std::uint8_t>((seed >> 24) & (seed >> 16) & 0x7E);
            }
        }
        screen_.resize(static_cast<std::size_t>(kWidth) * kHeight * 2);
        for (int cellY = 0; cellY < 2 * kHeight / 8; ++cellY) {
            for (int cellX = 0; cellX < kWidth / 8; ++cellX) {
                seed = seed * 1664525u + 1013904223u;
                const std::uint8_t colour = kColours[1 + (seed >> 28) % 3];
                const bool blank = (seed >> 20) % 3 == 0;
                const auto& glyph = glyphs[(seed >> 8) % kGlyphs];
                for (int y = 0; y < 8; ++y) {
                    for (int x = 0; x < 8; ++x) {
                        const bool lit = !blank && (glyph[y] >> x) & 1;
                        screen_[static_cast<std::size_t>(cellY * 8 + y) * kWidth + cellX * 8 + x] = lit ? colour : kColours[0];
                    }
                }
            }
        }
    }

    const FrameSurface& Frame(int index) {
        for (int y = 0; y < kHeight; ++y) {
            const int source = (y + (scrolling_ ? index : 0)) % (2 * kHeight);
            std::memcpy(frame_.RowPointer(y), &screen_[static_cast<std::size_t>(source) * kWidth], kWidth);
        }
        for (int sprite = 0; sprite < kSprites; ++sprite) {
            const int x = (sprite * 37 + index * (1 + sprite % 3)) % (kWidth - 16);
            const int y = (sprite * 29 + index * (2 - sprite % 2)) % (kHeight - 16);
            for (int dy = 0; dy < 16; ++dy)
                for (int dx = 0; dx < 16; ++dx)
                    if ((dx - 8) * (dx - 8) + (dy - 8) * (dy - 8) < 56) frame_.RowPointer(y + dy)[x + dx] = kColours[3];
        }
        return frame_;
    }

private:
    bool scrolling_;
    FrameSurface frame_;
    std::vector<std::uint8_t> screen_;
};

// A square wave of 440 Hz, as the Electron's sound is.
std::vector<std::int16_t> Tone(int frame) {
    std::vector<std::int16_t> samples(kSamplesPerFrame);
    for (int i = 0; i < kSamplesPerFrame; ++i) {
        const long at = static_cast<long>(frame) * kSamplesPerFrame + i;
        samples[i] = (at * 880 / VideoRecorder::kInputSampleRate) % 2 ? 8000 : -8000;
    }
    return samples;
}

// The host time since a start, on the clock and in processor time over all threads.
struct Clocks {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double processor = ProcessorSeconds();

    static double ProcessorSeconds() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
};

// A row of the table. On a shared host the clock's figure falls when others take the cores; the
// processor time (all threads) does not. Its figure, emulated seconds per processor second, is
// the speed one idle core would give: two idle cores give between that and twice it, as far as
// the encoder spreads its work over threads.
void Row(const char* what, double seconds, const Clocks& start, const std::string& note) {
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start.wall).count();
    const double processor = Clocks::ProcessorSeconds() - start.processor;
    std::printf("%-40s %8.1f %8.2f %8.1f %8.2f %10.1f  %s\n", what, seconds, wall, seconds / wall, processor,
                seconds / std::max(processor, 1e-9), note.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = kDefaultSeconds;
    std::filesystem::path keep;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) {
            keep = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--seconds N] [--keep DIRECTORY]\n", argv[0]);
            return 2;
        }
    }
    const int frames = seconds * VideoRecorder::kFramesPerSecond;
    const int scale = VideoRecorder::DefaultScale(kWidth);
    const Palette palette = BuildHostPalette();
    const std::filesystem::path directory = keep.empty() ? std::filesystem::temp_directory_path() : keep;

    std::printf("mode 1 picture %dx%d at scale %d, %d s\n", kWidth, kHeight, scale, seconds);
    std::printf("%-40s %8s %8s %8s %8s %10s\n", "what", "emulated", "clock s", "x real", "cpu s", "x real/cpu");
    {
        // The scene alone, to show what the figures below include.
        Scene scene(true);
        const Clocks start;
        volatile std::uint8_t seen = 0;  // the frames are looked at, so they are made
        for (int i = 0; i < frames; ++i) seen = scene.Frame(i).RowPointer(0)[0];
        (void)seen;
        Row("the test scene alone (not encoded)", seconds, start, "");
    }
    {
        Scene scene(true);
        PictureConverter converter;
        converter.SetPalette(palette);
        const int width = kWidth * scale;
        const int height = kHeight * scale;
        std::vector<std::uint8_t> y(static_cast<std::size_t>(width) * height), cb(y.size() / 4), cr(y.size() / 4);
        const YuvPlanes planes{y.data(), cb.data(), cr.data(), width, width / 2, width / 2, width, height};
        const Clocks start;
        for (int i = 0; i < frames; ++i) converter.Convert(scene.Frame(i), planes);
        Row("palette to 4:2:0, scaled", seconds, start, std::to_string(width) + "x" + std::to_string(height));
    }
    for (const bool scrolling : {false, true}) {
        for (const char* extension : {".mp4", ".webm"}) {
            const std::filesystem::path path =
                directory / (std::string("kestrove-video-bench-") + (scrolling ? "scrolling" : "still") + extension);
            Scene scene(scrolling);
            VideoRecorder recorder;
            const Clocks start;
            if (Status started = recorder.Start(path.string(), kWidth, kHeight, scale); !started) {
                std::fprintf(stderr, "%s: %s\n", path.c_str(), started.reason().c_str());
                return 1;
            }
            for (int i = 0; i < frames; ++i) {
                Status added = recorder.AddAudio(Tone(i));
                if (added) added = recorder.AddFrame(scene.Frame(i), palette);
                if (!added) {
                    std::fprintf(stderr, "%s: %s\n", path.c_str(), added.reason().c_str());
                    return 1;
                }
            }
            if (Status stopped = recorder.Stop(); !stopped) {
                std::fprintf(stderr, "%s: %s\n", path.c_str(), stopped.reason().c_str());
                return 1;
            }
            char what[64];
            std::snprintf(what, sizeof what, "%s, %s text", extension[1] == 'm' ? "MP4 (H.264, AAC)" : "WebM (VP9, Opus)",
                          scrolling ? "scrolling" : "still");
            char note[64];
            std::snprintf(note, sizeof note, "%.0f kbit/s",
                          static_cast<double>(recorder.Progress().fileBytes) * 8 / 1000 / seconds);
            Row(what, seconds, start, note);
            if (keep.empty()) std::filesystem::remove(path);
        }
    }
    return 0;
}
