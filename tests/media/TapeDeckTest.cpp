// The tape deck: what each beat of tape delivers to the ULA for every kind of chunk, the
// circular tape, the motor, the fast-load flag, and tapes that lie about themselves.
#include "media/TapeDeck.h"

#include <algorithm>

#include <bit>
#include <sstream>

#include "tests/media/MediaTestSupport.h"
#include "tests/support/ElectronConstants.h"
#include "tests/support/MachineRig.h"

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
        ASSERT_TRUE(InsertTape(tape, chunks));
    }

    // The next thing the tape does, told as a word: "T" high tone, "D<hex>" a byte delivered
    // with both cassette interrupts, "-" nothing at all for kQuietLines lines. The interrupts are
    // acknowledged before each line, as the OS does: reading &FE00 clears the cassette's, &FE05
    // bit 6 the high tone (BASIC stays paged). Silence in between passes unseen.
    static constexpr int kQuietLines = 50000;
    std::string StepEvent() {
        for (int line = 0; line < kQuietLines; ++line) {
            Acknowledge();
            m.PassLines(1);
            if (std::string event = Event(); event != "-") return event;
        }
        return "-";
    }

    void Lines(int count) {
        m.PassLines(count);
    }

    void Acknowledge() {
        m.ReadByte(0xFE00);
        m.WriteByte(0xFE05, 0x40 | 0x08 | 0x02);
    }

    // What the last step or line raised, as StepEvent tells it.
    std::string Event() {
        const std::uint8_t status = m.ula().State().irqStatus & ~kIrqMaster;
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

    // Scanline by scanline, the first `count` events other than "-" as "line:event".
    std::string LineEvents(int count, int lineLimit) {
        std::string events;
        for (int line = 1, seen = 0; line <= lineLimit && seen < count; ++line) {
            Acknowledge();
            m.PassLines(1);
            if (const std::string event = Event(); event != "-")
                events += (seen++ ? " " : "") + std::to_string(line) + ":" + event;
        }
        return events;
    }

    std::string Steps(int count) {
        std::string events;
        for (int i = 0; i < count; ++i) events += (i ? " " : "") + StepEvent();
        return events;
    }

    // Events until `event` happens; the number of events taken, or -1 after `limit`.
    int StepsUntil(const std::string& event, int limit) {
        for (int i = 1; i <= limit; ++i)
            if (StepEvent() == event) return i;
        return -1;
    }

    MachineRig t;
    Machine& m = t.machine;
    TapeDeck& tape = t.tape;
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
    EXPECT_EQ(LineEvents(1, 20000), "") << "nothing moves while the motor is off";
    EXPECT_EQ(tape.DataByte(), 1) << "the data byte keeps its value while the motor is off";
    tape.SetMotor(true);
    EXPECT_EQ(Steps(4), "D2 D3 D4 T");
}

TEST_F(TapeDeckTest, EmptyDeckReadsFF) {
    tape.SetDataByte(0x12);
    Lines(TapeDeck::kIdleLines);
    EXPECT_EQ(m.ReadByte(0xFE04), 0xFF);
    Insert({{0x0000, {}}, {kChunkTapeData, {5}}});
    tape.Eject();
    tape.SetDataByte(0x12);
    Lines(TapeDeck::kIdleLines);
    EXPECT_EQ(m.ReadByte(0xFE04), 0xFF) << "after eject";
}

