// The single-step reader and runner on cases written here: what a match, a difference and a file
// cut short look like.
#include <gtest/gtest.h>

#include <vector>

#include "tools/singlestep/SingleStep.h"

namespace kestrove {
namespace {

// LDA #&42 at &1000 with A = &00, in the compact format: final A as given, 2 bus cycles.
std::vector<std::uint8_t> LdaCase(std::uint8_t finalA) {
    const std::vector<std::uint8_t> name = {'a', '9', ' ', '4', '2', 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> bytes = name;
    const std::vector<std::uint8_t> state = {0x10, 0x00, 0xFD, 0x00, 0x00, 0x00, 0x20,  // PC S A X Y P
                                             2, 0x10, 0x00, 0xA9, 0x10, 0x01, 0x42};    // two RAM entries
    bytes.insert(bytes.end(), state.begin(), state.end());
    std::vector<std::uint8_t> after = state;
    after[1] = 0x02;    // PC &1002
    after[3] = finalA;  // A
    bytes.insert(bytes.end(), after.begin(), after.end());
    const std::vector<std::uint8_t> cycles = {2, 0x10, 0x00, 0xA9, 'r', 0x10, 0x01, 0x42, 'r'};
    bytes.insert(bytes.end(), cycles.begin(), cycles.end());
    return bytes;
}

TEST(SingleStep, ReportsAMatchTheFirstDifferenceAndAFileCutShort) {
    std::vector<std::uint8_t> memory(0x10000);
    const std::span<std::uint8_t, 0x10000> flat(memory.data(), memory.size());
    FlatMemoryCpu cpu(flat, TimingModel::kCycle);

    const struct {
        std::uint8_t finalA;
        bool matches;
        const char* difference;
    } cases[] = {{0x42, true, ""}, {0x41, false, "A &42, expected &41"}};
    for (const auto& c : cases) {
        const Result<std::vector<SingleStepCase>> parsed = ParseSingleStepCases(LdaCase(c.finalA));
        ASSERT_TRUE(parsed) << parsed.reason();
        ASSERT_EQ(parsed->size(), 1u);
        EXPECT_EQ(parsed->front().name, "a9 42");
        const SingleStepOutcome outcome = RunSingleStepCase(cpu, flat, parsed->front());
        EXPECT_EQ(outcome.stateMatches, c.matches);
        EXPECT_TRUE(outcome.cyclesMatch);
        EXPECT_EQ(outcome.difference, c.difference);
    }

    std::vector<std::uint8_t> cut = LdaCase(0x42);
    const std::vector<std::uint8_t> whole = cut;
    cut.insert(cut.end(), whole.begin(), whole.end() - 3);
    const Result<std::vector<SingleStepCase>> parsed = ParseSingleStepCases(cut);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.reason(), "case 2 is cut short");
}

}  // namespace
}  // namespace kestrove
