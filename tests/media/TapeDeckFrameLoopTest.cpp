// The tape deck in the emulator's frame loop: while the tape moves fast the frames are neither
// paced nor drawn, and the screen as it stands is shown every 40 ms of the host's time.
#include "media/TapeDeck.h"

#include "tests/media/MediaTestSupport.h"
#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {
namespace {

class TapeDeckTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The cassette and high-tone interrupts enabled, as the OS does while reading a tape.
        m.WriteByte(0xFE00, kIrqReceiveFull | kIrqTransmitEmpty | kIrqHighTone);
    }

    void Insert(const std::vector<TapeChunk>& chunks) {
        ASSERT_TRUE(InsertTape(tape, chunks));
    }

    TestEmulator t;
    Machine& m = t.emu.machine;
    TapeDeck& tape = t.emu.tape;
};

TEST_F(TapeDeckTest, TheMachineRunsUnpacedAndUndrawnWhileTheTapeMoves) {
    // The display and the pacer, without ROMs: the processor runs through empty memory and
    // never touches the motor.
    ASSERT_TRUE(t.StartDisplay());
    ASSERT_TRUE(t.emu.pcKeyboard.Open());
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

    // A tone of 1600 cycles (2/3 s), then a block of 3000 bytes.
    Insert({{0x0000, {}}, {kChunkTapeTone, Le16(16 * 100)}, {kChunkTapeData, std::vector<std::uint8_t>(3000, 0x55)}});
    Outcome o = tenFrames();
    EXPECT_TRUE(o.drawn && o.paced) << "the motor is off: every frame drawn and paced";
    tape.SetMotor(true);
    (void)tenFrames();  // the frame under way when the motor started was begun drawn
    o = tenFrames();
    EXPECT_FALSE(o.drawn) << "no frame is drawn while a tone plays";
    EXPECT_FALSE(o.paced) << "nor paced";
    RunFrames(t.emu, 100);
    ASSERT_EQ(tape.ChunkKind(), kChunkTapeData & 0xFF) << "the block should be loading by now";
    o = tenFrames();
    EXPECT_FALSE(o.drawn || o.paced) << "nor while a block loads";

    // A key held would repeat at full speed: frames that see it take their real time.
    t.host.keys.Press(0x1E);  // A
    RunFrames(t.emu, 1);
    o = tenFrames();
    EXPECT_TRUE(o.paced && !o.drawn) << "paced, still undrawn, while a key is down";
    t.host.keys.Release(0x1E);
    RunFrames(t.emu, 1);
    o = tenFrames();
    EXPECT_FALSE(o.paced) << "full speed again once it is up";

    tape.EnableFastLoading(false);
    RunFrames(t.emu, 1);
    o = tenFrames();
    EXPECT_TRUE(o.drawn && o.paced) << "with fast loading off the tape plays at the Electron's pace";
}

// Loading fast, no frame is drawn, but the screen as it stands is shown at least every 40 ms of
// the host's time, so that a listing or a loading screen is seen building up.
TEST_F(TapeDeckTest, WhileTheTapeLoadsFastThePictureIsShownEvery40Milliseconds) {
    ASSERT_TRUE(t.StartDisplay());
    ASSERT_TRUE(t.emu.pcKeyboard.Open());
    Insert({{0x0000, {}}, {kChunkTapeData, std::vector<std::uint8_t>(5000, 0x55)}});
    tape.SetMotor(true);
    RunFrames(t.emu, 2);
    ASSERT_TRUE(tape.FastLoading());
    std::uint64_t shown = t.host.display.shown;
    RunFrames(t.emu, 20);
    EXPECT_EQ(t.host.display.shown, shown) << "no host time has passed: nothing to show";

    // 10 ms of the host's time a frame: a picture every fourth.
    shown = t.host.display.shown;
    for (int frame = 0; frame < 40; ++frame) {
        t.host.clock.now += 10;
        RunFrames(t.emu, 1);
    }
    EXPECT_EQ(t.host.display.shown - shown, 10u);
    EXPECT_TRUE(t.emu.display.PictureCurrent()) << "the picture shown was drawn for it";
}

}  // namespace
}  // namespace kestrove::test