TEST_F(TapeDeckTest, FastLoadingWhileTheMotorRunsAndTheTapeMoves) {
    Insert({{0x0000, {}}, {kChunkTapeTone, Le16(32)}, {kChunkTapeData, {1}}, {kChunkTapeGap, Le16(16)}});
    EXPECT_FALSE(tape.FastLoading()) << "the motor is off";
    tape.SetMotor(true);
    const struct {
        const char* event;
        const char* playing;
    } steps[] = {{"T", "the tone"}, {"T", "the data block"}, {"D1", "the gap"}, {"T", "the tone again"}};
    for (const auto& s : steps) {
        EXPECT_EQ(StepEvent(), s.event);
        EXPECT_TRUE(tape.FastLoading()) << "fast while " << s.playing << " plays";
    }
    tape.EnableFastLoading(false);
    EXPECT_FALSE(tape.FastLoading()) << "the setting turns it off";
    tape.EnableFastLoading(true);
    tape.SetMotor(false);
    EXPECT_FALSE(tape.FastLoading()) << "motor off";
    tape.SetMotor(true);
    tape.Eject();
    EXPECT_FALSE(tape.FastLoading()) << "no tape";
    tape.SetOutputMode(true);
    EXPECT_FALSE(tape.FastLoading()) << "recording, before the first byte: the Electron waits for RECORD then RETURN";
    constexpr int kByteLines = 131;  // ten bits at 1200 baud
    Lines(kByteLines);
    EXPECT_FALSE(tape.FastLoading()) << "carrier alone";
    tape.SetDataByte(0x2A);
    Lines(kByteLines);
    EXPECT_TRUE(tape.FastLoading()) << "recording once a byte has gone";
    Lines(kByteLines);
    EXPECT_TRUE(tape.FastLoading()) << "and through the carrier after it";
    tape.SetMotor(false);
    tape.SetMotor(true);
    EXPECT_FALSE(tape.FastLoading()) << "the next recording waits for its first byte again";
}

