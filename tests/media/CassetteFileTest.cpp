// Cassette filing system files as tape chunks, the tape writer, and the uefmaketape tool.
#include "media/CassetteFile.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "media/TapeDeck.h"
#include "media/UefFile.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/ElectronConstants.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;

// Fills with i*3+1, wrapping at 256, so one block's bytes differ from the next and a block in the
// wrong place is caught.
std::vector<std::uint8_t> Bytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 3 + 1);
    return bytes;
}

// A block as the MOS writes it, put together field by field.
std::vector<std::uint8_t> ExpectedBlock(const std::string& name, std::uint32_t load, std::uint32_t exec, int number,
                                        const std::vector<std::uint8_t>& data, std::uint8_t flags) {
    // The header is the name, a zero byte, the load and exec addresses little-endian, then the
    // block number and data length as two little-endian bytes each, the flags and four zero bytes.
    // That is 18 bytes after the name, so 22 for a four-letter name.
    std::vector<std::uint8_t> header(name.begin(), name.end());
    header.push_back(0);
    for (const std::uint32_t value : {load, exec})
        for (int shift = 0; shift < 32; shift += 8) header.push_back(static_cast<std::uint8_t>(value >> shift));
    header.insert(header.end(), {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                                 static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(data.size() >> 8),
                                 flags, 0, 0, 0, 0});
    std::vector<std::uint8_t> block;
    block.reserve(1 + header.size() + 2 + data.size() + 2);
    // The sync byte comes before the header but is not covered by the header CRC.
    block.push_back(0x2A);
    block.insert(block.end(), header.begin(), header.end());
    const std::uint16_t headerCrc = CassetteCrc(header.data(), header.size());
    // Both CRCs are stored high byte first, unlike the little-endian fields.
    block.insert(block.end(), {static_cast<std::uint8_t>(headerCrc >> 8), static_cast<std::uint8_t>(headerCrc)});
    // A block with no data has no data CRC either, so it ends after the header CRC.
    if (!data.empty()) {
        block.insert(block.end(), data.begin(), data.end());
        const std::uint16_t dataCrc = CassetteCrc(data.data(), data.size());
        block.insert(block.end(), {static_cast<std::uint8_t>(dataCrc >> 8), static_cast<std::uint8_t>(dataCrc)});
    }
    return block;
}

