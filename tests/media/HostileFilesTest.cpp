// Every reader of outside input given files that are not what their names promise: empty files,
// directories, a compressed ROM cut short, and a stream that decompresses to more than any
// Electron medium. Each gives its usual "nothing loaded" outcome, quickly.
#include <algorithm>
#include <iterator>

#include "media/Snapshot.h"
#include "media/UefFile.h"
#include "video/HostScreen.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;

// What each reader made of a file.
struct Outcome {
    bool tapeInserted;
    bool discPresent;
    int snapshotResult;
    bool inspected;
    bool guiRefused;
    bool romRefused;
};

Outcome ReadEverywhere(TestEmulator& t, const std::string& name) {
    Outcome outcome{};
    t.emu.tape.Insert(name);
    outcome.tapeInserted = t.emu.tape.file.IsOpen();
    t.emu.disc.LoadImage(name);
    outcome.discPresent = t.emu.disc.DiscPresent();
    outcome.snapshotResult = LoadSnapshot(t.emu.machine, name);
    outcome.inspected = Emulator::InspectMedia(name).has_value();
    HeadlessDisplay display;
    HostScreen screen{display};
    outcome.guiRefused = screen.LoadGuiResources(name);
    outcome.romRefused = t.emu.machine.LoadRom(4, name);
    return outcome;
}

TEST(HostileFiles, EmptyFilesAndDirectoriesLoadNothingAnywhere) {
    TestEmulator t;
    ASSERT_TRUE(t.StartDisplay());
    WritePlainFile("empty.uef", {});
    WriteGzipFile("empty-packed.uef", {});
    fs::create_directory("folder.uef");
    const struct {
        const char* name;
        bool romRefused;  // a ROM file that opens counts as loaded, however short
    } cases[] = {{"empty.uef", false}, {"empty-packed.uef", false}, {"folder.uef", true}, {"missing.uef", true}};
    for (const auto& c : cases) {
        const std::uint8_t pc = 0x12;
        t.emu.machine.pc = pc;
        const Outcome outcome = ReadEverywhere(t, c.name);
        EXPECT_FALSE(outcome.tapeInserted) << c.name << ": the tape deck took it";
        EXPECT_FALSE(outcome.discPresent) << c.name << ": the drive took it as a disc";
        EXPECT_EQ(outcome.snapshotResult, 1) << c.name << ": loaded as a snapshot";
        EXPECT_EQ(t.emu.machine.pc, pc) << c.name << ": the snapshot loader changed the machine";
        EXPECT_FALSE(outcome.inspected) << c.name << ": the inspection did not say \"not a suitable UEF\"";
        EXPECT_TRUE(outcome.guiRefused) << c.name << ": taken as the GUI resource file";
        EXPECT_EQ(outcome.romRefused, c.romRefused) << c.name;
    }
    t.emu.tape.motorOn = 1;
    t.emu.tape.Step();
    EXPECT_EQ(t.emu.tape.dataByte, 0xFF) << "the deck is empty";
}

TEST(HostileFiles, ACompressedRomCutShortLoadsTheBytesBeforeTheCut) {
    TestEmulator t;
    std::vector<std::uint8_t> image(kRomSize);
    std::uint32_t seed = 7;
    for (std::uint8_t& byte : image) byte = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    WriteGzipFile("whole.rgz", image);
    std::vector<std::uint8_t> packed = ReadPlainFile("whole.rgz");
    packed.resize(packed.size() / 2);
    WritePlainFile("cut.rom", packed);
    std::uint8_t* slot = t.emu.machine.romSlots[4];
    std::fill(slot, slot + kRomSize, 0xEE);

    EXPECT_FALSE(t.emu.machine.LoadRom(4, "cut.rom")) << "a file that opens counts as loaded";
    // The slot holds a prefix of the image, then what it held before.
    const std::size_t loaded =
        kRomSize - (std::find_if(std::make_reverse_iterator(slot + kRomSize), std::make_reverse_iterator(slot),
                                 [](std::uint8_t b) { return b != 0xEE; }) -
                    std::make_reverse_iterator(slot + kRomSize));
    EXPECT_GT(loaded, 0u) << "nothing of the image before the cut was loaded";
    EXPECT_LT(loaded, static_cast<std::size_t>(kRomSize)) << "a cut image cannot be whole";
    EXPECT_TRUE(std::equal(slot, slot + loaded, image.begin())) << "the loaded bytes are not the image's";
}

TEST(HostileFiles, ADirectoryOrNothingInPlaceOfTheOsRomStopsStartUpWithItsMessage) {
    for (const bool directory : {true, false}) {
        TestEmulator t;
        t.host.alert.quiet = true;
        fs::create_directories(directory ? "roms/os.rom" : "roms");
        EXPECT_EQ(t.emu.StartUp(), 1) << (directory ? "a directory" : "no file") << " was taken as the OS";
        EXPECT_EQ(t.host.alert.lastText, "Cannot load operating system rom (should be roms/os.[rom|rgz|rom.gz])");
    }
}

// A stream decompresses to at most UefFile::kMaxStreamBytes: a chunk beyond is never reached,
// and every search over the file still ends.
TEST(HostileFiles, ChunksBeyondTheStreamLimitAreNeverReached) {
    ScratchDirectory directory;
    std::vector<std::uint8_t> stream = UefHeader();
    AppendChunk(stream, 0x0000, {});
    AppendChunk(stream, 0x0300, std::vector<std::uint8_t>(UefFile::kMaxStreamBytes, 0));
    AppendChunk(stream, kChunkTapeData, {0x41});
    WriteGzipFile("bomb.uef", stream);
    stream.clear();
    stream.shrink_to_fit();
    ASSERT_LT(fs::file_size("bomb.uef"), 1u << 20) << "the file should be small";

    const std::optional<int> kinds = Emulator::InspectMedia("bomb.uef");
    ASSERT_TRUE(kinds.has_value());
    EXPECT_EQ(*kinds, 0) << "the tape chunk lies past the limit";
    UefFile file;
    ASSERT_EQ(file.Open("bomb.uef", "r", kUefMinorVersion, kUefMajorVersion), 0);
    EXPECT_FALSE(file.FindChunk(kChunkTapeData));
    EXPECT_EQ(file.ChunkId(), 0x0000) << "the search ends on the first chunk";
}

}  // namespace
}  // namespace kestrove::test