// Tones and gaps last their real length: a unit is a cycle of the 2400 Hz carrier, or 1/2400 s.
TEST(TapePlayer, TonesAndGapsLastTheirRealLength) {
    constexpr double kUnit = 1.0 / 2400;
    const struct {
        const char* what;
        TapeChunk chunk;
        double seconds;
        int tones;  // high tone every 16 cycles
    } cases[] = {
        {"tone of 160 cycles", {kChunkTapeTone, Le16(160)}, 160 * kUnit, 10},
        {"tone of 175 cycles", {kChunkTapeTone, Le16(175)}, 175 * kUnit, 11},
        {"tone of 15 cycles", {kChunkTapeTone, Le16(15)}, 15 * kUnit, 1},
        {"tone of 0 cycles", {kChunkTapeTone, Le16(0)}, 0, 1},
        {"tone chunk of one byte", {kChunkTapeTone, {200}}, 0, 1},
        {"tone chunk of no bytes", {kChunkTapeTone, {}}, 0, 1},
        {"gap of 48 units", {kChunkTapeGap, Le16(48)}, 48 * kUnit, 0},
        {"gap of 65535 units", {kChunkTapeGap, Le16(0xFFFF)}, 0xFFFF * kUnit, 0},
        {"float gap of 0.1 s", {kChunkTapeFloatGap, FloatBytes(0.1f)}, 0.1, 0},
        {"float gap of 0 s", {kChunkTapeFloatGap, FloatBytes(0.0f)}, 0, 0},
        {"float gap of -5 s", {kChunkTapeFloatGap, FloatBytes(-5.0f)}, 0, 0},
        {"float gap not a number", {kChunkTapeFloatGap, FloatBytes(std::bit_cast<float>(0x7FC00000u))}, 0, 0},
        {"float gap of 1e30 s: held to the longest integer gap", {kChunkTapeFloatGap, FloatBytes(1e30f)}, 0xFFFF * kUnit, 0},
        {"float gap chunk of no bytes", {kChunkTapeFloatGap, {}}, 0, 0},
        // Security cycles: a cycle of 2400 Hz (a 1 bit) is one unit, one of 1200 Hz two.
        {"64 security cycles of 2400 Hz", {kChunkTapeSecurity, {64, 0, 0, 'W', 'W', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, 64 * kUnit, 0},
        {"64 security cycles of 1200 Hz", {kChunkTapeSecurity, {64, 0, 0, 'W', 'W', 0, 0, 0, 0, 0, 0, 0, 0}}, 128 * kUnit, 0},
        {"1000 security cycles claimed, 8 held, half cycles at each end",
         {kChunkTapeSecurity, {0xE8, 0x03, 0, 'P', 'P', 0xFF}}, 7 * kUnit, 0},
        {"security chunk too short for its header", {kChunkTapeSecurity, {1, 2}}, 0, 0},
    };
    for (const auto& c : cases) {
        TapePlayer player;
        ASSERT_TRUE(player.Begin(c.chunk.id, c.chunk.data.data(), static_cast<std::uint32_t>(c.chunk.data.size()))) << c.what;
        std::uint64_t ticks = 0;
        int tones = 0;
        for (int beat = 0; player.HasBeat() && beat < 100000; ++beat) {
            const TapeBeat b = player.NextBeat();
            ticks += b.ticks;
            tones += b.event == TapeEvent::kTone;
        }
        EXPECT_NEAR(static_cast<double>(ticks) / kTapeTicksPerSecond, c.seconds, 1e-6) << c.what;
        EXPECT_EQ(tones, c.tones) << c.what;
    }
}

TEST_F(TapeDeckTest, ToneWithDummyByteIsToneThenAAThenTone) {
    std::vector<std::uint8_t> lengths = Le16(32);
    const std::vector<std::uint8_t> after = Le16(48);
    lengths.insert(lengths.end(), after.begin(), after.end());
    Insert({{0x0000, {}}, {kChunkTapeToneWithByte, lengths}, {kChunkTapeData, {7}}});
    tape.SetMotor(true);
    EXPECT_EQ(Steps(7), "T T DAA T T T D7");
}

// Explicit bits (&0102): the bits given, least significant of each byte first, after a byte
// counting the spare bits at the end.
TapeChunk Bits(const std::string& bits, std::uint8_t spare) {
    TapeChunk chunk{kChunkTapeBits, {spare}};
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (i % 8 == 0) chunk.data.push_back(0);
        if (bits[i] == '1') chunk.data.back() |= static_cast<std::uint8_t>(1 << (i % 8));
    }
    return chunk;
}

// A byte as the tape carries it: start bit, eight data bits (least significant first), stop bit.
std::string Framed(std::uint8_t byte) {
    std::string bits = "0";
    for (int i = 0; i < 8; ++i) bits += (byte >> i) & 1 ? '1' : '0';
    return bits + "1";
}

TEST_F(TapeDeckTest, EveryDataChunkDeliversWhatTheUlasReceiverAssembles) {
    const struct {
        const char* what;
        TapeChunk chunk;
        const char* events;
    } cases[] = {
        {"&0100 bytes", {kChunkTapeData, {0x11, 0x22}}, "D11 D22"},
        {"&0104 8N1", {kChunkTapeDefinedData, {8, 'N', 1, 0x31, 0x32}}, "D31 D32"},
        {"&0104 8E1: the parity bit falls where the stop bit goes", {kChunkTapeDefinedData, {8, 'E', 1, 0x55, 0x54}}, "D55 D54"},
        {"&0104 8O2", {kChunkTapeDefinedData, {8, 'O', 2, 0x55, 0x01}}, "D55 D1"},
        {"&0104 8N, -2 stop bits (an extra short wave)", {kChunkTapeDefinedData, {8, 'N', 0xFE, 0x12}}, "D12"},
        {"&0104 7E1: the parity bit is bit 7", {kChunkTapeDefinedData, {7, 'E', 1, 0x41, 0x43}}, "D41 DC3"},
        {"&0104 7O1", {kChunkTapeDefinedData, {7, 'O', 1, 0x41}}, "DC1"},
        {"&0104 7N2: the first stop bit is bit 7", {kChunkTapeDefinedData, {7, 'N', 2, 0x41, 0x42}}, "DC1 DC2"},
        {"&0104 7N1: frames a bit short lose the receiver its place",
         {kChunkTapeDefinedData, {7, 'N', 1, 0x41, 0x42, 0x43}}, "DC1 D61"},
        {"&0104 bit 7 of 7-bit data is not sent", {kChunkTapeDefinedData, {7, 'N', 2, 0xC1}}, "DC1"},
        {"&0102 bytes with idle bits between", Bits(Framed(0x2A) + "111" + Framed(0x55) + Framed(0x00), 0), "D2A D55 D0"},
        // Ten 1 bits or more: two cycles of 2400 Hz a bit, high tone every 16 cycles.
        {"&0102 carrier is high tone", Bits(std::string(16, '1') + Framed(0x2A) + std::string(24, '1') + Framed(0x07), 0),
         "T T D2A T T T D7"},
        {"&0102 with a byte cut off at its end", Bits(Framed(0x66) + "01010", 0), "D66"},
        {"&0102 claiming more bits than it holds", Bits(Framed(0x66) + Framed(0x67), 0), "D66 D67"},
        {"&0102 with more spare bits than bits", Bits(Framed(0x66), 200), "D99"},
        {"&0102 with no bits", {kChunkTapeBits, {}}, "D99"},
        {"&0104 of 9 data bits: passed over", {kChunkTapeDefinedData, {9, 'N', 1, 0x31}}, "D42"},
        {"&0104 of 6 data bits: passed over", {kChunkTapeDefinedData, {6, 'N', 1, 0x31}}, "D42"},
        {"&0104 with parity X: passed over", {kChunkTapeDefinedData, {8, 'X', 1, 0x31}}, "D42"},
        {"&0104 with 0 stop bits: passed over", {kChunkTapeDefinedData, {8, 'N', 0, 0x31}}, "D42"},
        {"&0104 with 3 stop bits: passed over", {kChunkTapeDefinedData, {8, 'N', 3, 0x31}}, "D42"},
        {"&0104 too short for its format: passed over", {kChunkTapeDefinedData, {8}}, "D42"},
        {"&0117 baud rate: no beat of its own", {kChunkTapeBaud, Le16(300)}, "D42"},
        {"&0130 tape information: passed over", {0x0130, {1, 2}}, "D42"},
        {"&0131 side information: passed over", {0x0131, {1, 2}}, "D42"},
        {"&0120 position marker: passed over", {0x0120, {'A', 0}}, "D42"},
        {"&0101 (no such chunk): passed over", {0x0101, {1, 2, 3}}, "D42"},
    };
    for (const auto& c : cases) {
        tape.SetDataByte(0x99);
        Insert({{0x0000, {}}, c.chunk, {kChunkTapeData, {0x42}}});
        tape.SetMotor(true);
        const std::string expected = c.events;
        const int steps = static_cast<int>(std::count(expected.begin(), expected.end(), ' ')) + 1;
        EXPECT_EQ(Steps(steps), expected) << c.what;
        if (expected != "D42") {
            EXPECT_EQ(StepEvent(), "D42") << c.what << ": the chunk after it follows";
        }
    }
}

// At the real rate a beat is due every 12500 / 96 = 130.2 lines for a byte at 1200 baud, 10000 /
// 96 for 16 cycles of tone: tape time is counted in ticks of 1/1.5 MHz, 96 to a scanline. The
// n-th event comes at the first line that ends at or after the sum of the beats before it.
TEST_F(TapeDeckTest, AtTheRealRateEveryChunkTakesItsRealTime) {
    const struct {
        const char* what;
        std::vector<TapeChunk> chunks;
        const char* events;
    } cases[] = {
        {"1200 baud: a byte every ten bits", {{kChunkTapeData, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}},
         "131:D1 261:D2 391:D3 521:D4 652:D5 782:D6 912:D7 1042:D8 1172:D9 1303:DA"},
        {"300 baud after &0117", {{kChunkTapeBaud, Le16(300)}, {kChunkTapeData, {1, 2}}}, "521:D1 1042:D2"},
        {"a baud rate of 0 changes nothing", {{kChunkTapeBaud, Le16(0)}, {kChunkTapeData, {1}}}, "131:D1"},
        {"&0102: idle bits take their time", {Bits(Framed(0x2A) + "111" + Framed(0x55), 0)}, "131:D2A 300:D55"},
        {"a tone of 32 cycles: high tone every 16", {{kChunkTapeTone, Le16(32)}, {kChunkTapeData, {1}}},
         "105:T 209:T 339:D1"},
        {"&0111: tone, dummy byte, tone", {{kChunkTapeToneWithByte, {16, 0, 16, 0}}, {kChunkTapeData, {1}}},
         "105:T 235:DAA 339:T 469:D1"},
        {"a gap of 2400 units: a second", {{kChunkTapeGap, Le16(2400)}, {kChunkTapeData, {1}}}, "15756:D1"},
        {"a gap of half a second", {{kChunkTapeFloatGap, FloatBytes(0.5f)}, {kChunkTapeData, {1}}}, "7943:D1"},
        {"64 security cycles of 1200 Hz", {{kChunkTapeSecurity, {64, 0, 0, 'W', 'W', 0, 0, 0, 0, 0, 0, 0, 0}}, {kChunkTapeData, {1}}},
         "964:D1"},
    };
    for (const auto& c : cases) {
        std::vector<TapeChunk> chunks{{0x0000, {}}};
        chunks.insert(chunks.end(), c.chunks.begin(), c.chunks.end());
        Insert(chunks);
        tape.SetMotor(true);
        const std::string expected = c.events;
        const int count = static_cast<int>(std::count(expected.begin(), expected.end(), ' ')) + 1;
        EXPECT_EQ(LineEvents(count, 20000), expected) << c.what;
        tape.SetMotor(false);
    }
}

TEST_F(TapeDeckTest, AtTheRealRateNothingDriftsAndTheMotorFreezesTheBeat) {
    Insert({{0x0000, {}}, {kChunkTapeData, std::vector<std::uint8_t>(1000, 0x33)}, {kChunkTapeData, {0x44}}});
    tape.SetMotor(true);
    int line = 0;
    for (int bytes = 0; bytes < 1000 && line < 200000;) {
        ++line;
        Acknowledge();
        m.PassLines(1);
        bytes += Event() == "D33";
    }
    EXPECT_EQ(line, 130209) << "the thousandth byte at 1000 x 12500 / 96 = 130208.3 lines";

    // The next byte is due 12500 ticks after the last, 64 of which had passed when that came:
    // 129.5 lines on. 100 lines into them the motor stops for 1000 lines.
    EXPECT_EQ(LineEvents(1, 100), "");
    tape.SetMotor(false);
    EXPECT_EQ(LineEvents(1, 1000), "");
    tape.SetMotor(true);
    EXPECT_EQ(LineEvents(1, 100), "30:D44") << "the byte comes when its time has run with the motor on";
}

TEST_F(TapeDeckTest, BlocksAreReadFromTheChunksAndTheTapePlaysFromAnyOfThem) {
    std::vector<TapeChunk> chunks{{0x0000, {}}};
    for (const TapeChunk& c : BuildCassetteChunks("ONE", 0x1900, 0x8023, std::vector<std::uint8_t>(300, 1))) chunks.push_back(c);
    for (TapeChunk c : BuildCassetteChunks("TWO", kBasicLoad, kBasicExec, std::vector<std::uint8_t>(10, 2))) {
        // TWO's block as defined-format data, as some archives hold it.
        if (c.id == kChunkTapeData) {
            c.id = kChunkTapeDefinedData;
            c.data.insert(c.data.begin(), {8, 'N', 1});
        }
        chunks.push_back(c);
    }
    chunks.push_back({kChunkTapeBaud, Le16(300)});
    chunks.push_back({kChunkTapeData, {0x2A, 'X', 0, 1, 2, 3}});  // no header: too short, no CRC
    Insert(chunks);

    const std::vector<TapeBlock> blocks = ListTapeBlocks(tape.file());
    const struct {
        bool catalogued;
        const char* name;
        int number;
        std::uint32_t load, exec;
        int length, flags;
        std::size_t chunk, lead;
    } expected[] = {
        // Chunks: 1 lead tone, 2 block, 3 tone, 4 block, 5 gap; 6 lead tone, 7 block, 8 gap; 9 baud; 10 data.
        {true, "ONE", 0, 0x1900, 0x8023, 0x100, 0, 2, 1},
        {true, "ONE", 1, 0x1900, 0x8023, 44, kCassetteLastBlock, 4, 3},
        {true, "TWO", 0, kBasicLoad, kBasicExec, 10, kCassetteLastBlock, 7, 5},
        {false, "", 0, 0, 0, 0, 0, 10, 8},
    };
    ASSERT_EQ(blocks.size(), std::size(expected));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const TapeBlock& b = blocks[i];
        const auto& e = expected[i];
        EXPECT_EQ(b.catalogued, e.catalogued) << "block " << i;
        EXPECT_EQ(b.name, e.name) << "block " << i;
        EXPECT_EQ(b.number, e.number) << "block " << i;
        EXPECT_EQ(b.load, e.load) << "block " << i;
        EXPECT_EQ(b.exec, e.exec) << "block " << i;
        EXPECT_EQ(b.length, e.length) << "block " << i;
        EXPECT_EQ(b.flags, e.flags) << "block " << i;
        EXPECT_EQ(b.chunk, e.chunk) << "block " << i;
        EXPECT_EQ(b.lead, e.lead) << "block " << i;
    }
    EXPECT_EQ(blocks[3].chunkLength, 6u);

    tape.SetMotor(true);
    // From ONE's second block: the 2000-cycle tone before it (125 high tones), then the block.
    tape.PlayFrom(blocks[1].lead);
    EXPECT_EQ(StepsUntil("D2A", 1000), 126);
    EXPECT_EQ(tape.Position(), 4u);
    // From the last chunk, with the baud rate the &0117 before it set.
    tape.PlayFrom(blocks[3].chunk);
    EXPECT_EQ(tape.Baud(), 300u);
    EXPECT_EQ(StepEvent(), "D2A");
    // Rewound: the tape's first tape chunk, the 12000-cycle lead tone, at 1200 baud.
    tape.Rewind();
    EXPECT_EQ(tape.Baud(), 1200u);
    EXPECT_EQ(tape.Position(), 1u);
    EXPECT_EQ(StepsUntil("D2A", 1000), 751);
}