TEST(CassetteFile, CrcIsTheMosCrc16) {
    const std::string check = "123456789";
    EXPECT_EQ(CassetteCrc(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0x31C3)
        << "polynomial &1021 from 0, most significant bit first";
    EXPECT_EQ(CassetteCrc(nullptr, 0), 0);
    const std::uint8_t one = 0x01;
    // A single byte of 1, starting from zero, moves its bit to the top after seven shifts and out
    // at the eighth, leaving exactly the polynomial.
    EXPECT_EQ(CassetteCrc(&one, 1), 0x1021);
}

TEST(CassetteFile, BlocksOf256BytesWithToneBetweenAndAGapAfter) {
    const std::vector<std::uint8_t> data = Bytes(300);
    const std::vector<TapeChunk> chunks = BuildCassetteChunks("PROG", kBasicLoad, kBasicExec, data);
    // 300 bytes make a full block of 256 and a last block of 44. A long lead tone comes before the
    // first block, a shorter tone before each later block, and one gap closes the file.
    ASSERT_EQ(chunks.size(), 5u);
    EXPECT_EQ(chunks[0].id, kChunkTapeTone);
    EXPECT_EQ(chunks[0].data, Le16(kCassetteLeadToneCycles));
    EXPECT_EQ(chunks[1].id, kChunkTapeData);
    EXPECT_EQ(chunks[1].data, ExpectedBlock("PROG", kBasicLoad, kBasicExec, 0,
                                            std::vector<std::uint8_t>(data.begin(), data.begin() + 256), 0x00));
    EXPECT_EQ(chunks[2].id, kChunkTapeTone);
    EXPECT_EQ(chunks[2].data, Le16(kCassetteBlockToneCycles));
    EXPECT_EQ(chunks[3].id, kChunkTapeData);
    EXPECT_EQ(chunks[3].data, ExpectedBlock("PROG", kBasicLoad, kBasicExec, 1,
                                            std::vector<std::uint8_t>(data.begin() + 256, data.end()), 0x80))
        << "the last block holds 44 bytes and the last-block flag";
    EXPECT_EQ(chunks[4].id, kChunkTapeGap);
    EXPECT_EQ(chunks[4].data, Le16(kCassetteFileGapUnits));
}

TEST(CassetteFile, BlockCountsAndFlagsAtTheEdges) {
    // An empty file still makes one block, flagged 0xC0 rather than 0x80. 256 bytes fill one block
    // exactly, and 257 spill one byte into a second block.
    const struct {
        std::size_t size;
        std::size_t blocks;
        std::size_t lastSize;
        std::uint8_t lastFlags;
    } cases[] = {{0, 1, 0, 0xC0}, {1, 1, 1, 0x80}, {256, 1, 256, 0x80}, {257, 2, 1, 0x80}, {512, 2, 256, 0x80}};
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> data = Bytes(c.size);
        const std::vector<TapeChunk> chunks = BuildCassetteChunks("F", 0x1900, 0x8023, data);
        // There is one tone per block plus the closing gap, so the last block sits at index
        // 2*blocks-1.
        ASSERT_EQ(chunks.size(), 2 * c.blocks + 1) << c.size << " bytes";
        // The last block's data is the tail of the file, lastSize bytes long, and empty for the
        // empty file.
        const std::vector<std::uint8_t> last(data.end() - static_cast<std::ptrdiff_t>(c.lastSize), data.end());
        EXPECT_EQ(chunks[2 * c.blocks - 1].data,
                  ExpectedBlock("F", 0x1900, 0x8023, static_cast<int>(c.blocks - 1), last, c.lastFlags))
            << c.size << " bytes";
    }
}

TEST(CassetteFile, NamesAndSizesThatCassettesCannotHoldGiveNoChunks) {
    // An empty name, one over ten characters, a space, a tab, DEL and bytes above 127 are each
    // refused.
    for (const char* name : {"", "ELEVENCHARS", "A B", "TAB\tNAME", "\x7F", "caf\xC3\xA9"})
        EXPECT_TRUE(BuildCassetteChunks(name, 0, 0, {1}).empty()) << "name '" << name << "'";
    // Ten characters is the longest name accepted.
    EXPECT_FALSE(BuildCassetteChunks("TENLETTERS", 0, 0, {1}).empty());
    EXPECT_TRUE(BuildCassetteChunks("BIG", 0, 0, std::vector<std::uint8_t>(kCassetteFileMax + 1)).empty())
        << "more blocks than 16-bit block numbers count";
}

