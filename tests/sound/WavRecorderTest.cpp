// The WAV recording: its header and length, written whole or not at all, and the reasons a file
// cannot be written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/UefFile.h"
#include "sound/WavRecorder.h"
#include "tests/host/AudioMeasure.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;
// Cycles recorded per call to the recorder; the tests below count on 100 of them making two
// seconds of samples, so one is a fiftieth of a second.
constexpr Cycles kFrame = 40000;

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// `seconds` of the tone of counter `value`, recorded frame by frame.
void RecordTone(WavRecorder& recorder, std::uint8_t value, int frames) {
    ToneGenerator tone;
    tone.WriteCommsMode(ToneGenerator::kCommsSound, 0);
    tone.WriteCounter(value, 0);
    Cycles last = 0;
    for (Cycles now = kFrame; now <= frames * kFrame; now += kFrame) {
        tone.RunUntil(now);
        recorder.Record(tone.Steps(), last, 0, now, false, 0.0);
        tone.TakeSteps();
        last = now;
    }
}

// Checks the canonical 44-byte PCM header. RIFF size is 36 plus the data, the file length less 8.
// Bytes per second is 44100 x 2 bytes x 1 channel = 88200.
TEST(WavRecorder, WritesA44kHz16BitMonoFileOfWhatWasPlayed) {
    ScratchDirectory directory;
    WavRecorder recorder;
    ASSERT_TRUE(recorder.Start("tone.wav"));
    EXPECT_TRUE(recorder.Recording());
    RecordTone(recorder, 31, 100);  // two seconds of 977 Hz
    // Start only names the file; the samples are kept in memory until Stop writes them.
    EXPECT_FALSE(fs::exists("tone.wav")) << "the file is written when the recording stops";
    const Status stopped = recorder.Stop();
    ASSERT_TRUE(stopped) << stopped.reason();
    EXPECT_FALSE(recorder.Recording());

    const std::vector<std::uint8_t> file = ReadFile("tone.wav");
    ASSERT_GE(file.size(), WavRecorder::kHeaderBytes);
    const std::size_t dataBytes = file.size() - WavRecorder::kHeaderBytes;
    struct Field {
        const char* name;
        std::size_t offset;
        std::uint32_t value;
        int bytes;
    };
    const Field fields[] = {
        {"RIFF size", 4, static_cast<std::uint32_t>(36 + dataBytes), 4},
        {"fmt size", 16, 16, 4},
        {"format (PCM)", 20, 1, 2},
        {"channels", 22, 1, 2},
        {"sample rate", 24, 44100, 4},
        {"bytes per second", 28, 88200, 4},
        {"block align", 32, 2, 2},
        {"bits per sample", 34, 16, 2},
        {"data size", 40, static_cast<std::uint32_t>(dataBytes), 4},
    };
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
    for (const Field& f : fields)
        EXPECT_EQ(f.bytes == 4 ? LoadLe32(&file[f.offset]) : LoadLe16(&file[f.offset]), f.value) << f.name;
    // Two seconds of samples, as emulated time made them.
    EXPECT_NEAR(static_cast<double>(dataBytes) / 2, 2 * 44100.0, 2.0);

    std::vector<std::int16_t> samples(dataBytes / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(LoadLe16(&file[WavRecorder::kHeaderBytes + 2 * i]));
    // The first 4410 samples, a tenth of a second, are left out of the measure. Counter 31 gives
    // 31250 / 32 = 976.6 Hz.
    const auto frequency = ToneFrequency(std::span<const std::int16_t>(samples).subspan(4410), 44100);
    ASSERT_TRUE(frequency.has_value());
    EXPECT_NEAR(*frequency, 31250.0 / 32, 31250.0 / 32 * 0.005);
    EXPECT_EQ(directory.path(), fs::current_path());
    // The scratch directory is the working directory, so tone.wav must be its only entry.
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1) << "a temporary file was left";
}

