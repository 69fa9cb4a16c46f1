// The processor and the scanline clock on a CPU-bound BASIC program, with each renderer drawing
// every frame, and with none; the cycle timing with the 320-pixel renderer; and the monitor
// running it with breakpoints set that it never reaches.
#include "app/EmulatorDebugTarget.h"
#include "bench/Bench.h"
#include "bench/BenchSupport.h"

namespace kestrove::bench {

namespace {

constexpr int kMeasuredFrames = 3000;  // 60 emulated seconds

enum class Renderer { kNone, kNarrow, kDoubled, kWide };

// Breakpoints in RAM the loop never runs.
constexpr std::uint16_t kUnreachedCode = 0x2000;

Result BasicLoop(Renderer renderer, TimingModel timing = TimingModel::kInstruction, int breakpoints = 0) {
    Session session;
    if (!session.Boot()) return {};
    session.emu->StartWithTiming(timing);
    session.RunFrames(100);
    session.RunFrames(session.Type("10 A=A+1:GOTO 10\nRUN\n") + 10);

    Emulator& emu = *session.emu;
    switch (renderer) {
        case Renderer::kNone:
            emu.display.SelectRenderer(RendererKind::kNone);
            break;
        case Renderer::kNarrow:
            session.UseNarrowRenderer();
            break;
        case Renderer::kDoubled:
            emu.ApplyDisplaySettings({true, kNoScaling, kScaleHalfMultiple});
            break;
        case Renderer::kWide:
            emu.ApplyDisplaySettings({true, kAlwaysScale, kScaleHalfMultiple});
            break;
    }

    // As leaving the menu does: the screen mode follows the new picture size.
    (void)emu.screen.RestorePictureMode();

    DebugHooks hooks;
    for (int i = 0; i < breakpoints; ++i) hooks.Set(static_cast<std::uint16_t>(kUnreachedCode + 0x100 * i), kHookExecute);
    EmulatorDebugTarget monitored(emu);

    const auto start = std::chrono::steady_clock::now();
    bool stopped = false;
    if (breakpoints == 0) session.Run(kMeasuredFrames);
    else stopped = monitored.Run({.maxFrames = kMeasuredFrames, .hooks = &hooks}).reason != StopReason::kFrameLimit;
    Result result{FramesToSeconds(kMeasuredFrames), SecondsSince(start), {}};
    if (stopped) result.note = "a breakpoint stopped the run!";
    if (renderer != Renderer::kNone && session.host.display.shown < kMeasuredFrames) result.note = "frames were skipped!";
    return result;
}

}  // namespace

Result BasicLoopWithoutRenderer() { return BasicLoop(Renderer::kNone); }
Result BasicLoopNarrow() { return BasicLoop(Renderer::kNarrow); }
Result BasicLoopDoubled() { return BasicLoop(Renderer::kDoubled); }
Result BasicLoopWide() { return BasicLoop(Renderer::kWide); }
Result BasicLoopCycleTiming() { return BasicLoop(Renderer::kNarrow, TimingModel::kCycle); }
Result BasicLoopFourBreakpoints() { return BasicLoop(Renderer::kNarrow, TimingModel::kInstruction, 4); }

}  // namespace kestrove::bench
