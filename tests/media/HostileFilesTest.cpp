// Every reader of outside input given files that are not what their names promise: empty files,
// directories, a compressed ROM cut short, and a stream that decompresses to more than any
// Electron medium. Each gives its usual "nothing loaded" outcome, quickly, and says why.
#include <algorithm>
#include <iterator>

#include "expansion/Plus3.h"
#include "gui/GuiResources.h"
#include "media/Snapshot.h"
#include "media/UefFile.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;

// What each reader made of a file.
struct Outcome {
    // Each field is true when that reader accepted the file, except the two ending in Refused,
    // which are true when the reader turned it down.
    bool tapeInserted;
    bool discPresent;
    bool snapshotLoaded;
    bool inspected;
    bool guiRefused;
    bool romRefused;
};

// Passes one name to each reader in turn. The tape deck, the snapshot loader and ROM slot 4 act on
// the test's own machine, so a case can leave traces there. The disc goes to a Plus3 made here, so
// a disc refusal leaves nothing behind.
Outcome ReadEverywhere(TestEmulator& t, const std::string& name) {
    Outcome outcome{};
    (void)t.emu.tape.Insert(name);
    outcome.tapeInserted = t.emu.tape.HasTape();
    Plus3 plus3({});
    outcome.discPresent = plus3.InsertDisc(0, name).ok();
    outcome.snapshotLoaded = LoadSnapshot(t.emu.machine, name).ok();
    outcome.inspected = InspectUefFile(name).ok();
    outcome.guiRefused = !LoadGuiResources(name);
    outcome.romRefused = !t.emu.machine.LoadRom(4, name);
    return outcome;
}

// Four names are tried: an empty plain file, a gzip stream of nothing, a directory and a name with
// no file behind it.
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
        // Known register values are set before each case, so the check below catches a snapshot
        // loader that changed the machine even though it reported failure.
        const CpuRegisters registers{0x12, 1, 2, 3, 4, 5};
        t.emu.machine.SetRegisters(registers);
        const Outcome outcome = ReadEverywhere(t, c.name);
        EXPECT_FALSE(outcome.tapeInserted) << c.name << ": the tape deck took it";
        EXPECT_FALSE(outcome.discPresent) << c.name << ": the drive took it as a disc";
        EXPECT_FALSE(outcome.snapshotLoaded) << c.name << ": loaded as a snapshot";
        EXPECT_EQ(t.emu.machine.Registers(), registers) << c.name << ": the snapshot loader changed the machine";
        EXPECT_FALSE(outcome.inspected) << c.name << ": the inspection did not say \"not a suitable UEF\"";
        EXPECT_TRUE(outcome.guiRefused) << c.name << ": taken as the GUI resource file";
        EXPECT_EQ(outcome.romRefused, c.romRefused) << c.name;
    }
    // After every case, the motor runs for the deck's idle time and the data byte must read 0xFF,
    // so no case left a tape in the deck.
    t.emu.tape.SetMotor(true);
    t.emu.machine.PassLines(static_cast<int>(TapeDeck::kIdleLines));
    EXPECT_EQ(t.emu.tape.DataByte(), 0xFF) << "the deck is empty";
}

