// Runs every benchmark (or those whose name contains an argument) and prints a table of
// emulated seconds per host second.
#include <cstdio>
#include <cstring>

#include "bench/Bench.h"

namespace kestrove::bench {

struct Benchmark {
    const char* name;
    Result (*run)();
};

const Benchmark kBenchmarks[] = {
    {"BASIC loop, no renderer", BasicLoopWithoutRenderer},
    {"BASIC loop, narrow renderer (320x256)", BasicLoopNarrow},
    {"BASIC loop, doubled renderer (640x512)", BasicLoopDoubled},
    {"BASIC loop, wide renderer (640x256, stretched)", BasicLoopWide},
    {"tape fast-loading (*CAT of a 32 KB file)", TapeFastLoading},
    {"headless program, whole process (BASIC loop)", HeadlessProcess},
};

}  // namespace kestrove::bench

int main(int argc, char** argv) {
    using namespace kestrove::bench;
    std::printf("%-48s %12s %12s %14s\n", "benchmark", "emulated s", "host s", "x real time");
    for (const Benchmark& benchmark : kBenchmarks) {
        bool wanted = argc < 2;
        for (int i = 1; i < argc; ++i) wanted = wanted || std::strstr(benchmark.name, argv[i]);
        if (!wanted) continue;
        const Result r = benchmark.run();
        const double ratio = r.hostSeconds > 0 ? r.emulatedSeconds / r.hostSeconds : 0;
        std::printf("%-48s %12.2f %12.3f %14.1f  %s\n", benchmark.name, r.emulatedSeconds, r.hostSeconds, ratio,
                    r.note.c_str());
        std::fflush(stdout);
    }
    return 0;
}
