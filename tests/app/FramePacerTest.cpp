#include "app/FramePacer.h"

#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {
namespace {

TEST(FramePacer, WaitsOnceAFrameUntilTheDeadline) {
    VirtualClock clock;
    clock.now = 1000;
    FramePacer pacer(clock);
    pacer.Start(15600);
    EXPECT_EQ(pacer.reload(), 312);
    EXPECT_EQ(pacer.period(), 20u);
    EXPECT_EQ(pacer.deadline(), 1020u);

    for (int line = 0; line < 311; ++line) pacer.Pace(1);
    EXPECT_EQ(clock.now, 1000u) << "no wait before the frame's last line";
    pacer.Pace(1);
    EXPECT_EQ(clock.now, 1020u) << "the wait ends at the deadline";
    EXPECT_LE(clock.dozes, 2u) << "the pacer sleeps rather than spinning";
    EXPECT_EQ(pacer.deadline(), 1040u) << "the next period begins where this one ended";
    clock.now = 1021;  // the next frame took a millisecond
    for (int line = 0; line < 312; ++line) pacer.Pace(1);
    EXPECT_EQ(clock.now, 1040u) << "one frame per period, however fast the host";
    EXPECT_EQ(pacer.deadline(), 1060u);
}

TEST(FramePacer, LinesCountedInBatchesWaitAsOftenAsLineByLine) {
    VirtualClock clock;
    FramePacer pacer(clock);
    pacer.Start(15600);
    pacer.Pace(100);  // a frame that loaded a tape at speed for most of its lines
    EXPECT_EQ(clock.now, 0u);
    pacer.Pace(312);
    EXPECT_EQ(clock.now, 20u) << "one wait, at the 312th line counted";
    pacer.Pace(312);
    EXPECT_EQ(clock.now, 40u);
}

// The cycle timing's fields of 312 and 313 lines in turn, 15,625 lines a second: fifty of
// them take exactly a second, whichever comes first.
TEST(FramePacer, FieldsOf312And313LinesRunFiftyASecond) {
    for (const int firstField : {312, 313}) {
        VirtualClock clock;
        FramePacer pacer(clock);
        pacer.Start(15625);
        EXPECT_EQ(pacer.period(), 20u);
        for (int field = 0; field < 500; ++field) pacer.Pace(field % 2 ? 625 - firstField : firstField);
        EXPECT_GE(clock.now, 9980u) << "first field " << firstField;
        EXPECT_LE(clock.now, 10000u) << "first field " << firstField;
        for (int field = 0; field < 50; ++field) pacer.Pace(field % 2 ? 625 - firstField : firstField);
        EXPECT_GE(clock.now, 10980u) << "no drift: first field " << firstField;
        EXPECT_LE(clock.now, 11000u) << "no drift: first field " << firstField;
    }
}

TEST(FramePacer, AfterAStallTheDeadlineMovesToTheFirstPeriodNotBeforeThePresent) {
    VirtualClock clock;
    FramePacer pacer(clock);
    pacer.Start(15600);
    clock.now = 1005;  // the menu was open for a second
    for (int line = 0; line < 312; ++line) pacer.Pace(1);
    EXPECT_EQ(pacer.deadline(), 1020u);
    EXPECT_EQ(clock.now, 1005u) << "no burst of catching up, and no wait either";
    for (int line = 0; line < 312; ++line) pacer.Pace(1);
    EXPECT_EQ(clock.now, 1020u) << "pacing resumes from the moved deadline";
}

}  // namespace
}  // namespace kestrove::test