// A gzipped ROM image is cut to half its compressed size, which truncates the deflate data and
// drops the gzip trailer. It is then loaded over a slot filled with 0xEE, so the bytes the cut
// load wrote can be told from what was there before.
TEST(HostileFiles, ACompressedRomCutShortLoadsTheBytesBeforeTheCut) {
    TestEmulator t;
    std::vector<std::uint8_t> image(kRomSize);
    std::uint32_t seed = 7;
    // A linear congruential generator keeps bits 16 to 23 of each state. For seed 7 the state
    // becomes 3429651764, and 3429651764 >> 16 is 52332, whose low byte is 108, so the first byte
    // is 108.
    for (std::uint8_t& byte : image) byte = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    WriteGzipFile("whole.rgz", image);
    std::vector<std::uint8_t> packed = ReadPlainFile("whole.rgz");
    packed.resize(packed.size() / 2);
    WritePlainFile("cut.rom", packed);
    WritePlainFile("filler.rom", std::vector<std::uint8_t>(kRomSize, 0xEE));
    Machine& m = t.emu.machine;
    // The slot must hold known filler first; without it, bytes left from an earlier load could
    // pass for loaded ones.
    ASSERT_TRUE(m.LoadRom(4, "filler.rom"));

    EXPECT_TRUE(m.LoadRom(4, "cut.rom")) << "a file that opens counts as loaded";
    m.PageRom(4);
    std::vector<std::uint8_t> contents(kRomSize);
    for (int i = 0; i < kRomSize; ++i) contents[i] = m.Peek(static_cast<std::uint16_t>(0x8000 + i));
    // The scan runs back from the slot's end to the last byte that is not 0xEE, and loaded counts
    // up to and including it. If that byte is at index 9000, loaded is 9001.
    const std::uint8_t* slot = contents.data();
    // The slot holds a prefix of the image, then what it held before.
    const std::size_t loaded =
        kRomSize - (std::find_if(std::make_reverse_iterator(slot + kRomSize), std::make_reverse_iterator(slot),
                                 [](std::uint8_t b) { return b != 0xEE; }) -
                    std::make_reverse_iterator(slot + kRomSize));
    EXPECT_GT(loaded, 0u) << "nothing of the image before the cut was loaded";
    EXPECT_LT(loaded, static_cast<std::size_t>(kRomSize)) << "a cut image cannot be whole";
    EXPECT_TRUE(std::equal(slot, slot + loaded, image.begin())) << "the loaded bytes are not the image's";
}

// Two cases: roms/os.rom is a directory, or roms exists with nothing in it. Only the message's
// start is compared, because more searched places follow the last ", ".
TEST(HostileFiles, ADirectoryOrNothingInPlaceOfTheOsRomStopsStartUpWithItsMessage) {
    for (const bool directory : {true, false}) {
        TestEmulator t;
        t.host.alert.quiet = true;
        fs::create_directories(directory ? "roms/os.rom" : "roms");
        EXPECT_EQ(t.emu.StartUp(), 1) << (directory ? "a directory" : "no file") << " was taken as the OS";
        // The reason, then every place looked in.
        const std::string said = std::string("Cannot load operating system rom (should be roms/os.[rom|rgz|rom.gz])\n") +
                                 (directory ? "roms/os.rom: Is a directory" : "roms/os.rom: No such file or directory") +
                                 "\nlooked for os.rom, os.rom.gz and os.rgz in " + (fs::current_path() / "roms").string() + ", ";
        EXPECT_EQ(t.host.alert.lastText.substr(0, said.size()), said);
    }
}

// A stream that decompresses to more than UefFile::kMaxStreamBytes is refused, however small the
// file.
TEST(HostileFiles, AStreamBeyondTheLimitIsRefused) {
    // The 0x0300 chunk alone holds kMaxStreamBytes zero bytes, so the decompressed stream passes
    // the limit. Zeros compress well, so the gzip file stays under 1 MiB, and the tape data chunk
    // lies past the limit.
    ScratchDirectory directory;
    std::vector<std::uint8_t> stream = UefHeader();
    AppendChunk(stream, 0x0000, {});
    AppendChunk(stream, 0x0300, std::vector<std::uint8_t>(UefFile::kMaxStreamBytes, 0));
    AppendChunk(stream, kChunkTapeData, {0x41});
    WriteGzipFile("bomb.uef", stream);
    // Frees the large buffer before the inspection runs.
    stream.clear();
    stream.shrink_to_fit();
    ASSERT_LT(fs::file_size("bomb.uef"), 1u << 20) << "the file should be small";

    const Result<int> kinds = InspectUefFile("bomb.uef");
    ASSERT_FALSE(kinds);
    EXPECT_EQ(kinds.reason(), "more than 64 MB when decompressed");
}

}  // namespace
}  // namespace kestrove::test
