// A loader of the kind game tapes use: the operating system loads and runs a first file, which
// then reads the next block itself from &FE04 as the bytes come off the tape, with a timeout set
// for 1200 baud. It needs the tape at its real baud rate in the machine's time, whatever the
// timing and whether or not the load runs fast.
#include <fstream>
#include <iterator>

#include "media/CassetteFile.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/MachineRig.h"

namespace kestrove::test {
namespace {

#ifdef KESTROVE_TAPE_LOADER_BIN

constexpr std::uint32_t kLoaderAddress = 0x1100;
constexpr std::uint8_t kBlockMarker = 0x4B;
constexpr std::uint16_t kGapAfterLoader = 1200;  // half a second, in 1/2400 s
constexpr std::uint16_t kBlockLeadTone = 4800;   // two seconds of carrier, in cycles of 2400 Hz

std::vector<std::uint8_t> ReadImage(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The loader as an OS file, then a gap, a lead tone and the loader's own block: a marker, 256
// bytes and their sum.
std::vector<std::uint8_t> LoaderTape() {
    std::vector<TapeChunk> chunks{{0x0000, {'T', 'e', 's', 't', 0}}};
    const std::vector<TapeChunk> loader =
        BuildCassetteChunks("LOADER", kLoaderAddress, kLoaderAddress, ReadImage(KESTROVE_TAPE_LOADER_BIN));
    chunks.insert(chunks.end(), loader.begin(), loader.end());
    chunks.push_back({kChunkTapeGap, Le16(kGapAfterLoader)});
    chunks.push_back({kChunkTapeTone, Le16(kBlockLeadTone)});
    TapeChunk block{kChunkTapeData, {kBlockMarker}};
    std::uint8_t sum = 0;
    for (int i = 0; i < 256; ++i) {
        const auto byte = static_cast<std::uint8_t>(i * 7 + 3);
        block.data.push_back(byte);
        sum = static_cast<std::uint8_t>(sum + byte);
    }
    block.data.push_back(sum);
    chunks.push_back(std::move(block));
    chunks.push_back({kChunkTapeTone, Le16(kCassetteBlockToneCycles)});
    return UefStream(chunks);
}

struct LoaderCase {
    TimingModel timing;
    bool fastLoading;
};

class TapeLoader : public ::testing::TestWithParam<LoaderCase> {};

TEST_P(TapeLoader, ReadsItsOwnBlockAtTheTapesBaudRate) {
    KESTROVE_REQUIRE_ROMS();
    const LoaderCase c = GetParam();
    MachineRig t;
    ASSERT_TRUE(t.Boot());
    t.StartWithTiming(c.timing);
    t.tape.EnableFastLoading(c.fastLoading);
    WritePlainFile("loader.uef", LoaderTape());
    t.RunFrames(100);
    ASSERT_TRUE(t.tape.Insert("loader.uef"));
    t.RunFrames(t.TypeText("*RUN\n"));
    // The loader file takes some 8 s with its tones, the block some 5 s more.
    for (int frames = 0; frames < 1500 && ScreenText(t).find("LOADER:") == std::string::npos; frames += 25)
        t.RunFrames(25);
    EXPECT_TRUE(HasLine(ScreenLines(t), "LOADER: BLOCK LOADED"))
        << ScreenText(t);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(t.machine.Ram()[0x3000 + i], static_cast<std::uint8_t>(i * 7 + 3)) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(BothTimings, TapeLoader,
                         ::testing::Values(LoaderCase{TimingModel::kCycle, true}, LoaderCase{TimingModel::kCycle, false},
                                           LoaderCase{TimingModel::kInstruction, true},
                                           LoaderCase{TimingModel::kInstruction, false}),
                         [](const auto& info) {
                             return std::string(info.param.timing == TimingModel::kCycle ? "Cycle" : "Instruction") +
                                    (info.param.fastLoading ? "Fast" : "Paced");
                         });

#endif  // KESTROVE_TAPE_LOADER_BIN

}  // namespace
}  // namespace kestrove::test
