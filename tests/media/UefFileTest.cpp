// The UEF container: header and version, plain and compressed streams, the circular walk and
// searches, reads bounded by the chunk, the writer, and streams that lie about themselves.
#include "media/UefFile.h"

#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;

// Three chunks: data "abc", a tone of 300 cycles, a disc chunk of five bytes.
std::vector<TapeChunk> ThreeChunks() {
    return {{0x0100, {'a', 'b', 'c'}}, {0x0110, Le16(300)}, {0x0200, {1, 2, 3, 4, 5}}};
}

// Every chunk met by NextChunk from the one after the current, for `count` steps: id, length,
// whole contents, and whether the step wrapped.
struct Visit {
    std::uint16_t id;
    std::uint32_t length;
    std::vector<std::uint8_t> data;
    bool wrapped;
    bool operator==(const Visit&) const = default;
};

std::vector<Visit> Walk(UefFile& file, int count) {
    std::vector<Visit> visits;
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(file.NextChunk(), 0);
        std::vector<std::uint8_t> data(file.ChunkLength());
        data.resize(file.ReadRest(data.data()));
        visits.push_back({file.ChunkId(), file.ChunkLength(), data, file.Wrapped()});
    }
    return visits;
}

class UefFileTest : public ::testing::Test {
protected:
    ScratchDirectory directory;
    UefFile file;
};

TEST_F(UefFileTest, PlainAndCompressedTwinsReadAlike) {
    const std::vector<std::uint8_t> stream = UefStream(ThreeChunks());
    WritePlainFile("plain.uef", stream);
    WriteGzipFile("packed.uef", stream);
    ASSERT_NE(ReadPlainFile("packed.uef"), stream) << "the twin should really be compressed";

    std::vector<Visit> walks[2];
    int i = 0;
    for (const char* name : {"plain.uef", "packed.uef"}) {
        ASSERT_EQ(file.Open(name, "r", kUefMinorVersion, kUefMajorVersion), 0) << name;
        EXPECT_EQ(file.ChunkId(), 0x0100) << name << ": the first chunk is current after opening";
        walks[i++] = Walk(file, 4);
    }
    const std::vector<Visit> expected = {{0x0110, 2, Le16(300), false},
                                         {0x0200, 5, {1, 2, 3, 4, 5}, false},
                                         {0x0100, 3, {'a', 'b', 'c'}, true},
                                         {0x0110, 2, Le16(300), false}};
    EXPECT_EQ(walks[0], expected) << "plain file walked wrongly";
    EXPECT_EQ(walks[1], expected) << "compressed file walked wrongly";
}

TEST_F(UefFileTest, WriterProducesAGzipStreamWithTheHeaderAndChunks) {
    ASSERT_EQ(file.Open("out.uef", "w", kUefMinorVersion, kUefMajorVersion), 0);
    for (const TapeChunk& chunk : ThreeChunks())
        EXPECT_EQ(file.WriteChunk(chunk.id, static_cast<std::uint32_t>(chunk.data.size()), chunk.data.data()), 0);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_FALSE(file.WriteFailed());

    const std::vector<std::uint8_t> raw = ReadPlainFile("out.uef");
    ASSERT_GE(raw.size(), 2u);
    EXPECT_TRUE(raw[0] == 0x1F && raw[1] == 0x8B) << "written files are gzip streams";
    const std::vector<std::uint8_t> expectedHeader = {'U', 'E', 'F', ' ', 'F', 'i', 'l', 'e', '!', 0, 5, 0};
    const std::vector<std::uint8_t> contents = ReadDecompressed("out.uef");
    EXPECT_EQ(std::vector<std::uint8_t>(contents.begin(), contents.begin() + std::min<std::size_t>(12, contents.size())),
              expectedHeader);
    EXPECT_EQ(contents, UefStream(ThreeChunks())) << "chunks are written back to back after the header";
}

TEST_F(UefFileTest, VersionsNewerThanTheCallerAcceptsAreRefused) {
    const struct {
        std::uint8_t minor, major;
        int result;
    } cases[] = {{0, 0, 0}, {5, 0, 0}, {6, 0, 1}, {0, 1, 1}, {4, 1, 1}, {255, 0, 1}};
    for (const auto& c : cases) {
        WritePlainFile("v.uef", UefStream(ThreeChunks(), c.minor, c.major));
        EXPECT_EQ(file.Open("v.uef", "r", 5, 0), c.result) << "version " << int{c.major} << "." << int{c.minor};
        EXPECT_EQ(file.IsOpen(), c.result == 0);
    }
}

