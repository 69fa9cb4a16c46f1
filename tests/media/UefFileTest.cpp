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
    // The ids put two chunks in class &01 and one in class &02, the class being the id's high byte
    // as the class searches below find them. The tone's data is two bytes, so its length is 2.
    return {{0x0100, {'a', 'b', 'c'}}, {0x0110, Le16(300)}, {0x0200, {1, 2, 3, 4, 5}}};
}

// Every chunk met by NextChunk from the one after the current, for `count` steps: id, length,
// whole contents, and whether the step wrapped.
struct Visit {
    std::uint16_t id;
    std::uint32_t length;
    std::vector<std::uint8_t> data;
    bool wrapped;
    // The defaulted comparison checks every field, so whole walks can be compared with EXPECT_EQ.
    bool operator==(const Visit&) const = default;
};

std::vector<Visit> Walk(UefFile& file, int count) {
    std::vector<Visit> visits;
    for (int i = 0; i < count; ++i) {
        // NextChunk moves on before anything is read. The chunk current after opening therefore
        // comes last in a lap: four steps over three chunks give the 2nd, the 3rd, the 1st and the
        // 2nd again.
        file.NextChunk();
        // The buffer is sized to the declared length and then cut to what ReadRest gave. A read
        // that stops short shows as data shorter than length.
        std::vector<std::uint8_t> data(file.ChunkLength());
        data.resize(file.ReadRest(data.data()));
        // Wrapped is read after each step, so it tells whether that one step went from the last
        // chunk back to the first.
        visits.push_back({file.ChunkId(), file.ChunkLength(), data, file.Wrapped()});
    }
    return visits;
}

// Members are destroyed in reverse order, so the file goes before the scratch directory does.
class UefFileTest : public ::testing::Test {
protected:
    ScratchDirectory directory;
    UefFile file;
};

TEST_F(UefFileTest, PlainAndCompressedTwinsReadAlike) {
    const std::vector<std::uint8_t> stream = UefStream(ThreeChunks());
    WritePlainFile("plain.uef", stream);
    WriteGzipFile("packed.uef", stream);
    // If the gzip writer left the bytes as they were, both names would be plain files and the
    // compressed path would go untested.
    ASSERT_NE(ReadPlainFile("packed.uef"), stream) << "the twin should really be compressed";

    std::vector<Visit> walks[2];
    int i = 0;
    for (const char* name : {"plain.uef", "packed.uef"}) {
        ASSERT_TRUE(file.OpenForReading(name)) << name;
        EXPECT_EQ(file.ChunkId(), 0x0100) << name << ": the first chunk is current after opening";
        walks[i++] = Walk(file, 4);
    }
    // Only the third step wraps, from &0200 back to &0100. The fourth goes on to &0110 with
    // Wrapped false again.
    const std::vector<Visit> expected = {{0x0110, 2, Le16(300), false},
                                         {0x0200, 5, {1, 2, 3, 4, 5}, false},
                                         {0x0100, 3, {'a', 'b', 'c'}, true},
                                         {0x0110, 2, Le16(300), false}};
    EXPECT_EQ(walks[0], expected) << "plain file walked wrongly";
    EXPECT_EQ(walks[1], expected) << "compressed file walked wrongly";
}

