#pragma once

#include <string>

namespace kestrove::bench {

// What a benchmark measured: emulated time against the host time it took.
struct Result {
    double emulatedSeconds = 0;
    double hostSeconds = 0;
    std::string note;  // anything worth printing beside the figure
};

Result CpuLoop();
Result BasicLoopWithoutRenderer();
Result BasicLoopNarrow();
Result BasicLoopDoubled();
Result BasicLoopWide();
Result BasicLoopCycleTiming();
Result BasicLoopFourBreakpoints();
Result GameFrameInstructionTiming();
Result GameFrameCycleTiming();
Result TapeFastLoading();
Result HeadlessProcess();
Result SoundPlainTone();
Result SoundOneBitMusic();

}  // namespace kestrove::bench