TEST(CassetteFile, BlockHeadersReadBackFromTheirChunks) {
    // 700 bytes give blocks of 256, 256 and 188, and only the last is flagged 128.
    const std::vector<TapeChunk> chunks = BuildCassetteChunks("ELITEcode", 0x1900, 0x1900, Bytes(700));
    std::vector<std::string> read;
    for (const TapeChunk& chunk : chunks) {
        if (chunk.id != kChunkTapeData) continue;
        const std::optional<CassetteBlockHeader> header = ReadCassetteBlockHeader(chunk.data);
        ASSERT_TRUE(header);
        read.push_back(header->name + " " + std::to_string(header->number) + " " + std::to_string(header->length) + " " +
                       std::to_string(header->flags));
    }
    EXPECT_EQ(read, (std::vector<std::string>{"ELITEcode 0 256 0", "ELITEcode 1 256 0", "ELITEcode 2 188 128"}));

    // Bytes that are no block header.
    const std::vector<std::uint8_t> good = chunks[1].data;
    // Flips bits at one offset of a good block, so exactly one field is wrong.
    auto changed = [&good](std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> bytes = good;
        bytes[at] ^= value;
        return bytes;
    };
    // Offset 1+10+8 is the block number's low byte: it follows the sync byte, the nine-letter name
    // with its zero, and the two addresses. The blocks with bad names carry valid CRCs, so only
    // the name check can refuse them.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } bad[] = {
        {"nothing", {}},
        {"no sync byte", changed(0, 0x01)},
        {"a name byte changed: the CRC fails", changed(3, 0x20)},
        {"the block number changed: the CRC fails", changed(1 + 10 + 8, 0x01)},
        {"cut inside the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 20)},
        {"cut before the CRC's second byte", std::vector<std::uint8_t>(good.begin(), good.begin() + 1 + 10 + 17 + 1)},
        {"a name of eleven characters", ExpectedBlock("ELEVENCHARS", 0, 0, 0, {}, 0)},
        {"a name with a control character", ExpectedBlock("A\tB", 0, 0, 0, {}, 0)},
        {"an empty name", ExpectedBlock("", 0, 0, 0, {}, 0)},
    };
    for (const auto& b : bad) EXPECT_FALSE(ReadCassetteBlockHeader(b.bytes)) << b.what;
    EXPECT_EQ(ReadCassetteBlockHeader(ExpectedBlock("SPACE NAME", 0, 0, 7, {}, 0))->number, 7)
        << "a name the MOS would not type is still a name";
}

TEST(CassetteFile, TapeBeginsWithAnOriginChunkThenEachFileInOrder) {
    ScratchDirectory directory;
    const std::vector<CassetteFile> files = {{"ONE", 0x1900, 0x1900, Bytes(10)}, {"TWO", 0x2000, 0x2000, Bytes(600)}};
    ASSERT_TRUE(WriteCassetteTape("tape.uef", files));
    // The origin chunk, id 0, comes first, and only its id is compared, not its text.
    std::vector<TapeChunk> expected = {{0x0000, {}}};
    for (const CassetteFile& f : files)
        for (TapeChunk& c : BuildCassetteChunks(f.name, f.load, f.exec, f.bytes)) expected.push_back(std::move(c));

    UefFile uef;
    ASSERT_TRUE(uef.OpenForReading("tape.uef"));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Chunk 0 is current once the file is opened, so the reader moves on only from the second
        // chunk.
        if (i > 0) uef.NextChunk();
        EXPECT_EQ(uef.ChunkId(), expected[i].id) << "chunk " << i;
        if (i == 0) continue;  // the origin text names the maker
        std::vector<std::uint8_t> data(uef.ChunkLength());
        data.resize(uef.ReadRest(data.data()));
        EXPECT_EQ(data, expected[i].data) << "chunk " << i;
    }
    uef.NextChunk();
    EXPECT_TRUE(uef.Wrapped()) << "nothing after the last file";

    // A failed open reports the system's reason text.
    EXPECT_EQ(WriteCassetteTape("nodir/tape.uef", files).reason(), "No such file or directory");
    EXPECT_EQ(WriteCassetteTape("bad.uef", {{"A B", 0, 0, {1}}}).reason(), "'A B' cannot be put on a tape");
    // Names are checked before the output is created, so a refused tape leaves no file behind.
    EXPECT_FALSE(fs::exists("bad.uef")) << "nothing is written for a file that cannot be on a tape";
}