TEST_F(UefFileTest, WriterProducesAGzipStreamWithTheHeaderAndChunks) {
    ASSERT_TRUE(file.OpenForWriting("out.uef"));
    for (const TapeChunk& chunk : ThreeChunks())
        EXPECT_TRUE(file.WriteChunk(chunk.id, static_cast<std::uint32_t>(chunk.data.size()), chunk.data.data()));
    EXPECT_TRUE(file.Close());

    const std::vector<std::uint8_t> raw = ReadPlainFile("out.uef");
    ASSERT_GE(raw.size(), 2u);
    // 1F 8B is the gzip magic number, so the written file is compressed, not a plain UEF.
    EXPECT_TRUE(raw[0] == 0x1F && raw[1] == 0x8B) << "written files are gzip streams";
    // "UEF File!" and its NUL, then minor version 5 and major 0, minor first. By that order,
    // UefStream(chunks, 10, 0) is version 0.10.
    const std::vector<std::uint8_t> expectedHeader = {'U', 'E', 'F', ' ', 'F', 'i', 'l', 'e', '!', 0, 5, 0};
    const std::vector<std::uint8_t> contents = ReadDecompressed("out.uef");
    // The min keeps a short output from being read past its end, so it fails the comparison
    // instead.
    EXPECT_EQ(std::vector<std::uint8_t>(contents.begin(), contents.begin() + std::min<std::size_t>(12, contents.size())),
              expectedHeader);
    // The whole decompressed file must equal UefStream's default, so that default header also
    // carries version 0.5.
    EXPECT_EQ(contents, UefStream(ThreeChunks())) << "chunks are written back to back after the header";
}

TEST_F(UefFileTest, EveryMinorVersionOfMajorZeroIsReadAndNewerMajorsAreRefused) {
    const struct {
        std::uint8_t minor, major;
        // Major 0 opens with any minor, up to 255. A major of 1 or more is refused with the
        // version in the text.
        const char* reason;  // null: opens
    } cases[] = {
        {0, 0, nullptr},
        {5, 0, nullptr},
        {10, 0, nullptr},  // most archived tapes
        {255, 0, nullptr},
        {0, 1, "UEF version 1.0 is newer than this program reads"},
        {4, 2, "UEF version 2.4 is newer than this program reads"},
    };
    for (const auto& c : cases) {
        WritePlainFile("v.uef", UefStream(ThreeChunks(), c.minor, c.major));
        const Status opened = file.OpenForReading("v.uef");
        // Major first: minor 4 with major 2 reads "2.4", as in the refusal text.
        const std::string version = std::to_string(c.major) + "." + std::to_string(c.minor);
        EXPECT_EQ(opened.ok(), c.reason == nullptr) << "version " << version;
        if (c.reason) {
            EXPECT_EQ(opened.reason(), c.reason);
        }
        // A refused version must not leave the file open either.
        EXPECT_EQ(file.IsOpen(), c.reason == nullptr) << "version " << version;
    }
}

