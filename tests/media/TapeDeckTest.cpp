// The tape deck: what each step delivers to the ULA for every kind of chunk, the circular
// tape, the motor, the fast-load flag, and tapes that lie about themselves.
#include "media/TapeDeck.h"

#include <bit>
#include <sstream>

#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

std::vector<std::uint8_t> FloatBytes(float seconds) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(seconds);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits >> 16),
            static_cast<std::uint8_t>(bits >> 24)};
}

class TapeDeckTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The cassette and high-tone interrupts enabled, as the OS does while reading a tape.
        m.WriteByte(0xFE00, kIrqReceiveFull | kIrqTransmitEmpty | kIrqHighTone);
    }

    void Insert(const std::vector<TapeChunk>& chunks) {
        WriteGzipFile("tape.uef", UefStream(chunks));
        ASSERT_TRUE(tape.Insert("tape.uef"));
    }

    // One step, told as a word: "T" high tone, "D<hex>" a byte delivered with both cassette
    // interrupts, "-" nothing at all. The interrupts are acknowledged before each step, as the
    // OS does: reading &FE00 clears the cassette's, &FE05 bit 6 the high tone (BASIC stays paged).
    std::string StepEvent() {
        m.ReadByte(0xFE00);
        m.WriteByte(0xFE05, 0x40 | 0x08 | 0x02);
        tape.Step();
        const std::uint8_t status = m.Ula().irqStatus & ~kIrqMaster;
        const bool tone = status & kIrqHighTone;
        const bool received = status & kIrqReceiveFull;
        const bool sent = status & kIrqTransmitEmpty;
        if (tone && !received && !sent) return tape.DataByte() == 0xFF ? "T" : "T?";
        if (received && sent && !tone) {
            std::ostringstream out;
            out << "D" << std::hex << std::uppercase << int{tape.DataByte()};
            return out.str();
        }
        return status == 0 ? "-" : "?";
    }

    std::string Steps(int count) {
        std::string events;
        for (int i = 0; i < count; ++i) events += (i ? " " : "") + StepEvent();
        return events;
    }

    // Steps until `event` happens; the number of steps taken, or -1 after `limit`.
    int StepsUntil(const std::string& event, int limit) {
        for (int i = 1; i <= limit; ++i)
            if (StepEvent() == event) return i;
        return -1;
    }

    TestEmulator t;
    Machine& m = t.emu.machine;
    TapeDeck& tape = t.emu.tape;
};

TEST_F(TapeDeckTest, ToneThenDataThenTheTapeWrapsPastOtherChunks) {
    Insert({{0x0200, {0, 0, 1, 16, 0, 0}}, {kChunkTapeTone, Le16(160)}, {kChunkTapeData, {0x11, 0x22, 0x33}}});
    tape.SetMotor(true);
    EXPECT_EQ(Steps(14), "T T T T T T T T T T D11 D22 D33 T");
}

TEST_F(TapeDeckTest, InsertionStartsAfterTheFirstChunk) {
    Insert({{kChunkTapeData, {0xA1}}, {kChunkTapeData, {0xB1, 0xB2}}});
    tape.SetMotor(true);
    EXPECT_EQ(Steps(5), "DB1 DB2 DA1 DB1 DB2");
}

TEST_F(TapeDeckTest, MotorOffFreezesTheTapeWhereItIs) {
    Insert({{0x0000, {}}, {kChunkTapeTone, Le16(32)}, {kChunkTapeData, {1, 2, 3, 4}}});
    tape.SetMotor(true);
    EXPECT_EQ(Steps(3), "T T D1");
    tape.SetMotor(false);
    std::string silence = "-";
    for (int i = 1; i < 50; ++i) silence += " -";
    EXPECT_EQ(Steps(50), silence) << "nothing moves while the motor is off";
    EXPECT_EQ(tape.DataByte(), 1) << "the data byte keeps its value while the motor is off";
    tape.SetMotor(true);
    EXPECT_EQ(Steps(4), "D2 D3 D4 T");
}

TEST_F(TapeDeckTest, EmptyDeckReadsFF) {
    tape.SetDataByte(0x12);
    tape.Step();
    EXPECT_EQ(m.ReadByte(0xFE04), 0xFF);
    Insert({{0x0000, {}}, {kChunkTapeData, {5}}});
    tape.Eject();
    tape.SetDataByte(0x12);
    tape.Step();
    EXPECT_EQ(m.ReadByte(0xFE04), 0xFF) << "after eject";
}

