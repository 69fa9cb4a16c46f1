// The recorder: what the ULA sends in output mode with the motor running, as the chunks of a
// tape UEF, and the file written whole when the motor stops.
#include "media/TapeRecorder.h"

#include <unistd.h>

#include <filesystem>

#include "media/TapeDeck.h"
#include "media/UefFile.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/MachineRig.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;

// The files in a directory, by name.
std::vector<std::string> Listing(const fs::path& directory) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A directory no new file can be made in: one without write permission, or for a user whom
// permissions do not stop, one on a file system that takes no new files.
fs::path ReadOnlyDirectory() {
    if (geteuid() == 0) return "/sys";
    fs::create_directory("locked");
    fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
    return "locked";
}

class TapeRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m.WriteByte(0xFE00, kIrqTransmitEmpty);  // as the OS has it while writing a tape
        tape.recorder().Start("out.uef");
    }

    // One byte's time of the ULA's sending, ten bits at 1200 baud (130.2 lines): the byte
    // written before it, if any, goes. True when transmit empty was raised for the next one.
    bool Step(std::optional<std::uint8_t> byte = std::nullopt) {
        m.ReadByte(0xFE00);
        if (byte) m.WriteByte(0xFE04, *byte);
        for (int line = 0; line < kByteLines; ++line) {
            m.PassLines(1);
            if (m.ula().State().irqStatus & kIrqTransmitEmpty) return true;
        }
        return false;
    }
    static constexpr int kByteLines = 131;

    // &FE07: comms mode 2 (cassette output) and the motor bit.
    void Control(bool output, bool motor) { m.WriteByte(0xFE07, (output ? 0x04 : 0x00) | (motor ? 0x40 : 0x00)); }

    MachineRig t;
    Machine& m = t.machine;
    TapeDeck& tape = t.tape;
};

TEST_F(TapeRecorderTest, BytesSentWithTheMotorRunningBecomeDataBlocksWithCarrierBetween) {
    Control(true, false);
    EXPECT_FALSE(Step()) << "with the motor off nothing is sent";
    Control(true, true);
    // A byte's time is 20 cycles of 2400 Hz of carrier when nothing is sent.
    EXPECT_TRUE(Step());
    EXPECT_TRUE(Step());
    EXPECT_TRUE(Step());
    EXPECT_TRUE(Step(0x2A)) << "transmit empty after each byte";
    EXPECT_TRUE(Step(0x41));
    EXPECT_TRUE(Step());
    EXPECT_TRUE(Step());
    EXPECT_TRUE(Step(0x42));
    EXPECT_FALSE(tape.recorder().SaveDue());
    Control(false, false);
    EXPECT_TRUE(tape.recorder().SaveDue()) << "the motor stopped";

    const std::vector<TapeChunk> chunks = tape.recorder().Chunks();
    ASSERT_EQ(chunks.size(), 5u);
    EXPECT_EQ(chunks[0].id, 0x0000) << "the origin first";
    EXPECT_EQ(chunks[1].id, kChunkTapeTone);
    EXPECT_EQ(chunks[1].data, Le16(60)) << "3 x 20 cycles";
    EXPECT_EQ(chunks[2].id, kChunkTapeData);
    EXPECT_EQ(chunks[2].data, (std::vector<std::uint8_t>{0x2A, 0x41}));
    EXPECT_EQ(chunks[3].data, Le16(40)) << "2 x 20 cycles";
    EXPECT_EQ(chunks[4].id, kChunkTapeData);
    EXPECT_EQ(chunks[4].data, (std::vector<std::uint8_t>{0x42}));

    ASSERT_TRUE(tape.recorder().Save());
    EXPECT_FALSE(tape.recorder().SaveDue());
    UefFile file;
    ASSERT_TRUE(file.OpenForReading("out.uef"));
    EXPECT_EQ(file.FileMinorVersion(), kUefMinorVersion);
    ASSERT_EQ(file.Chunks().size(), chunks.size());
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const UefFile::Chunk& c = file.Chunks()[i];
        EXPECT_EQ(c.id, chunks[i].id) << "chunk " << i;
        EXPECT_EQ(std::vector<std::uint8_t>(file.ChunkData(c), file.ChunkData(c) + c.length), chunks[i].data) << "chunk " << i;
    }
    EXPECT_EQ(Listing("."), (std::vector<std::string>{"out.uef"})) << "no temporary file left";
}

TEST_F(TapeRecorderTest, EachRecordingAddsToTheTapeAndCarrierIsSplitIntoChunksAChunkCanHold) {
    Control(true, true);
    // A byte's time is ten bits at 1200 baud, 20 cycles: 3277 of them are 65540.
    for (int i = 0; i < 3277; ++i) {
        m.PassLines(131);
    }
    Control(true, false);
    Control(true, true);
    Step(0x55);
    Control(true, false);
    const std::vector<TapeChunk> chunks = tape.recorder().Chunks();
    ASSERT_GE(chunks.size(), 4u);
    std::uint32_t cycles = 0;
    for (std::size_t i = 1; i + 1 < chunks.size(); ++i) {
        ASSERT_EQ(chunks[i].id, kChunkTapeTone);
        cycles += LoadLe16(chunks[i].data.data());
    }
    EXPECT_NEAR(cycles, 3277 * 131 * 96 / 625, 20) << "the carrier's real length";
    EXPECT_EQ(chunks.back().data, std::vector<std::uint8_t>{0x55});
}

TEST_F(TapeRecorderTest, AFileThatCannotBeWrittenIsLeftAsItWasAndSaysWhy) {
    const fs::path directory = ReadOnlyDirectory();
    const std::string path = (directory / "out.uef").string();
    tape.recorder().Start(path);
    Control(true, true);
    Step(0x2A);
    Control(true, false);
    const Status saved = tape.recorder().Save();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.reason(), "Permission denied");
    EXPECT_FALSE(fs::exists(path));
    if (directory != "/sys") {
        EXPECT_TRUE(Listing(directory).empty()) << "nothing partial left behind";
    }
    EXPECT_TRUE(tape.recorder().Unsaved()) << "the recording is kept for another try";
}

TEST(TapeRecorder, KeepsNoMoreThanItsLimit) {
    TapeRecorder recorder;
    recorder.Start("out.uef");
    for (std::size_t i = 0; i < TapeRecorder::kMaxRecordedBytes + 100; ++i) recorder.Send(static_cast<std::uint8_t>(i));
    EXPECT_TRUE(recorder.Overflowed());
    // What was recorded, as the file holds it: chunk headers and data, after the origin.
    const std::vector<TapeChunk> chunks = recorder.Chunks();
    std::size_t kept = 0;
    for (std::size_t i = 1; i < chunks.size(); ++i) kept += 6 + chunks[i].data.size();
    EXPECT_LE(kept, TapeRecorder::kMaxRecordedBytes);
    EXPECT_GT(kept, TapeRecorder::kMaxRecordedBytes - 100);
}

}  // namespace
}  // namespace kestrove::test