TEST_F(UefFileTest, FilesThatCannotBeReadAreRefusedWithTheirReasonAndLeaveTheFileClosed) {
    WritePlainFile("good.uef", UefStream(ThreeChunks()));
    std::vector<std::uint8_t> badMagic = UefStream(ThreeChunks());
    // Byte 3 is the space in "UEF File!", so the magic no longer matches.
    badMagic[3] = '_';
    WritePlainFile("magic.uef", badMagic);
    // Five bytes are fewer than the 12-byte header, as are the empty file's none.
    WritePlainFile("short.uef", {'U', 'E', 'F', ' ', 'F'});
    WritePlainFile("empty.uef", {});
    fs::create_directory("adirectory");
    std::vector<std::uint8_t> claims = UefHeader();
    AppendChunk(claims, 0x0100, {'a', 'b', 'c'});
    // The fourth argument claims 0xFFFFFFFF bytes where two follow. The reason names the chunk in
    // hex, as &0110.
    AppendChunk(claims, 0x0110, {7, 8}, 0xFFFFFFFF);
    WriteGzipFile("claims.uef", claims);
    std::vector<std::uint8_t> cutHeader = UefStream(ThreeChunks());
    // Three bytes are fewer than the six of a chunk header (two of id, four of length).
    cutHeader.insert(cutHeader.end(), {0x00, 0x01, 0x10});  // half a chunk header
    WritePlainFile("cut.uef", cutHeader);
    WriteGzipFile("tmp.uef", UefStream(ThreeChunks()));
    const std::vector<std::uint8_t> packed = ReadPlainFile("tmp.uef");
    // Dropping 12 bytes takes the 8-byte gzip trailer and part of the compressed data with it.
    WritePlainFile("truncated.uef", std::vector<std::uint8_t>(packed.begin(), packed.end() - 12));
    std::vector<std::uint8_t> corrupt = packed;
    // The first 12 bytes and the 8-byte trailer are kept, so the file still starts as gzip but its
    // compressed body is scrambled.
    for (std::size_t i = 12; i < corrupt.size() - 8; ++i) corrupt[i] ^= 0x5A;
    WritePlainFile("corrupt.uef", corrupt);

    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"missing.uef", "No such file or directory"},
        {"adirectory", "Is a directory"},
        {"magic.uef", "not a UEF file"},
        {"short.uef", "not a UEF file"},
        {"empty.uef", "not a UEF file"},
        {"claims.uef", "file ends inside chunk &0110"},
        {"cut.uef", "file ends inside a chunk header"},
        {"truncated.uef", "the compressed data is cut short"},
        {"corrupt.uef", "damaged compressed data"},
    };
    for (const auto& c : cases) {
        // Each case begins with a good file open, so a failed open has to close it, not merely
        // stay closed.
        ASSERT_TRUE(file.OpenForReading("good.uef"));
        const Status opened = file.OpenForReading(c.name);
        ASSERT_FALSE(opened) << c.name;
        EXPECT_EQ(opened.reason(), c.reason) << c.name;
        EXPECT_FALSE(file.IsOpen()) << c.name << ": a failed open leaves the file closed";
    }
    // The parent directory does not exist, so creating the file fails with the system's reason.
    const Status created = file.OpenForWriting("nodir/new.uef");
    ASSERT_FALSE(created);
    EXPECT_EQ(created.reason(), "No such file or directory");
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
        {0, false, 0x0300, false, 0x0100, true},  // nothing: every chunk once, back where it began
        {0, true, 0x02, true, 0x0200, false},
        {1, true, 0x01, true, 0x0100, true},      // class &01 from the 2nd: the 1st, after the wrap
        {0, true, 0x04, false, 0x0100, true},
    };
    for (const auto& c : cases) {
        // Reopening puts each case back on the first chunk.
        ASSERT_TRUE(file.OpenForReading("t.uef"));
        for (int i = 0; i < c.stepsFirst; ++i) file.NextChunk();
        // Classes are passed as one byte; the cast drops the unused high byte of `wanted`.
        const bool found = c.byClass ? file.FindChunkClass(static_cast<std::uint8_t>(c.wanted)) : file.FindChunk(c.wanted);
        EXPECT_EQ(found, c.found) << std::hex << "search for &" << c.wanted;
        EXPECT_EQ(file.ChunkId(), c.currentAfter) << std::hex << "search for &" << c.wanted;
        EXPECT_EQ(file.Wrapped(), c.wrappedOnLastStep) << std::hex << "search for &" << c.wanted;
    }
}

TEST_F(UefFileTest, AFailedSearchLeavesTheCurrentChunkCurrentFromItsStart) {
    WritePlainFile("tape.uef", UefStream({{0x0100, {1}}, {0x0100, {2}}, {0x0100, {3}}}));
    ASSERT_TRUE(file.OpenForReading("tape.uef"));
    // The 2nd chunk, holding {2}, is current. No chunk is of the disc class, so the search makes a
    // whole lap and the read shows it ended back on that chunk.
    file.NextChunk();
    EXPECT_FALSE(file.FindChunkClass(kUefClassDisc));
    std::uint8_t byte = 0;
    EXPECT_EQ(file.Read(&byte, 1), 1u);
    EXPECT_EQ(byte, 2);
}

