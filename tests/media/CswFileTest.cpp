// CSW tapes: the recorded square wave read as the bits the cassette input decodes, in each of
// the file's layouts, and the files that cannot be read refused with the reason.
#include "media/CswFile.h"

#include <zlib.h>

#include "media/TapePlayer.h"
#include "media/UefFile.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

// The bytes the ULA's receiver assembles from a data chunk.
std::vector<std::uint8_t> BytesOf(const TapeChunk& chunk) {
    // Collects only the byte frames and skips the other frame kinds. A chunk the reader cannot
    // begin gives no bytes.
    TapeFrameReader reader;
    std::vector<std::uint8_t> bytes;
    if (!reader.Begin(chunk.id, chunk.data.data(), static_cast<std::uint32_t>(chunk.data.size()))) return bytes;
    for (TapeFrame frame = reader.Next(); frame.kind != TapeFrame::kEnd; frame = reader.Next())
        if (frame.kind == TapeFrame::kByte) bytes.push_back(frame.byte);
    return bytes;
}

TEST(CswFile, EveryLayoutReadsAsTheRecordedTonesBytesAndSilences) {
    // Tone, data, tone, gap, data: each chunk kind the cassette writer makes, including a gap
    // between two blocks.
    const std::vector<TapeChunk> recorded = {
        {kChunkTapeTone, Le16(200)},
        {kChunkTapeData, {0x2A, 0xFF, 0x00}},
        {kChunkTapeTone, Le16(100)},
        {kChunkTapeGap, Le16(2400)},
        {kChunkTapeData, {0x55}},
    };
    const struct {
        CswLayout layout;
        std::uint32_t rate;
    } cases[] = {
        {CswLayout::kVersion1, 44100},
        {CswLayout::kVersion2, 44100},
        {CswLayout::kVersion2Compressed, 44100},
        {CswLayout::kVersion2Compressed, 22050},
        {CswLayout::kVersion2Compressed, 96000},
    };
    for (const auto& c : cases) {
        const std::string what = "layout " + std::to_string(static_cast<int>(c.layout)) + " at " + std::to_string(c.rate) + " Hz";
        // The chunks are turned into pulse lengths at the case's sample rate, then packed in the
        // case's layout.
        const std::vector<std::uint8_t> file = MakeCswFile(CswPulsesOf(recorded, c.rate), c.rate, c.layout);
        ASSERT_TRUE(IsCswFile(file)) << what;
        const Result<std::vector<TapeChunk>> read = ReadCswTape(file, 1 << 20);
        ASSERT_TRUE(read) << what << ": " << read.reason();
        const std::vector<TapeChunk>& chunks = read.value();
        // Reading adds an origin chunk ahead of the five recorded ones.
        ASSERT_EQ(chunks.size(), 6u) << what;
        EXPECT_EQ(chunks[0].id, kChunkOrigin) << what;
        EXPECT_EQ(chunks[1].id, kChunkTapeTone) << what;
        EXPECT_EQ(chunks[1].data, Le16(200)) << what;
        // Data comes back as bit chunks rather than the data chunks that were recorded, so their
        // bytes are compared through the frame reader.
        EXPECT_EQ(chunks[2].id, kChunkTapeBits) << what;
        EXPECT_EQ(BytesOf(chunks[2]), (std::vector<std::uint8_t>{0x2A, 0xFF, 0x00})) << what;
        // Only the contents of the second tone and the last data chunk are checked, not their ids.
        EXPECT_EQ(chunks[3].data, Le16(100)) << what;
        EXPECT_EQ(chunks[4].id, kChunkTapeGap) << what;
        EXPECT_EQ(chunks[4].data, Le16(2400)) << what;
        EXPECT_EQ(BytesOf(chunks[5]), std::vector<std::uint8_t>{0x55}) << what;
    }
}

