// Runs every benchmark (or those whose name contains an argument) several times (--runs N) and
// prints a table of emulated seconds per host second.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/Bench.h"

namespace kestrove::bench {

struct Benchmark {
    const char* name;
    Result (*run)();
};

const Benchmark kBenchmarks[] = {
    {"6502 alone (machine-code loop, no interrupts)", CpuLoop},
    {"BASIC loop, no renderer", BasicLoopWithoutRenderer},
    {"BASIC loop, narrow renderer (320x256)", BasicLoopNarrow},
    {"BASIC loop, doubled renderer (640x512)", BasicLoopDoubled},
    {"BASIC loop, wide renderer (640x256, stretched)", BasicLoopWide},
    {"BASIC loop, narrow renderer, cycle timing", BasicLoopCycleTiming},
    {"BASIC loop, narrow renderer, 4 breakpoints set", BasicLoopFourBreakpoints},
    {"game, narrow renderer, instruction timing", GameFrameInstructionTiming},
    {"game, narrow renderer, cycle timing", GameFrameCycleTiming},
    {"tape fast-loading (*CAT of a 32 KB file)", TapeFastLoading},
    {"headless program, whole process (BASIC loop)", HeadlessProcess},
    {"sound alone: a plain tone", SoundPlainTone},
    {"sound alone: 1-bit music (pulse widths)", SoundOneBitMusic},
};

namespace {

// Each benchmark runs this many times by default; the table gives the median and the best, since
// a shared host's other work only ever makes a run slower.
constexpr int kDefaultRuns = 5;

double Ratio(const Result& r) { return r.hostSeconds > 0 ? r.emulatedSeconds / r.hostSeconds : 0; }

}  // namespace
}  // namespace kestrove::bench

int main(int argc, char** argv) {
    using namespace kestrove::bench;
    int runs = kDefaultRuns;
    std::vector<const char*> filters;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            filters.push_back(argv[i]);
        }
    }

    std::printf("%-48s %10s %10s %10s %10s\n", "benchmark", "emulated s", "host s", "x real", "best x");
    for (const Benchmark& benchmark : kBenchmarks) {
        bool wanted = filters.empty();
        for (const char* filter : filters) wanted = wanted || std::strstr(benchmark.name, filter);
        if (!wanted) continue;
        std::vector<Result> results;
        for (int run = 0; run < runs; ++run) results.push_back(benchmark.run());
        std::sort(results.begin(), results.end(),
                  [](const Result& a, const Result& b) { return Ratio(a) < Ratio(b); });
        const Result& median = results[results.size() / 2];
        std::printf("%-48s %10.2f %10.3f %10.1f %10.1f  %s\n", benchmark.name, median.emulatedSeconds,
                    median.hostSeconds, Ratio(median), Ratio(results.back()), median.note.c_str());
        std::fflush(stdout);
    }
    return 0;
}
