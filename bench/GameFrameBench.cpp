// A game's work beside the BASIC loop: the machine code of bench/GameFrame.s in mode 2 (sprites
// drawn by EOR every frame after the vertical sync, keys read, the tone switched), with the
// 320-pixel renderer, in each timing.
#include <cstdio>

#include "bench/Bench.h"
#include "bench/BenchSupport.h"
#include "media/GzipInput.h"

namespace kestrove::bench {

namespace {

constexpr int kMeasuredFrames = 3000;  // 60 emulated seconds
// Where the program is loaded and where it counts the pictures it drew (two bytes).
constexpr std::uint16_t kLoadAddress = 0x1100;
constexpr std::uint16_t kPictureCount = 0x74;
constexpr std::size_t kMaxProgramBytes = 0x1F00;

Result GameFrame(TimingModel timing) {
#ifndef KESTROVE_GAME_FRAME_BIN
    (void)timing;
    return {0, 0, "needs ca65 and ld65, and the tests in the build"};
#else
    kestrove::Result<std::vector<std::uint8_t>> program = ReadGzipFile(KESTROVE_GAME_FRAME_BIN, kMaxProgramBytes);
    if (!program || program->empty()) return {0, 0, "cannot read the program"};
    Session session;
    if (!session.Boot()) return {};
    session.emu->StartWithTiming(timing);
    session.RunFrames(100);

    Machine& m = session.emu->machine;
    for (std::size_t i = 0; i < program->size(); ++i) m.Poke(static_cast<std::uint16_t>(kLoadAddress + i), (*program)[i]);
    char call[32];
    std::snprintf(call, sizeof call, "CALL &%X\n", kLoadAddress);
    session.RunFrames(session.Type(call) + 10);
    session.UseNarrowRenderer();

    auto pictures = [&] { return m.Peek(kPictureCount) | m.Peek(kPictureCount + 1) << 8; };
    const int before = pictures();
    const auto start = std::chrono::steady_clock::now();
    session.Run(kMeasuredFrames);
    Result result{FramesToSeconds(kMeasuredFrames), SecondsSince(start), {}};
    // The count wraps at 65536, far beyond the pictures of a run.
    const int drawn = (pictures() - before) & 0xFFFF;
    char note[96];
    std::snprintf(note, sizeof note, "%.1f pictures a second drawn by the program", drawn / result.emulatedSeconds);
    result.note = drawn > 0 ? note : "the program drew nothing!";
    if (session.host.display.shown < kMeasuredFrames) result.note += "; frames were skipped!";
    return result;
#endif
}

}  // namespace

Result GameFrameInstructionTiming() { return GameFrame(TimingModel::kInstruction); }
Result GameFrameCycleTiming() { return GameFrame(TimingModel::kCycle); }

}  // namespace kestrove::bench
