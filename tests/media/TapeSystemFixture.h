#pragma once
// The tape system tests' fixture, for the machine's tests and the whole emulator's alike: the
// ROMs, and a BASIC program that fills three tape blocks.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {

class TapeSystem : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveRoms()) GTEST_SKIP() << "needs the Electron ROMs in " << SharedDir() / "roms";
        program = ThreeBlockBasicProgram();
        ASSERT_GT(program.size(), 2 * kCassetteBlockSize) << "the program should fill three blocks";
    }

    std::vector<std::uint8_t> program;
};

}  // namespace kestrove::test
