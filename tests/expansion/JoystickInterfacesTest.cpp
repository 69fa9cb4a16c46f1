// The First Byte joystick interface on the expansion port, and the ADC0844's multiplexer.
#include <gtest/gtest.h>

#include "expansion/Adc0844.h"
#include "expansion/FirstByteJoystick.h"
#include "expansion/Plus3.h"
#include "tests/expansion/FakeExpansionPort.h"

namespace kestrove::test {
namespace {

// The axis extremes; a direction counts only once a stick is past half of these.
constexpr std::int16_t kMin = Joystick::kAxisMin;
constexpr std::int16_t kMax = Joystick::kAxisMax;

TEST(FirstByteJoystick, AnswersAtFcc0Only) {
    JoystickState joysticks;
    FirstByteJoystick joystick(joysticks);
    FakeExpansionPort port;
    joystick.Attach(port);
    // The interface claims one register, &FCC0, and fills no sideways bank.
    EXPECT_EQ(port.claims.size(), 1u);
    EXPECT_EQ(port.ClaimOf(0xC0), &joystick);
    for (int bank = 0; bank < kSidewaysBankCount; ++bank) EXPECT_EQ(port.Bank(bank).data, nullptr);
}

TEST(FirstByteJoystick, EachDirectionClearsItsBit) {
    // Each direction clears one bit, active low: up bit 0, down bit 1, left bit 2, right bit 3,
    // fire bit 4. Up, left and fire gives &FF - &15 = &EA. ±16384 reads as centred and ±16385 as
    // pushed, so left plus down from ±16385 gives &F9.
    struct Case {
        const char* what;
        Joystick stick;
        std::uint8_t port;
    } cases[] = {
        {"centred, or no joystick", {}, 0xFF},
        {"up", {0, kMin, false}, 0xFE},
        {"down", {0, kMax, false}, 0xFD},
        {"left", {kMin, 0, false}, 0xFB},
        {"right", {kMax, 0, false}, 0xF7},
        {"fire", {0, 0, true}, 0xEF},
        {"up, left and fire", {kMin, kMin, true}, 0xEA},
        {"down and right", {kMax, kMax, false}, 0xF5},
        {"less than half way", {-16384, 16384, false}, 0xFF},
        {"more than half way", {-16385, 16385, false}, 0xF9},
    };
    JoystickState joysticks;
    FirstByteJoystick joystick(joysticks);
    FakeExpansionPort port;
    joystick.Attach(port);
    for (const Case& c : cases) {
        joysticks.sticks[0] = c.stick;
        EXPECT_EQ(joystick.Read(kFirstByteAddress, 0), c.port) << c.what;
        EXPECT_EQ(joystick.Peek(kFirstByteAddress), c.port) << c.what;
    }
    joysticks.sticks[0] = {};
    // Joystick 2 fully pushed changes nothing.
    joysticks.sticks[1] = {kMin, kMin, true};
    EXPECT_EQ(joystick.Read(kFirstByteAddress, 0), 0xFF) << "the interface has joystick 1 only";
}

TEST(FirstByteJoystick, CannotShareAMachineWithThePlus3) {
    EXPECT_TRUE(FirstByteFits(false));
    // FirstByteFits is told whether a Plus 3 is present; with one it refuses, naming &FCC0 and the
    // Plus 3.
    const Status refused = FirstByteFits(true);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.reason().find("&FCC0"), std::string::npos) << refused.reason();
    EXPECT_NE(refused.reason().find("Plus 3"), std::string::npos) << refused.reason();

    // The two really claim the same address.
    JoystickState joysticks;
    FirstByteJoystick joystick(joysticks);
    Plus3 plus3(std::vector<std::uint8_t>(kSidewaysBankSize, 0));
    FakeExpansionPort port;
    joystick.Attach(port);
    plus3.Attach(port);
    // The fake port keeps the last claim of an offset, so the Plus 3, attached second, answers at
    // &FCC0.
    EXPECT_EQ(port.ClaimOf(kFirstByteAddress - 0xFC00), &plus3);
}

TEST(Adc0844, MultiplexerAddressChoosesTheInput) {
    // Differential addresses subtract one input from another and read 0 when the difference would
    // be negative. Address 0 gives 200 - 50 = 150, and address 1 gives 50 - 200, clamped to 0.
    // Addresses &C to &E subtract channel 4 (100) from channels 1 to 3.
    const Adc0844::Inputs in = {200, 50, 120, 100};
    struct Case {
        std::uint8_t address;
        std::uint8_t result;
    } cases[] = {
        {0x4, 200}, {0x5, 50}, {0x6, 120}, {0x7, 100},    // single-ended
        {0x0, 150}, {0x1, 0},  {0x2, 20},  {0x3, 0},      // differential: 1-2, 2-1, 3-4, 4-3
        {0x8, 150}, {0xB, 0},                              // the same with bit 3 set
        {0xC, 100}, {0xD, 0},  {0xE, 20},                  // against channel 4
        {0xF, 0},                                          // undefined
        {0xF4, 200},                                       // only the low four bits count
    };
    for (const Case& c : cases) EXPECT_EQ(Adc0844::Convert(c.address, in), c.result) << "address &" << std::hex << int{c.address};
}

TEST(Adc0844, NewConversionAbandonsTheOneUnderWay) {
    Adc0844 adc;
    // The second Start at cycle 40 discards the first: no interrupt when the first would have
    // ended, and at 40 plus the conversion time the result is channel 2's 20.
    adc.Start(0x4, {10, 20, 30, 40}, 0);
    adc.Start(0x5, {10, 20, 30, 40}, 40);
    EXPECT_FALSE(adc.Interrupt(Adc0844::kConversionCycles));
    EXPECT_TRUE(adc.Interrupt(40 + Adc0844::kConversionCycles));
    EXPECT_EQ(adc.Read(40 + Adc0844::kConversionCycles), 20);
}

}  // namespace
}  // namespace kestrove::test