TEST(WavRecorder, SoxReadsTheFile) {
    // Skipped when soxi is not on the path.
    if (std::system("command -v soxi >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs sox (soxi)";
    ScratchDirectory directory;
    WavRecorder recorder;
    ASSERT_TRUE(recorder.Start("tone.wav"));
    RecordTone(recorder, 63, 50);
    ASSERT_TRUE(recorder.Stop());
    // Rate, channels, bits and sample count are appended to rate.txt in that order, and read back
    // in the same order.
    ASSERT_EQ(std::system("soxi -r tone.wav > rate.txt && soxi -c tone.wav >> rate.txt && soxi -b tone.wav >> rate.txt && soxi -s tone.wav >> rate.txt"), 0);
    std::ifstream in("rate.txt");
    int rate = 0, channels = 0, bits = 0;
    long samples = 0;
    in >> rate >> channels >> bits >> samples;
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(bits, 16);
    // 50 frames are one second, so about 44100 samples.
    EXPECT_NEAR(static_cast<double>(samples), 44100.0, 2.0);
}

TEST(WavRecorder, TheOldFileStaysUntilTheRecordingIsWrittenWhole) {
    ScratchDirectory directory;
    // Fifteen bytes, which the check below looks for.
    WriteText("take.wav", "an earlier take");
    WavRecorder recorder;
    ASSERT_TRUE(recorder.Start("take.wav"));
    RecordTone(recorder, 31, 10);
    EXPECT_EQ(ReadFile("take.wav").size(), 15u) << "the old file was touched before the recording stopped";
    // The directory goes: the write fails, the old file is gone with it, and the recording is kept.
    fs::create_directory("sub");
    // Writes the first take over the old file.
    ASSERT_TRUE(recorder.Stop());
    ASSERT_TRUE(recorder.Start("sub/take.wav"));
    RecordTone(recorder, 31, 10);
    const std::size_t recorded = recorder.Samples().size();
    // Removing the directory makes the coming write fail.
    fs::remove_all("sub");
    const Status failed = recorder.Stop();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.reason(), "No such file or directory");
    EXPECT_EQ(recorder.Samples().size(), recorded) << "a failed write lost the recording";
    fs::create_directory("sub");
    // A Stop that failed can be tried again, and it writes the samples it kept.
    ASSERT_TRUE(recorder.Stop()) << "the second try";
    // Two bytes per sample after the header.
    EXPECT_EQ(ReadFile("sub/take.wav").size(), WavRecorder::kHeaderBytes + 2 * recorded);
    EXPECT_EQ(std::distance(fs::directory_iterator("sub"), fs::directory_iterator()), 1) << "a temporary file was left";
}

TEST(WavRecorder, APlaceThatCannotBeWrittenGivesTheReasonAtOnce) {
    ScratchDirectory directory;
    fs::create_directory("dir");
    fs::create_directory("locked");
    // Read and execute only, so no file can be made inside.
    fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
    struct Case {
        std::string path;
        std::string reason;
    };
    std::vector<Case> cases = {
        {"missing/take.wav", "No such file or directory"},
        {"dir", "is a directory"},
    };
    // Root writes anywhere: the permission case only means something for others.
    if (geteuid() != 0) cases.push_back({"locked/take.wav", "Permission denied"});
    for (const Case& c : cases) {
        WavRecorder recorder;
        const Status started = recorder.Start(c.path);
        ASSERT_FALSE(started) << c.path;
        EXPECT_EQ(started.reason(), c.reason) << c.path;
        EXPECT_FALSE(recorder.Recording());
    }
    // Write permission is given back before the scratch directory goes.
    fs::permissions("locked", fs::perms::owner_all);
    // The failing Start made nothing inside dir.
    EXPECT_EQ(std::distance(fs::directory_iterator("dir"), fs::directory_iterator()), 0);
}

TEST(WavRecorder, ARecordingStopsGrowingAtItsLimitAndIsWrittenWhenTheRecorderGoes) {
    ScratchDirectory directory;
    {
        // A limit of 1000 samples. Ten frames would make about 8820 samples; the recording stops
        // at the limit and is marked truncated.
        WavRecorder recorder(1000);
        ASSERT_TRUE(recorder.Start("long.wav"));
        RecordTone(recorder, 31, 10);
        EXPECT_EQ(recorder.Samples().size(), 1000u);
        EXPECT_TRUE(recorder.Truncated());
    }
    // The recorder wrote on destruction without a Stop: the header plus 1000 samples of 2 bytes.
    EXPECT_EQ(ReadFile("long.wav").size(), WavRecorder::kHeaderBytes + 2000);
}

}  // namespace
}  // namespace kestrove::test