TEST(CswFile, GlitchesPassUnseenAndPolarityDoesNotMatter) {
    std::vector<std::uint32_t> pulses = CswPulsesOf({{kChunkTapeTone, Le16(50)}, {kChunkTapeData, {0xC3}}}, 44100);
    // A one-sample spike (23 us) in the middle of the carrier, then the signal starting high.
    pulses.insert(pulses.begin() + 20, 1);
    std::vector<std::uint8_t> file = MakeCswFile(pulses, 44100, CswLayout::kVersion2);
    // The header byte at 0x22 is the starting level. Flipping it here reads the same pulse lengths
    // with the opposite polarity.
    file[0x22] = 1;
    const Result<std::vector<TapeChunk>> read = ReadCswTape(file, 1 << 20);
    ASSERT_TRUE(read) << read.reason();
    // The result is origin, tone and one bit chunk: the spike split neither the tone nor the data.
    ASSERT_EQ(read.value().size(), 3u);
    EXPECT_EQ(BytesOf(read.value()[2]), std::vector<std::uint8_t>{0xC3});
}

TEST(CswFile, ACswTapeListsItsBlocksAndOpensAsATape) {
    ScratchDirectory scratch;
    // 300 bytes make two blocks of ONE, 256 and 44 long, and TWO is one block holding a single
    // byte.
    std::vector<TapeChunk> recorded = BuildCassetteChunks("ONE", 0x1900, 0x1900, std::vector<std::uint8_t>(300, 1));
    for (const TapeChunk& c : BuildCassetteChunks("TWO", 0x2000, 0x2000, {7})) recorded.push_back(c);
    WritePlainFile("tape.csw", MakeCswFile(CswPulsesOf(recorded, 44100), 44100, CswLayout::kVersion2Compressed));
    // InspectUefFile classes the CSW file as a tape, and UefFile opens it just as it opens a UEF.
    EXPECT_EQ(InspectUefFile("tape.csw").value(), kUefClassTape);

    UefFile file;
    ASSERT_TRUE(file.OpenForReading("tape.csw"));
    const std::vector<TapeBlock> blocks = ListTapeBlocks(file);
    ASSERT_EQ(blocks.size(), 3u);
    const struct {
        const char* name;
        int number;
        int length;
    } expected[] = {{"ONE", 0, 256}, {"ONE", 1, 44}, {"TWO", 0, 1}};
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_TRUE(blocks[i].catalogued) << i;
        EXPECT_EQ(blocks[i].name, expected[i].name) << i;
        EXPECT_EQ(blocks[i].number, expected[i].number) << i;
        EXPECT_EQ(blocks[i].length, expected[i].length) << i;
        EXPECT_LT(blocks[i].lead, blocks[i].chunk) << "each block is played from the tone (and gap) before it";
    }
    // Tones of 12000, 2000 and 12000 cycles, two gaps of a second, and the blocks' bytes: 24 of
    // header each, and 256 + 2, 44 + 2 and 1 + 2 of data.
    const double recordedSeconds = (12000 + 2000 + 12000) / 2400.0 + 2.0 + (3 * 24 + 258 + 46 + 3) * 10 / 1200.0;
    // The expected time is 26000 cycles, 10.833 s, plus 2 s of gaps and 379 bytes, 3.158 s, about
    // 15.99 s in all, with 0.2 s allowed either side.
    EXPECT_NEAR(TapePlayingSeconds(file), recordedSeconds, 0.2) << "the tape plays as long as it was recorded";
}

std::vector<std::uint8_t> Compressed(const std::vector<std::uint8_t>& bytes) {
    // compressBound gives the largest size zlib can produce. compress2 writes the real size back
    // into size, and the vector is cut to it.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<std::uint8_t> packed(size);
    EXPECT_EQ(compress2(packed.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 9), Z_OK);
    packed.resize(size);
    return packed;
}

