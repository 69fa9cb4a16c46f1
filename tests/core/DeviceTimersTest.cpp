// The machine's device timers: each device called once its cycle has come, told the cycle it
// came at, in the order the devices first asked; a device may ask again from its call.
#include "core/DeviceTimers.h"

#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace kestrove::test {
namespace {

struct Recorder final : TimedDevice {
    Recorder(std::string name, std::string& log) : name(std::move(name)), log(log) {}
    void TimerDue(Cycles now) override {
        log += name + "@" + std::to_string(now) + " ";
        if (again) {
            timers->CallAt(*this, now + *again);
            again.reset();
        }
    }
    std::string name;
    std::string& log;
    DeviceTimers* timers = nullptr;
    std::optional<Cycles> again;  // asks once more, this many cycles after its call
};

TEST(DeviceTimers, EachDeviceIsCalledOnceItsCycleHasCome) {
    std::string log;
    DeviceTimers timers;
    Recorder tape("tape", log), disc("disc", log);
    timers.CallAt(tape, 300);
    timers.CallAt(disc, 100);

    timers.RunDue(99);
    EXPECT_EQ(log, "") << "nothing is due yet";
    timers.RunDue(128);
    EXPECT_EQ(log, "disc@128 ") << "called late, when the machine looks, and told when";
    timers.RunDue(256);
    EXPECT_EQ(log, "disc@128 ") << "a call is made once";

    // Both due: in the order they first asked, whatever their cycles.
    timers.CallAt(disc, 200);
    timers.RunDue(384);
    EXPECT_EQ(log, "disc@128 tape@384 disc@384 ");
}

TEST(DeviceTimers, ALaterRequestReplacesTheEarlierAndNeverCancels) {
    std::string log;
    DeviceTimers timers;
    Recorder tape("tape", log), disc("disc", log);
    timers.CallAt(tape, 100);
    timers.CallAt(tape, 500);
    timers.CallAt(disc, 100);
    timers.CallAt(disc, DeviceTimers::kNever);
    timers.RunDue(400);
    EXPECT_EQ(log, "");
    timers.RunDue(500);
    EXPECT_EQ(log, "tape@500 ");

    // A device taken off is not called, and the others still are.
    timers.CallAt(tape, 600);
    timers.CallAt(disc, 600);
    timers.Forget(tape);
    timers.RunDue(600);
    EXPECT_EQ(log, "tape@500 disc@600 ");
}

TEST(DeviceTimers, ADeviceMayAskAgainFromItsCall) {
    std::string log;
    DeviceTimers timers;
    Recorder tape("tape", log);
    tape.timers = &timers;
    tape.again = 50;
    timers.CallAt(tape, 100);
    timers.RunDue(100);
    EXPECT_EQ(log, "tape@100 ");
    timers.RunDue(149);
    EXPECT_EQ(log, "tape@100 ");
    timers.RunDue(150);
    EXPECT_EQ(log, "tape@100 tape@150 ");
}

}  // namespace
}  // namespace kestrove::test