TEST_F(UefFileTest, OpenFailsAndStaysClosedOnBadFilesAndModes) {
    WritePlainFile("good.uef", UefStream(ThreeChunks()));
    std::vector<std::uint8_t> badMagic = UefStream(ThreeChunks());
    badMagic[3] = '_';
    WritePlainFile("magic.uef", badMagic);
    WritePlainFile("short.uef", {'U', 'E', 'F', ' ', 'F'});
    WritePlainFile("empty.uef", {});
    fs::create_directory("adirectory");
    const struct {
        const char* name;
        const char* mode;
    } cases[] = {{"missing.uef", "r"}, {"magic.uef", "r"}, {"short.uef", "r"}, {"empty.uef", "r"},
                 {"adirectory", "r"},  {"good.uef", "a"},  {"good.uef", "rw"}, {"nodir/new.uef", "w"}};
    for (const auto& c : cases) {
        ASSERT_EQ(file.Open("good.uef", "r", 5, 0), 0);
        EXPECT_EQ(file.Open(c.name, c.mode, 5, 0), 1) << c.name << " opened with \"" << c.mode << "\"";
        EXPECT_FALSE(file.IsOpen()) << c.name << ": a failed open leaves the file closed";
    }
}

TEST_F(UefFileTest, OneLeadingSlashIsDroppedFromTheName) {
    fs::create_directory("sub");
    WritePlainFile("sub/x.uef", UefStream(ThreeChunks()));
    EXPECT_EQ(file.Open("/sub/x.uef", "r", 5, 0), 0) << "relative to the current directory";
    EXPECT_EQ(file.Open("//sub/x.uef", "r", 5, 0), 1) << "a second slash stays: the host's root";
    EXPECT_EQ(file.Open("/" + (fs::current_path() / "sub/x.uef").string(), "r", 5, 0), 0)
        << "a slash before an absolute host path opens that path";
    EXPECT_EQ(UefFile::HostPath("/a/b"), "a/b");
    EXPECT_EQ(UefFile::HostPath("a/b"), "a/b");
}

TEST_F(UefFileTest, SearchesStartAfterTheCurrentChunkAndWrapAround) {
    WritePlainFile("t.uef", UefStream(ThreeChunks()));
    const struct {
        int stepsFirst;  // NextChunk calls after opening, before the search
        bool byClass;
        std::uint16_t wanted;  // id, or class in the low byte
        bool found;
        std::uint16_t currentAfter;
        bool wrappedOnLastStep;
    } cases[] = {
        {0, false, 0x0100, true, 0x0100, true},   // visits the 2nd and 3rd, wraps, ends on the 1st
        {0, false, 0x0200, true, 0x0200, false},  // forward, no wrap
        {2, false, 0x0110, true, 0x0110, false},  // from the 3rd: wraps at the 1st, finds the 2nd
        {0, false, 0x0300, false, 0x0100, true},  // nothing: stops after the second wrap
        {0, true, 0x02, true, 0x0200, false},
        {1, true, 0x01, true, 0x0100, true},      // class &01 from the 2nd: the 1st, after the wrap
        {0, true, 0x04, false, 0x0100, true},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(file.Open("t.uef", "r", 5, 0), 0);
        for (int i = 0; i < c.stepsFirst; ++i) file.NextChunk();
        const bool found = c.byClass ? file.FindChunkClass(static_cast<std::uint8_t>(c.wanted)) : file.FindChunk(c.wanted);
        EXPECT_EQ(found, c.found) << std::hex << "search for &" << c.wanted;
        EXPECT_EQ(file.ChunkId(), c.currentAfter) << std::hex << "search for &" << c.wanted;
        EXPECT_EQ(file.Wrapped(), c.wrappedOnLastStep) << std::hex << "search for &" << c.wanted;
    }
}

TEST_F(UefFileTest, FindChunkClassWithoutAMatchLeavesTheFirstChunkCurrent) {
    WritePlainFile("tape.uef", UefStream({{0x0100, {1}}, {0x0100, {2}}, {0x0100, {3}}}));
    ASSERT_EQ(file.Open("tape.uef", "r", 5, 0), 0);
    file.NextChunk();
    EXPECT_FALSE(file.FindChunkClass(kUefClassDisc));
    std::uint8_t byte = 0;
    EXPECT_EQ(file.Read(&byte, 1), 1u);
    EXPECT_EQ(byte, 1) << "the first chunk is current, from its start";
}

TEST_F(UefFileTest, ReadsNeverCrossIntoTheNextChunk) {
    WritePlainFile("t.uef", UefStream(ThreeChunks()));
    ASSERT_EQ(file.Open("t.uef", "r", 5, 0), 0);
    std::uint8_t buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 2), 2u);
    EXPECT_FALSE(file.ChunkDone());
    EXPECT_EQ(file.Read(buffer, 10), 1u) << "only the remaining byte of the chunk";
    EXPECT_EQ(buffer[0], 'c');
    EXPECT_TRUE(file.ChunkDone());
    EXPECT_EQ(file.Read(buffer, 10), 0u);

    // A chunk left half read is skipped as a whole.
    file.NextChunk();
    file.Read(buffer, 1);
    file.NextChunk();
    EXPECT_EQ(file.ChunkId(), 0x0200);
    EXPECT_EQ(file.ReadRest(buffer), 5u);
    EXPECT_EQ(buffer[4], 5);
}