TEST(CswFile, HostileFilesAreRefusedWithTheReason) {
    ScratchDirectory scratch;
    const std::vector<std::uint32_t> pulses = CswPulsesOf({{kChunkTapeTone, Le16(40)}, {kChunkTapeData, {1, 2, 3}}}, 44100);
    const std::vector<std::uint8_t> plain = MakeCswFile(pulses, 44100, CswLayout::kVersion2);
    const std::vector<std::uint8_t> packed = MakeCswFile(pulses, 44100, CswLayout::kVersion2Compressed);
    const std::vector<std::uint8_t> version1 = MakeCswFile(pulses, 44100, CswLayout::kVersion1);
    const auto with = [](std::vector<std::uint8_t> bytes, std::size_t at, std::vector<std::uint8_t> values) {
        std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return bytes;
    };
    const auto header = [&plain](std::vector<std::uint8_t> data) {
        // The first 0x34 bytes of the plain version 2 file are its header, so this builds a file
        // with that header and the given data after it.
        std::vector<std::uint8_t> bytes(plain.begin(), plain.begin() + 0x34);
        bytes.insert(bytes.end(), data.begin(), data.end());
        return bytes;
    };
    std::vector<std::uint8_t> damaged = packed;
    // Garbles everything after the first two bytes of compressed data, so the stream starts well
    // and fails partway through.
    for (std::size_t i = 0x36; i < damaged.size(); ++i) damaged[i] ^= 0x5A;
    // Compression byte 2 at 0x21 marks the data as compressed, the same value as in the case
    // labelled Z-RLE.
    std::vector<std::uint8_t> bomb = with(header({}), 0x21, {2});
    // 65 MiB of one repeated byte compresses to very little but inflates past the 64 MB limit
    // named in the reason.
    const std::vector<std::uint8_t> bombData = Compressed(std::vector<std::uint8_t>(65u << 20, 9));
    bomb.insert(bomb.end(), bombData.begin(), bombData.end());

    // In the long-pulse case a zero byte begins a four-byte pulse length, and only two bytes
    // follow it.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"header cut short", std::vector<std::uint8_t>(plain.begin(), plain.begin() + 0x1C), "CSW file ends inside its header"},
        {"version 2 header cut short", std::vector<std::uint8_t>(plain.begin(), plain.begin() + 0x30), "CSW file ends inside its header"},
        {"header extension past the end", with(header({}), 0x23, {200}), "CSW file ends inside its header"},
        {"version 3", with(plain, 0x17, {3, 0}), "CSW version 3.0 is not one this program reads"},
        {"sample rate 0", with(plain, 0x19, {0, 0, 0, 0}), "CSW sample rate of 0"},
        {"version 1 sample rate 0", with(version1, 0x19, {0, 0}), "CSW sample rate of 0"},
        {"compression 7", with(plain, 0x21, {7}), "CSW compression 7 is unknown"},
        {"version 1 with Z-RLE", with(version1, 0x1B, {2}), "CSW compression 2 is unknown"},
        {"a long pulse cut off", header({10, 10, 0, 1, 2}), "CSW file ends inside a pulse"},
        {"compressed data cut short", std::vector<std::uint8_t>(packed.begin(), packed.end() - 8),
         "CSW data damaged: the compressed data is cut short"},
        {"compressed data garbled", damaged, "CSW data damaged: "},
        {"decompressing without end", bomb, "more than 64 MB when decompressed"},
    };
    for (const auto& c : cases) {
        WritePlainFile("bad.csw", c.bytes);
        UefFile file;
        const Status opened = file.OpenForReading("bad.csw");
        ASSERT_FALSE(opened) << c.what;
        // Reasons are compared as prefixes, so the garbled case matches whatever detail zlib adds
        // after the colon.
        EXPECT_EQ(opened.reason().substr(0, std::string(c.reason).size()), c.reason) << c.what << ": " << opened.reason();
        // A refused file leaves the UefFile closed rather than half open.
        EXPECT_FALSE(file.IsOpen()) << c.what;
    }
}

}  // namespace
}  // namespace kestrove::test