TEST_F(UefFileTest, ReadsNeverCrossIntoTheNextChunk) {
    WritePlainFile("t.uef", UefStream(ThreeChunks()));
    ASSERT_TRUE(file.OpenForReading("t.uef"));
    std::uint8_t buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 2), 2u);
    EXPECT_FALSE(file.ChunkDone());
    // Two of "abc" are read, so a request for ten gives only 'c', into buffer[0].
    EXPECT_EQ(file.Read(buffer, 10), 1u) << "only the remaining byte of the chunk";
    EXPECT_EQ(buffer[0], 'c');
    EXPECT_TRUE(file.ChunkDone());
    // A finished chunk gives nothing rather than running on into the tone.
    EXPECT_EQ(file.Read(buffer, 10), 0u);

    // A chunk left half read is skipped as a whole.
    file.NextChunk();
    // One of the tone's two bytes is read; the next step still lands on &0200 with all five of its
    // bytes.
    file.Read(buffer, 1);
    file.NextChunk();
    EXPECT_EQ(file.ChunkId(), 0x0200);
    EXPECT_EQ(file.ReadRest(buffer), 5u);
    EXPECT_EQ(buffer[4], 5);
}

TEST_F(UefFileTest, ClosedAndWritingFilesRefuseTheOtherDirection) {
    std::uint8_t byte = 0;
    // On a closed file NextChunk and Rewind must do nothing harmful, and reads give 0.
    file.NextChunk();
    file.Rewind();
    EXPECT_EQ(file.Read(&byte, 1), 0u);
    EXPECT_FALSE(file.WriteChunk(0x0100, 1, &byte)) << "closed";
    EXPECT_FALSE(file.FindChunkClass(kUefClassTape));

    ASSERT_TRUE(file.OpenForWriting("w.uef"));
    file.NextChunk();
    EXPECT_EQ(file.Read(&byte, 1), 0u);
    // A length of four with no data is refused.
    EXPECT_FALSE(file.WriteChunk(0x0100, 4, nullptr)) << "four bytes of nothing";
    // Close reports failure because a refused chunk is missing from the file.
    EXPECT_FALSE(file.Close()) << "the file lacks a chunk it was asked to hold";

    WritePlainFile("r.uef", UefStream(ThreeChunks()));
    ASSERT_TRUE(file.OpenForReading("r.uef"));
    EXPECT_FALSE(file.WriteChunk(0x0100, 1, &byte)) << "open for reading";
}

TEST_F(UefFileTest, AFileWithoutChunksShowsNoChunk) {
    WritePlainFile("full.uef", UefStream(ThreeChunks()));
    WritePlainFile("none.uef", UefHeader());
    // The full file is opened first so that any state left from it would show through on the empty
    // one.
    ASSERT_TRUE(file.OpenForReading("full.uef"));
    ASSERT_TRUE(file.OpenForReading("none.uef"));
    file.NextChunk();
    EXPECT_EQ(file.ChunkId(), 0) << "nothing of the file opened before shows through";
    EXPECT_EQ(file.ChunkLength(), 0u);
    EXPECT_FALSE(file.FindChunkClass(kUefClassTape));
}

TEST_F(UefFileTest, AThousandEmptyChunksAreWalkedAndSearchedToAnEnd) {
    std::vector<std::uint8_t> zeroLength = UefHeader();
    // The ids cycle through &0100 to &010F, all of class &01. Neither search can match, so each
    // must give up after one lap of the 1000 chunks.
    for (int i = 0; i < 1000; ++i) AppendChunk(zeroLength, static_cast<std::uint16_t>(0x0100 + (i & 0x0F)), {});
    WriteGzipFile("h.uef", zeroLength);
    ASSERT_TRUE(file.OpenForReading("h.uef"));
    EXPECT_EQ(file.Chunks().size(), 1000u);
    EXPECT_FALSE(file.FindChunk(0x0999));
    EXPECT_FALSE(file.FindChunkClass(0x03));
    std::uint8_t buffer[8];
    file.NextChunk();
    // Every chunk is empty, so a read gives 0 bytes.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
}

}  // namespace
}  // namespace kestrove::test