TEST_F(TapeDeckTest, FastLoadIsOnWhileADataBlockReachedDuringPlayIsCurrent) {
    Insert({{0x0000, {}}, {kChunkTapeData, {1, 2}}, {kChunkTapeTone, Le16(32)}, {kChunkTapeData, {3}},
            {kChunkTapeGap, Le16(16)}});
    tape.SetMotor(true);
    EXPECT_FALSE(tape.FastLoading()) << "the block that insertion lands on plays at normal pace";
    const struct {
        const char* event;
        int fastLoadAfter;
    } steps[] = {{"D1", 0}, {"D2", 0}, {"T", 0}, {"T", 1}, {"D3", 0}, {"-", 1}, {"D1", 1}, {"D2", 0}};
    int n = 0;
    for (const auto& s : steps) {
        EXPECT_EQ(StepEvent(), s.event) << "step " << ++n;
        EXPECT_EQ(tape.FastLoading(), s.fastLoadAfter == 1) << "after step " << n;
    }
    tape.Eject();
    EXPECT_FALSE(tape.FastLoading()) << "eject clears the flag";
}

TEST_F(TapeDeckTest, FramesAreNeitherPacedNorDrawnWhileFastLoading) {
    // The display and the pacer, without ROMs: the processor runs through empty memory and
    // never touches the motor.
    ASSERT_TRUE(t.StartDisplay());
    // Ten frames: drawn when each shows a picture, paced when real time passes for them.
    struct Outcome {
        bool drawn;
        bool paced;
    };
    const auto tenFrames = [&] {
        const std::uint64_t shown = t.host.display.shown;
        const std::uint32_t now = t.host.clock.now;
        RunFrames(t.emu, 10);
        return Outcome{t.host.display.shown == shown + 10, t.host.clock.now >= now + 10 * 20};
    };

    // A tone of 100 steps, a block of 3000 bytes, a long tone.
    Insert({{0x0000, {}}, {kChunkTapeTone, Le16(16 * 100)}, {kChunkTapeData, std::vector<std::uint8_t>(3000, 0x55)},
            {kChunkTapeTone, Le16(16 * 3000)}});
    tape.SetMotor(true);
    Outcome o = tenFrames();
    EXPECT_TRUE(o.drawn) << "frames are drawn while a tone plays";
    EXPECT_TRUE(o.paced) << "and paced";

    RunFrames(t.emu, 100);
    ASSERT_EQ(tape.ChunkKind(), kChunkTapeData & 0xFF) << "the block should be loading by now";
    o = tenFrames();
    EXPECT_FALSE(o.drawn) << "no frame is drawn while a block loads";
    EXPECT_FALSE(o.paced) << "nor paced";

    RunFrames(t.emu, 3000 * 256 / 312);
    ASSERT_EQ(tape.ChunkKind(), kChunkTapeTone & 0xFF) << "the block should have ended";
    RunFrames(t.emu, 2);
    o = tenFrames();
    EXPECT_TRUE(o.drawn) << "drawing resumes with the tone";
    EXPECT_TRUE(o.paced) << "and pacing";
}

// Tones and gaps: 16 units a step, at least one step.
TEST_F(TapeDeckTest, TonesAndGapsLastTheirLengthInSteps) {
    const struct {
        const char* what;
        TapeChunk chunk;
        int steps;
    } cases[] = {
        {"tone of 160 cycles", {kChunkTapeTone, Le16(160)}, 10},
        {"tone of 175 cycles", {kChunkTapeTone, Le16(175)}, 10},
        {"tone of 15 cycles", {kChunkTapeTone, Le16(15)}, 1},
        {"tone of 0 cycles", {kChunkTapeTone, Le16(0)}, 1},
        {"tone chunk of one byte", {kChunkTapeTone, {200}}, 1},
        {"tone chunk of no bytes", {kChunkTapeTone, {}}, 1},
        {"gap of 48 units", {kChunkTapeGap, Le16(48)}, 3},
        {"gap of 65535 units", {kChunkTapeGap, Le16(0xFFFF)}, 4095},
        {"gap of 3 units", {kChunkTapeGap, Le16(3)}, 1},
        // Floating gaps in seconds, 16.384 ms a step, to the nearest step.
        {"float gap of 0.1 s", {kChunkTapeFloatGap, FloatBytes(0.1f)}, 6},
        {"float gap of 1 s", {kChunkTapeFloatGap, FloatBytes(1.0f)}, 61},
        {"float gap of 0 s", {kChunkTapeFloatGap, FloatBytes(0.0f)}, 1},
        {"float gap of -5 s", {kChunkTapeFloatGap, FloatBytes(-5.0f)}, 1},
        {"float gap not a number", {kChunkTapeFloatGap, FloatBytes(std::bit_cast<float>(0x7FC00000u))}, 1},
        {"float gap of 1e30 s", {kChunkTapeFloatGap, FloatBytes(1e30f)}, 4095},
        {"float gap chunk of no bytes", {kChunkTapeFloatGap, {}}, 1},
    };
    for (const auto& c : cases) {
        Insert({{0x0000, {}}, c.chunk, {kChunkTapeData, {0x42}}});
        tape.SetMotor(true);
        EXPECT_EQ(StepsUntil("D42", 5000), c.steps + 1) << c.what;
    }
}