TEST(Uefmaketape, WritesTheSameTapeAsTheLibrary) {
    ScratchDirectory directory;
    WritePlainFile("prog.bin", Bytes(700));
    fs::create_directory("a:b");
    WritePlainFile("a:b/data", Bytes(5));
    // Each file is given as NAME:LOAD:EXEC:PATH. The path a:b/data keeps its colon, so only the
    // first three colons split the argument. Plain hex, &hex and 0x hex are all taken, and
    // FFFF0E00 and FFFF8023 must equal kBasicLoad and kBasicExec for the two tapes to match.
    ASSERT_EQ(RunUefmaketape("tool.uef PROG:FFFF0E00:FFFF8023:prog.bin 'DATA:&1900:0x1A00:a:b/data'"), 0);
    ASSERT_TRUE(WriteCassetteTape("library.uef",
                                  {{"PROG", kBasicLoad, kBasicExec, Bytes(700)}, {"DATA", 0x1900, 0x1A00, Bytes(5)}}));
    // The tapes are compared after decompression, so only the chunk contents must match, not the
    // compressed bytes.
    EXPECT_TRUE(ReadDecompressed("tool.uef") == ReadDecompressed("library.uef"));
}

// A file's playing time at 1200 baud: the lead tone (12000 cycles of 2400 Hz, 5 s), each block's
// bytes at ten bits each, the tone between blocks (2000 cycles) and the gap after (2400 units, 1 s).
TEST(Uefmaketape, TimesATapeAtItsRealRate) {
    ScratchDirectory directory;
    ASSERT_TRUE(WriteCassetteTape("tape.uef", {{"PROG", kBasicLoad, kBasicExec, Bytes(300)}}));
    UefFile tape;
    ASSERT_TRUE(tape.OpenForReading("tape.uef"));
    // Two blocks: &2A, a header of 4 + 1 + 17 bytes and its CRC, the data and its CRC.
    const double bytes = (1 + 22 + 2 + 256 + 2) + (1 + 22 + 2 + 44 + 2);
    // Here bytes is 283 + 71 = 354, which takes 2.95 s at ten bits a byte. With 5 s of lead tone,
    // 0.833 s of block tone and 1 s of gap, the total is about 9.783 s, printed as 9.8.
    const double seconds = 5.0 + bytes * 10 / 1200 + 2000 / 2400.0 + 1.0;
    EXPECT_NEAR(TapePlayingSeconds(tape), seconds, 0.001);
    // --time prints the playing time to one decimal place, followed by a newline.
    const int status = std::system((std::string(KESTROVE_UEFMAKETAPE) + " --time tape.uef > time.txt").c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    char printed[32] = {};
    std::snprintf(printed, sizeof printed, "%.1f\n", seconds);
    std::ifstream in("time.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), printed);
    // A tape that cannot be opened exits with status 1.
    EXPECT_EQ(RunUefmaketape("--time missing.uef"), 1);
}

TEST(Uefmaketape, BadArgumentsExitWithStatus2AndWriteNothing) {
    ScratchDirectory directory;
    WritePlainFile("f.bin", Bytes(5));
    for (const char* arguments :
         {"", "out.uef", "out.uef PROG", "out.uef PROG:E00:8023", "out.uef PROG:E00:8023:", "out.uef :E00:8023:f.bin",
          "out.uef ELEVENCHARS:E00:8023:f.bin", "'out.uef' 'A B:E00:8023:f.bin'", "out.uef P:XYZ:8023:f.bin",
          "out.uef P:123456789:0:f.bin", "out.uef P::0:f.bin", "out.uef P:E00:8023:missing.bin",
          "out.uef P:E00:8023:f.bin Q:1:2"}) {
        // Each case exits with status 2: a missing part, an empty or bad name, an unreadable
        // number, an address of more than eight hex digits, a missing input, or an incomplete file
        // after a good one.
        EXPECT_EQ(RunUefmaketape(arguments), 2) << "uefmaketape " << arguments;
        // No output is created when arguments are refused, even when an earlier file in the list
        // was good.
        EXPECT_FALSE(fs::exists("out.uef")) << "uefmaketape " << arguments;
    }
    // An output that cannot be written exits with 1, which keeps it apart from bad arguments at 2.
    EXPECT_EQ(RunUefmaketape("nodir/out.uef P:E00:8023:f.bin"), 1) << "an output that cannot be written";
}

}  // namespace
}  // namespace kestrove::test
