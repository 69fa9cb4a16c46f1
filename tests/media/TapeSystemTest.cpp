// Tapes made by uefmaketape and in the forms archives hold them, loaded by the real operating
// system and BASIC at the tape's real rate, fast or at the Electron's pace; CSW recordings too.
#include <bit>

#include "media/CassetteFile.h"
#include "media/CswFile.h"
#include "media/TapeDeck.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/media/TapeSystemFixture.h"
#include "tests/support/ElectronConstants.h"
#include "tests/support/MachineRig.h"

namespace kestrove::test {
namespace {

bool ScreenHas(const MachineRig& rig, const std::string& text) { return ScreenText(rig).find(text) != std::string::npos; }

// Runs frames in slices until `text` is on the screen or `budget` frames have passed.
bool RunUntilScreenShows(MachineRig& rig, const std::string& text, int budget) {
    for (int frames = 0; frames < budget; frames += 25) {
        if (ScreenHas(rig, text)) return true;
        rig.RunFrames(25);
    }
    return ScreenHas(rig, text);
}

std::vector<std::uint8_t> Le32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 24)};
}

std::uint32_t Length16(const TapeChunk& chunk) { return chunk.data.size() >= 2 ? LoadLe16(chunk.data.data()) : 0; }

// A tape as an archive made from a cassette holds it: version 0.10, tape information (&0130),
// the baud rate (&0117), security cycles (&0114) before each lead tone, each tone with the dummy
// byte in it (&0111) and floating-point gaps (&0116).
std::vector<std::uint8_t> ArchivedTape(const std::vector<TapeChunk>& plain) {
    std::vector<TapeChunk> chunks{{0x0000, {'T', 'e', 's', 't', 0}}, {0x0130, {0, 1, 0}}, {kChunkTapeBaud, Le16(1200)}};
    for (const TapeChunk& chunk : plain) {
        if (chunk.id == kChunkTapeTone) {
            const std::uint32_t cycles = Length16(chunk);
            if (cycles == kCassetteLeadToneCycles)
                chunks.push_back({kChunkTapeSecurity, {16, 0, 0, 'P', 'W', 0xF0, 0x0F}});
            std::vector<std::uint8_t> halves = Le16(cycles / 2);
            halves.insert(halves.end(), {static_cast<std::uint8_t>(cycles / 2), static_cast<std::uint8_t>(cycles / 2 >> 8)});
            chunks.push_back({kChunkTapeToneWithByte, halves});
        } else if (chunk.id == kChunkTapeGap) {
            chunks.push_back({kChunkTapeFloatGap, Le32(std::bit_cast<std::uint32_t>(Length16(chunk) / 2400.0f))});
        } else {
            chunks.push_back(chunk);
        }
    }
    return UefStream(chunks, 10, 0);
}

// The same tape as explicit bits (&0102) only, as a cassette sampled bit by bit gives it: each
// tone as its 1 bits (two cycles a bit) in one chunk with the block after it, each byte framed
// by its start and stop bits. Gaps are left out: bits cannot be silent.
std::vector<std::uint8_t> BitsTape(const std::vector<TapeChunk>& plain) {
    std::vector<TapeChunk> chunks{{0x0000, {'T', 'e', 's', 't', 0}}};
    std::string bits;
    auto flush = [&] {
        if (bits.empty()) return;
        TapeChunk chunk{kChunkTapeBits, {static_cast<std::uint8_t>((8 - bits.size() % 8) % 8)}};
        for (std::size_t i = 0; i < bits.size(); ++i) {
            if (i % 8 == 0) chunk.data.push_back(0);
            if (bits[i] == '1') chunk.data.back() |= static_cast<std::uint8_t>(1 << (i % 8));
        }
        chunks.push_back(std::move(chunk));
        bits.clear();
    };
    for (const TapeChunk& chunk : plain) {
        if (chunk.id == kChunkTapeTone) {
            flush();
            bits.append(Length16(chunk) / 2, '1');
        } else if (chunk.id == kChunkTapeData) {
            for (const std::uint8_t byte : chunk.data) {
                bits += '0';
                for (int i = 0; i < 8; ++i) bits += (byte >> i) & 1 ? '1' : '0';
                bits += '1';
            }
        }
    }
    flush();
    return UefStream(chunks);
}