TEST_F(TapeDeckTest, ToneWithDummyByteIsToneThenAAThenTone) {
    std::vector<std::uint8_t> lengths = Le16(32);
    const std::vector<std::uint8_t> after = Le16(48);
    lengths.insert(lengths.end(), after.begin(), after.end());
    Insert({{0x0000, {}}, {kChunkTapeToneWithByte, lengths}, {kChunkTapeData, {7}}});
    tape.SetMotor(true);
    EXPECT_EQ(Steps(7), "T T DAA T T T D7");
    EXPECT_FALSE(tape.FastLoading()) << "the tone's dummy byte does not start fast loading";
}

TEST_F(TapeDeckTest, DefinedFormatDataPlaysOnlyWhenEightNoneOne) {
    Insert({{0x0000, {}},
            {kChunkTapeDefinedData, {8, 'N', 1, 0x31, 0x32}},
            {kChunkTapeDefinedData, {7, 'E', 1, 0x41}},
            {kChunkTapeDefinedData, {8, 'N', 2, 0x51}},
            {kChunkTapeDefinedData, {8}},
            {kChunkTapeData, {0x61}}});
    tape.SetMotor(true);
    EXPECT_EQ(Steps(4), "D31 D32 D61 D31");
    EXPECT_TRUE(tape.FastLoading()) << "defined-format data loads at full speed";
}

TEST_F(TapeDeckTest, TapeChunksThatAreNotPlayedArePassedOver) {
    Insert({{0x0000, {}}, {0x0101, {1, 2, 3}}, {kChunkTapeData, {9}}, {0x0130, {1}}, {0x0114, {0, 0, 0, 0}}});
    tape.SetMotor(true);
    EXPECT_EQ(Steps(3), "D9 D9 D9");
}

TEST_F(TapeDeckTest, AFileWithoutTapeChunksPlaysNothing) {
    Insert({{0x0000, {}}, {0x0200, {1, 2, 3}}, {0x0400, {1}}});
    EXPECT_EQ(tape.ChunkKind(), TapeDeck::kKindNone);
    tape.SetMotor(true);
    tape.SetDataByte(0x33);
    EXPECT_EQ(Steps(3), "- - -");
    EXPECT_EQ(tape.DataByte(), 0x33);
    EXPECT_FALSE(tape.FastLoading()) << "nothing to load: frames stay paced";
}

TEST_F(TapeDeckTest, AnEmptyDataBlockTakesOneStepWithTheOldByte) {
    Insert({{0x0000, {}}, {kChunkTapeData, {0x44}}, {kChunkTapeData, {}}, {kChunkTapeData, {0x55}}});
    tape.SetMotor(true);
    EXPECT_EQ(Steps(3), "D44 D44 D55");
}

TEST_F(TapeDeckTest, MissingUnreadableOrCutTapesLeaveTheDeckEmptyAndSayWhy) {
    WritePlainFile("junk.uef", {'n', 'o', 't', ' ', 'a', ' ', 'u', 'e', 'f', 0, 5, 0});
    std::vector<std::uint8_t> cut = UefHeader();
    AppendChunk(cut, kChunkTapeTone, Le16(16));
    AppendChunk(cut, kChunkTapeData, {0x71, 0x72}, 0xFFFFFFFF);
    WriteGzipFile("cut.uef", cut);
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"missing.uef", "No such file or directory"},
        {"junk.uef", "not a UEF file"},
        {"cut.uef", "file ends inside chunk &0100"},
    };
    for (const auto& c : cases) {
        Insert({{kChunkTapeData, {1}}});
        const Status inserted = tape.Insert(c.name);
        ASSERT_FALSE(inserted) << c.name;
        EXPECT_EQ(inserted.reason(), c.reason);
        EXPECT_FALSE(tape.HasTape()) << c.name;
        tape.SetMotor(true);
        tape.Step();
        EXPECT_EQ(tape.DataByte(), 0xFF) << c.name;
    }
}

}  // namespace
}  // namespace kestrove::test