TEST_F(TapeDeckTest, TheBlockListStopsAtItsLimit) {
    std::vector<TapeChunk> chunks(kMaxTapeBlocks + 10, TapeChunk{kChunkTapeData, {0x2A}});
    Insert(chunks);
    EXPECT_EQ(ListTapeBlocks(tape.file()).size(), kMaxTapeBlocks);
}

TEST_F(TapeDeckTest, AFileWithoutTapeChunksPlaysNothing) {
    Insert({{0x0000, {}}, {0x0200, {1, 2, 3}}, {0x0400, {1}}});
    EXPECT_EQ(tape.ChunkKind(), TapeDeck::kKindNone);
    tape.SetMotor(true);
    tape.SetDataByte(0x33);
    EXPECT_EQ(LineEvents(1, 2000), "");
    EXPECT_EQ(tape.DataByte(), 0x33);
    EXPECT_FALSE(tape.FastLoading()) << "nothing to load: frames stay paced";
}

TEST_F(TapeDeckTest, AnEmptyDataBlockTakesOneByteWithTheOldByte) {
    Insert({{0x0000, {}}, {kChunkTapeData, {0x44}}, {kChunkTapeData, {}}, {kChunkTapeData, {0x55}}});
    tape.SetMotor(true);
    EXPECT_EQ(Steps(3), "D44 D44 D55");
}

