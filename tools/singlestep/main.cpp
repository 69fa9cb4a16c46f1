// singlestep: runs single-instruction processor tests on the emulator's 6502 over a flat 64 KB of
// RAM, and says which opcodes differ from the chip.
//
//   singlestep [--timing instruction|cycle] DIR
//
// Every file of DIR named ??.bin (one opcode each, in the compact format of SingleStep.h) is run
// case by case. Each opcode that fails is printed with its first failing case; the last line
// counts the cases whose state matches and those whose bus cycles match, the number of ticks the
// instruction took with RAM free. Exit status: 0 when every state matches (and, with the cycle
// timing, every cycle count), 1 when one does not, 2 for bad arguments or an unreadable file.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/singlestep/SingleStep.h"

namespace {

using namespace kestrove;
namespace fs = std::filesystem;

constexpr int kExitFailed = 1;
constexpr int kExitBadArguments = 2;
constexpr char kUsage[] = "usage: singlestep [--timing instruction|cycle] DIR";

bool IsTestFile(const fs::path& path) {
    const std::string name = path.filename().string();
    return name.size() == 6 && name.ends_with(".bin") && std::isxdigit(static_cast<unsigned char>(name[0])) &&
           std::isxdigit(static_cast<unsigned char>(name[1]));
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "singlestep: %s\n", message.c_str());
    return kExitBadArguments;
}

}  // namespace

int main(int argc, char** argv) {
    TimingModel timing = TimingModel::kInstruction;
    std::string directory;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--timing" && i + 1 < argc) {
            const std::string_view value = argv[++i];
            // "described" and "hardware" are the timings' former names.
            if (value == "cycle" || value == "hardware") timing = TimingModel::kCycle;
            else if (value == "instruction" || value == "described") timing = TimingModel::kInstruction;
            else return Fail("--timing is instruction or cycle, not '" + std::string(value) + "'");
        } else if (argument == "--help" || argument == "-h") {
            std::puts(kUsage);
            return 0;
        } else if (argument.starts_with("-") || !directory.empty()) {
            return Fail(kUsage);
        } else {
            directory = argument;
        }
    }
    if (directory.empty()) return Fail(kUsage);

    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
        if (IsTestFile(it->path())) files.push_back(it->path());
    if (error) return Fail(directory + ": " + error.message());
    if (files.empty()) return Fail(directory + ": no ??.bin files");
    std::sort(files.begin(), files.end());

    std::vector<std::uint8_t> memory(0x10000);
    const std::span<std::uint8_t, 0x10000> flat(memory.data(), memory.size());
    FlatMemoryCpu cpu(flat, timing);
    const bool countCycles = timing == TimingModel::kCycle;

    long cases = 0;
    long statesMatching = 0;
    long cyclesMatching = 0;
    bool unreadable = false;
    for (const fs::path& file : files) {
        const Result<std::vector<SingleStepCase>> read = ReadSingleStepFile(file.string());
        if (!read) {
            std::fprintf(stderr, "singlestep: %s: %s\n", file.c_str(), read.reason().c_str());
            unreadable = true;
            continue;
        }
        bool reported = false;
        for (const SingleStepCase& c : read.value()) {
            const SingleStepOutcome outcome = RunSingleStepCase(cpu, flat, c);
            ++cases;
            statesMatching += outcome.stateMatches;
            cyclesMatching += outcome.cyclesMatch;
            if (!reported && (!outcome.stateMatches || (countCycles && !outcome.cyclesMatch))) {
                std::printf("%s: case \"%s\": %s\n", file.stem().c_str(), c.name.c_str(), outcome.difference.c_str());
                reported = true;
            }
        }
    }
    std::printf("state: %ld/%ld cases pass; cycles: %ld/%ld match\n", statesMatching, cases, cyclesMatching, cases);
    if (unreadable) return kExitBadArguments;
    const bool passed = statesMatching == cases && (!countCycles || cyclesMatching == cases);
    return passed ? 0 : kExitFailed;
}