TEST_F(TapeSystem, ChainLoadsAndRunsABasicProgramFromATapeMadeByTheTool) {
    MachineRig t;
    ASSERT_TRUE(t.Boot());
    WritePlainFile("prog.bin", program);
    WritePlainFile("other.bin", {1, 2, 3});
    ASSERT_EQ(RunUefmaketape("tape.uef SUMS:FFFF0E00:FFFF8023:prog.bin OTHER:1900:1900:other.bin"), 0);
    t.RunFrames(100);
    ASSERT_TRUE(t.tape.Insert("tape.uef"));
    t.RunFrames(t.TypeText("CHAIN \"\"\n"));
    // The leading tone (5 s), three blocks of about 280 bytes (2.3 s each) and two tones of
    // 0.8 s: some 13 s, 650 frames.
    EXPECT_TRUE(RunUntilScreenShows(t, "SUM IS 78", 2500)) << ScreenText(t);
    EXPECT_TRUE(ScreenHas(t, "SUMS       02 0248")) << "the OS names the file it loaded, its last block and length\n"
                                                     << ScreenText(t);
}

TEST_F(TapeSystem, ArchivedTapesLoadWithChain) {
    const std::vector<TapeChunk> plain = BuildCassetteChunks("SUMS", kBasicLoad, kBasicExec, program);
    const struct {
        const char* what;
        std::vector<std::uint8_t> stream;
    } cases[] = {
        {"version 0.10 with &0130, &0117, &0114, &0111 and &0116", ArchivedTape(plain)},
        {"explicit bits (&0102) only", BitsTape(plain)},
    };
    for (const auto& c : cases) {
        MachineRig t;
        ASSERT_TRUE(t.Boot());
        WriteGzipFile("tape.uef", c.stream);
        t.RunFrames(100);
        ASSERT_TRUE(t.tape.Insert("tape.uef")) << c.what;
        t.RunFrames(t.TypeText("CHAIN \"\"\n"));
        EXPECT_TRUE(RunUntilScreenShows(t, "SUM IS 78", 2500)) << c.what << "\n" << ScreenText(t);
    }
}

// A CSW recording of a tape: the signal the cassette would give, as half-waves at 44.1 kHz,
// loads as the tape does, fast or at the Electron's pace, in either timing.
TEST_F(TapeSystem, ACswRecordingLoadsWithChainFastOrAtThePaceInEitherTiming) {
    const std::vector<std::uint8_t> csw =
        MakeCswFile(CswPulsesOf(BuildCassetteChunks("SUMS", kBasicLoad, kBasicExec, program), 44100), 44100,
                    CswLayout::kVersion2Compressed);
    for (const bool fast : {true, false}) {
        for (const TimingModel timing : {TimingModel::kInstruction, TimingModel::kCycle}) {
            const std::string what = std::string(fast ? "fast" : "at the Electron's pace") +
                                     (timing == TimingModel::kCycle ? ", cycle timing" : ", instruction timing");
            MachineRig t;
            ASSERT_TRUE(t.Boot());
            t.StartWithTiming(timing);
            t.tape.EnableFastLoading(fast);
            WritePlainFile("tape.csw", csw);
            t.RunFrames(100);
            ASSERT_TRUE(t.tape.Insert("tape.csw")) << what;
            t.RunFrames(t.TypeText("CHAIN \"\"\n"));
            EXPECT_TRUE(RunUntilScreenShows(t, "SUM IS 78", 1500)) << what << "\n" << ScreenText(t);
        }
    }
}

TEST_F(TapeSystem, CatListsEveryFileOnTheTape) {
    MachineRig t;
    ASSERT_TRUE(t.Boot());
    const std::vector<CassetteFile> files = {
        {"SUMS", kBasicLoad, kBasicExec, program},
        {"DATA", 0x3000, 0x3000, std::vector<std::uint8_t>(300, 0xA5)},
        {"EMPTY", 0x2000, 0x2000, {}},
    };
    ASSERT_TRUE(WriteCassetteTape("tape.uef", files));
    t.RunFrames(100);
    ASSERT_TRUE(t.tape.Insert("tape.uef"));
    t.RunFrames(t.TypeText("*CAT\n"));
    // Three files with their tones and gaps: some 4400 steps, 3600 frames. *CAT shows each
    // file's name, last block number and length as it passes.
    EXPECT_TRUE(RunUntilScreenShows(t, "EMPTY      00 0000", 6000)) << ScreenText(t);
    EXPECT_TRUE(ScreenHas(t, "SUMS       02 0248")) << ScreenText(t);
    EXPECT_TRUE(ScreenHas(t, "DATA       01 012C")) << ScreenText(t);
}

}  // namespace
}  // namespace kestrove::test