TEST_F(TapeDeckTest, MissingUnreadableOrCutTapesLeaveTheDeckEmptyAndSayWhy) {
    WritePlainFile("junk.uef", {'n', 'o', 't', ' ', 'a', ' ', 'u', 'e', 'f', 0, 5, 0});
    WriteGzipFile("new.uef", UefStream({{kChunkTapeData, {1}}}, 0, 1));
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
        {"new.uef", "UEF version 1.0 is newer than this program reads"},
        {"cut.uef", "file ends inside chunk &0100"},
    };
    for (const auto& c : cases) {
        Insert({{kChunkTapeData, {1}}});
        const Status inserted = tape.Insert(c.name);
        ASSERT_FALSE(inserted) << c.name;
        EXPECT_EQ(inserted.reason(), c.reason);
        EXPECT_FALSE(tape.HasTape()) << c.name;
        tape.SetMotor(true);
        Lines(TapeDeck::kIdleLines);
        EXPECT_EQ(tape.DataByte(), 0xFF) << c.name;
    }
}

// MakeUEF before version 2.4 wrote E for odd parity and O for even; its origin chunk says which
// version made the file. In a 7-bit format the parity bit is what the ULA takes as bit 7.
TEST_F(TapeDeckTest, DefinedDataFromOldMakeUefVersionsHasItsParitySwapped) {
    const auto origin = [](const std::string& text) {
        TapeChunk chunk{kChunkOrigin, std::vector<std::uint8_t>(text.begin(), text.end())};
        chunk.data.push_back(0);
        return chunk;
    };
    const struct {
        const char* what;
        TapeChunk origin;
        const char* events;
    } cases[] = {
        // &41 has two 1 bits: even parity adds a 0, odd a 1.
        {"MakeUEF 2.3: E means odd", origin("MakeUEF V2.3"), "DC1 D43"},
        {"MakeUEF 1.9", origin("MakeUEF V1.9"), "DC1 D43"},
        {"MakeUEF 2.4: fixed", origin("MakeUEF V2.4"), "D41 DC3"},
        {"MakeUEF 3.0", origin("MakeUEF V3.0"), "D41 DC3"},
        {"another maker", origin("UEFwalk 1.0"), "D41 DC3"},
        {"no origin text", {kChunkOrigin, {}}, "D41 DC3"},
    };
    for (const auto& c : cases) {
        Insert({c.origin, {kChunkTapeDefinedData, {7, 'E', 1, 0x41, 0x43}}});
        tape.SetMotor(true);
        EXPECT_EQ(Steps(2), c.events) << c.what;
        tape.SetMotor(false);
    }
}

