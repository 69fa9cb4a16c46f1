// Tape fast loading: the operating system reading a 32 KB cassette file (*CAT reads every block
// and checks it) while the deck plays it at its real rate, unpaced and undrawn but for a picture
// every 40 ms of wall time, its lead tone and the tones between its blocks as well as its blocks.
#include "bench/Bench.h"
#include "bench/BenchSupport.h"
#include "media/CassetteFile.h"
#include "media/TapeDeck.h"

namespace kestrove::bench {

namespace {

constexpr std::size_t kFileBytes = 32 * 1024;
// Frames per measured slice.
constexpr int kSliceFrames = 10;
// The whole tape takes about 15000 frames; this is a guard against a tape that never ends.
constexpr int kFrameLimit = 80000;

}  // namespace

Result TapeFastLoading() {
    Session session;
    if (!session.Boot()) return {};
    session.RunFrames(100);

    std::vector<std::uint8_t> bytes(kFileBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + (i >> 8));
    if (!WriteCassetteTape("bench.uef", {{"BENCH", 0x1900, 0x1900, bytes}})) return {0, 0, "cannot write the tape"};
    TapeDeck& tape = session.emu->tape;
    if (!tape.Insert("bench.uef")) return {0, 0, "cannot insert the tape"};
    session.RunFrames(session.Type("*CAT\n"));

    Result result;
    int tapeFrames = 0;
    bool sawData = false;
    for (int frames = 0; frames < kFrameLimit; frames += kSliceFrames) {
        const bool before = tape.FastLoading();
        const auto start = std::chrono::steady_clock::now();
        session.Run(kSliceFrames);
        const double took = SecondsSince(start);
        if (before && tape.FastLoading()) {
            result.hostSeconds += took;
            tapeFrames += kSliceFrames;
        }
        sawData = sawData || tape.ChunkKind() == (kChunkTapeData & 0xFF);
        // The gap after the file's last block: the whole file has played.
        if (sawData && tape.ChunkKind() == (kChunkTapeGap & 0xFF)) break;
    }
    result.emulatedSeconds = FramesToSeconds(tapeFrames);
    result.note = sawData ? "*CAT of a 32 KB file, tones and blocks" : "no data block played!";
    return result;
}

}  // namespace kestrove::bench