TEST_F(UefFileTest, ClosedAndWritingFilesRefuseTheOtherDirection) {
    std::uint8_t byte = 0;
    EXPECT_EQ(file.NextChunk(), 1);
    EXPECT_EQ(file.Rewind(), 1);
    EXPECT_EQ(file.Read(&byte, 1), 0u);
    EXPECT_EQ(file.WriteChunk(0x0100, 1, &byte), 1) << "closed";
    EXPECT_FALSE(file.FindChunkClass(kUefClassTape));

    ASSERT_EQ(file.Open("w.uef", "w", 5, 0), 0);
    EXPECT_EQ(file.NextChunk(), 1);
    EXPECT_EQ(file.Read(&byte, 1), 0u);
    EXPECT_EQ(file.WriteChunk(0x0100, 4, nullptr), 1) << "four bytes of nothing";
    file.Close();
    EXPECT_TRUE(file.WriteFailed()) << "the file lacks a chunk it was asked to hold";

    ASSERT_EQ(file.Open("w.uef", "r", 5, 0), 0);
    EXPECT_EQ(file.WriteChunk(0x0100, 1, &byte), 1) << "open for reading";
}

TEST_F(UefFileTest, AFileWithoutChunksWrapsForEverAndShowsNoChunk) {
    WritePlainFile("full.uef", UefStream(ThreeChunks()));
    WritePlainFile("none.uef", UefHeader());
    ASSERT_EQ(file.Open("full.uef", "r", 5, 0), 0);
    ASSERT_EQ(file.Open("none.uef", "r", 5, 0), 0);
    EXPECT_EQ(file.NextChunk(), 0);
    EXPECT_TRUE(file.Wrapped());
    EXPECT_EQ(file.ChunkId(), 0) << "nothing of the file opened before shows through";
    EXPECT_EQ(file.ChunkLength(), 0u);
    EXPECT_FALSE(file.FindChunkClass(kUefClassTape));
}

// Streams that lie or stop short: every walk and search still ends, and no read goes beyond
// what the file holds.
TEST_F(UefFileTest, HostileStreamsAreWalkedToAnEnd) {
    std::vector<std::uint8_t> hugeClaim = UefHeader();
    AppendChunk(hugeClaim, 0x0100, {'a', 'b', 'c'});
    AppendChunk(hugeClaim, 0x0110, {7, 8}, 0xFFFFFFFF);

    std::vector<std::uint8_t> zeroLength = UefHeader();
    for (int i = 0; i < 1000; ++i) AppendChunk(zeroLength, static_cast<std::uint16_t>(0x0100 + (i & 0x0F)), {});

    std::vector<std::uint8_t> cutHeader = UefStream(ThreeChunks());
    cutHeader.insert(cutHeader.end(), {0x00, 0x01, 0x10});  // half a chunk header

    std::vector<std::uint8_t> packed;
    {
        WriteGzipFile("tmp.uef", UefStream(ThreeChunks()));
        packed = ReadPlainFile("tmp.uef");
    }
    std::vector<std::uint8_t> truncatedGzip(packed.begin(), packed.end() - 12);  // no trailer, part of the data
    std::vector<std::uint8_t> corruptGzip = packed;
    for (std::size_t i = 12; i < corruptGzip.size() - 8; ++i) corruptGzip[i] ^= 0x5A;

    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool gzip;
    } cases[] = {
        {"chunk length &FFFFFFFF", hugeClaim, false},
        {"compressed chunk length &FFFFFFFF", hugeClaim, true},
        {"a thousand zero-length chunks", zeroLength, true},
        {"chunk header cut short", cutHeader, false},
        {"truncated gzip stream", truncatedGzip, false},
        {"corrupt gzip stream", corruptGzip, false},
    };
    for (const auto& c : cases) {
        if (c.gzip) WriteGzipFile("h.uef", c.bytes);
        else WritePlainFile("h.uef", c.bytes);
        if (file.Open("h.uef", "r", 5, 0) != 0) continue;  // refusing the file is fine too
        EXPECT_FALSE(file.FindChunk(0x0999)) << c.what;
        EXPECT_FALSE(file.FindChunkClass(0x03)) << c.what;
        std::vector<std::uint8_t> buffer(64);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(file.NextChunk(), 0) << c.what;
            const std::uint32_t got = file.Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
            EXPECT_LE(got, file.ChunkLength()) << c.what;
        }
    }
}

TEST_F(UefFileTest, AChunkClaimingMoreThanTheFileHoldsYieldsWhatIsThere) {
    std::vector<std::uint8_t> stream = UefHeader();
    AppendChunk(stream, 0x0100, {'a', 'b', 'c'});
    AppendChunk(stream, 0x0110, {7, 8}, 0xFFFFFFFF);
    WriteGzipFile("h.uef", stream);
    ASSERT_EQ(file.Open("h.uef", "r", 5, 0), 0);
    ASSERT_TRUE(file.FindChunk(0x0110));
    EXPECT_EQ(file.ChunkLength(), 0xFFFFFFFFu);
    std::uint8_t buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 2u);
    EXPECT_EQ(buffer[1], 8);
    EXPECT_FALSE(file.ChunkDone()) << "the chunk still claims more";
    file.NextChunk();
    EXPECT_TRUE(file.Wrapped());
    EXPECT_EQ(file.ChunkId(), 0x0100);
}

}  // namespace
}  // namespace kestrove::test