// The operating system stops the motor between files and starts it again, often inside the
// carrier: the tone goes on from where it stopped, and the block after it comes on time.
TEST_F(TapeDeckTest, TheMotorStoppedAndStartedInsideACarrierToneLosesNothing) {
    // 1600 cycles of carrier: 100 high tones, one every 104.2 lines; the byte 130.2 lines on.
    Insert({{0x0000, {}}, {kChunkTapeTone, Le16(1600)}, {kChunkTapeData, {0x42}}});
    tape.SetMotor(true);
    const std::string before = LineEvents(200, 5000);
    EXPECT_EQ(std::count(before.begin(), before.end(), 'T'), 48);
    tape.SetMotor(false);
    EXPECT_EQ(LineEvents(1, 3000), "") << "silence while the motor is off";
    tape.SetMotor(true);
    const std::string after = LineEvents(53, 20000);
    EXPECT_EQ(std::count(after.begin(), after.end(), 'T'), 52) << after;
    // The 48th high tone came as the motor stopped; the 49th is 10000 ticks, 105 lines, on.
    EXPECT_TRUE(after.starts_with("105:T ")) << "the tone resumes where it stopped: " << after.substr(0, 20);
    // All told 1,012,500 ticks with the motor on: line 10547, 5547 after the restart.
    EXPECT_TRUE(after.ends_with(" 5547:D42")) << after.substr(after.size() - 30);
}

// A &0117 sets the rate of the chunks after it; the file starts at 1200 baud, and so does the
// tape each time it comes round to its start.
TEST_F(TapeDeckTest, ThreeHundredBaudHoldsUntilTheTapeComesRoundToItsStart) {
    Insert({{0x0000, {}}, {kChunkTapeData, {1}}, {kChunkTapeBaud, Le16(300)}, {kChunkTapeData, {2}}});
    tape.SetMotor(true);
    // 12500 ticks a byte at 1200 baud, 50000 at 300; 96 ticks a line.
    EXPECT_EQ(LineEvents(3, 5000), "131:D1 652:D2 782:D1");
}

}  // namespace
}  // namespace kestrove::test
