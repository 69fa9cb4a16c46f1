// SDL game controllers as the Electron's joysticks, driven through SDL's virtual joysticks: no
// real device needed.
#include "host/sdl/SdlGameControllers.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "expansion/FirstByteJoystick.h"
#include "expansion/Plus1.h"
#include "tests/expansion/FakeExpansionPort.h"
#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {
namespace {

// A game controller plugged in for the life of the object.
class VirtualController {
public:
    // Declares every SDL controller axis and button, so Axis and Button can pass an
    // SDL_GameControllerAxis or SDL_GameControllerButton value straight through as the virtual
    // joystick's index.
    VirtualController() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Kestrove test pad";
        // A negative result means the attach failed: joystick_ then stays null and ok() reports
        // false.
        device_ = SDL_JoystickAttachVirtualEx(&desc);
        if (device_ >= 0) joystick_ = SDL_JoystickOpen(device_);
    }
    // Unplugging on destruction makes the controller vanish when the object goes out of scope,
    // which ControllersComeAndGo relies on when it resets one.
    ~VirtualController() { Unplug(); }
    VirtualController(const VirtualController&) = delete;
    VirtualController& operator=(const VirtualController&) = delete;

    bool ok() const { return joystick_ != nullptr; }
    void Axis(SDL_GameControllerAxis axis, std::int16_t value) { SDL_JoystickSetVirtualAxis(joystick_, axis, value); }
    void Button(SDL_GameControllerButton button, bool down) { SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0); }
    // The instance ID is read before the close because the handle is gone afterwards. Detaching
    // needs a device index, and indices shift as joysticks come and go, so the current list is
    // searched for the matching ID.
    void Unplug() {
        if (!joystick_) return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        for (int device = 0; device < SDL_NumJoysticks(); ++device)
            if (SDL_JoystickGetDeviceInstanceID(device) == id) SDL_JoystickDetachVirtual(device);
    }

private:
    // The device index at attach time, -1 if the attach failed; it is used only to open the
    // joystick.
    int device_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

class SdlGameControllersTest : public ::testing::Test {
protected:
    // started_ records a successful init so TearDown quits only a subsystem this fixture started,
    // keeping init and quit balanced when the test is skipped.
    void SetUp() override {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) GTEST_SKIP() << "no SDL controller support: " << SDL_GetError();
        started_ = true;
    }
    void TearDown() override {
        if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    // Twice: a controller taken up in a poll is read fully from the next.
    JoystickState Poll(SdlGameControllers& controllers) {
        // A fresh state each time, so nothing from an earlier call leaks into the result.
        JoystickState state;
        controllers.Poll(state);
        controllers.Poll(state);
        return state;
    }
    bool started_ = false;
};

// The state starts with stick 0 pushed to 100,100 with fire held, and must come back equal to the
// default. So Poll with no controller resets the state rather than leaving it as it was.
TEST_F(SdlGameControllersTest, NoControllerLeavesTheJoysticksCentred) {
    SdlGameControllers controllers;
    JoystickState state;
    state.sticks[0] = {100, 100, true};
    controllers.Poll(state);
    EXPECT_EQ(state, JoystickState{});
}

TEST_F(SdlGameControllersTest, StickPadAndButtonsDriveJoystickOne) {
    SdlGameControllers controllers;
    VirtualController pad;
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, -20000);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, 12345);
    JoystickState state = Poll(controllers);
    EXPECT_EQ(controllers.connected(), 1);
    // Stick values pass through unchanged: -20000 and 12345 in, -20000 and 12345 out. With no
    // button down, fire is false.
    EXPECT_EQ(state.sticks[0], (Joystick{-20000, 12345, false}));
    EXPECT_EQ(state.sticks[1], Joystick{});

    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    state = Poll(controllers);
    // D-pad right overrides the stick's x of -20000 with kAxisMax, while y keeps the stick's
    // 12345; button A gives fire.
    EXPECT_EQ(state.sticks[0], (Joystick{Joystick::kAxisMax, 12345, true})) << "the d-pad pushes the stick fully";
    pad.Button(SDL_CONTROLLER_BUTTON_A, false);
    // With A released, the right shoulder alone must still give fire.
    pad.Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    EXPECT_TRUE(Poll(controllers).sticks[0].fire);
}

TEST_F(SdlGameControllersTest, ControllersComeAndGo) {
    SdlGameControllers controllers;
    auto first = std::make_unique<VirtualController>();
    VirtualController second;
    ASSERT_TRUE(first->ok() && second.ok()) << SDL_GetError();
    first->Axis(SDL_CONTROLLER_AXIS_LEFTX, -1000);
    second.Axis(SDL_CONTROLLER_AXIS_LEFTX, 2000);
    JoystickState state = Poll(controllers);
    EXPECT_EQ(controllers.connected(), 2);
    // Slots follow connection order: the first controller plugged in fills sticks[0].
    EXPECT_EQ(state.sticks[0].x, -1000) << "the first connected is joystick 1";
    EXPECT_EQ(state.sticks[1].x, 2000);

    // reset runs the destructor, which unplugs the first controller.
    first.reset();
    state = Poll(controllers);
    EXPECT_EQ(controllers.connected(), 1);
    EXPECT_EQ(state.sticks[0].x, 2000) << "joystick 2 becomes joystick 1";
    EXPECT_EQ(state.sticks[1], Joystick{});

    VirtualController third;
    third.Axis(SDL_CONTROLLER_AXIS_LEFTY, 3000);
    state = Poll(controllers);
    // The survivor now holds slot 0, so the controller plugged in later fills slot 1. The helper's
    // double poll lets it be taken up and then read.
    EXPECT_EQ(state.sticks[1].y, 3000) << "plugged in while running";
}

// The whole path: a controller moved, the joysticks polled, the Electron reading the ports.
TEST_F(SdlGameControllersTest, TheInterfacesReadTheController) {
    SdlGameControllers controllers;
    VirtualController pad;
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    JoystickState joysticks;
    Plus1 plus1(joysticks);
    FirstByteJoystick firstByte(joysticks);
    FakeExpansionPort port;
    plus1.Attach(port);

    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, Joystick::kAxisMin);
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    pad.Button(SDL_CONTROLLER_BUTTON_X, true);
    joysticks = Poll(controllers);

    // Writing a channel address to &FC70 starts a conversion. Advancing port.now by
    // kConversionCycles lets it finish before the read at &FC70 returns the result.
    auto convert = [&](std::uint8_t address) {
        plus1.Write(0xFC70, address, port.now);
        port.now += Adc0844::kConversionCycles;
        return plus1.Read(0xFC70, port.now);
    };
    // Channel addresses 0x04 to 0x07 are channels 1 to 4. kAxisMin on x reads 255, the d-pad down
    // reads 0, and the absent joystick 2 reads the centre, 128.
    EXPECT_EQ(convert(0x04), 255) << "channel 1: full left";
    EXPECT_EQ(convert(0x05), 0) << "channel 2: full down";
    EXPECT_EQ(convert(0x06), 128) << "channel 3: joystick 2, not there";
    EXPECT_EQ(convert(0x07), 128);
    // Only bits 0x30 are checked. Joystick 1's pressed fire leaves 0x10 clear, while joystick 2,
    // with no controller, keeps 0x20 set.
    EXPECT_EQ(plus1.Read(0xFC72, port.now) & 0x30, 0x20) << "joystick 1's fire button";
    EXPECT_EQ(firstByte.Read(kFirstByteAddress, 0), 0xE9) << "down, left and fire";
}

// The program's way: the emulator polls the host's controllers every frame, and a controller
// plugged in while the Electron runs moves the Plus 1's ADC as BASIC reads it at &FC70/&FC72.
TEST_F(SdlGameControllersTest, AControllerPluggedInWhileTheElectronRunsMovesItsAdc) {
    KESTROVE_REQUIRE_ROMS();
    // Declared before the emulator, so the controllers outlive the pointer stored in
    // host.joysticks.
    SdlGameControllers controllers;
    TestEmulator t;
    t.emu.host.joysticks = &controllers;
    ASSERT_TRUE(t.Boot());
    RunFrames(t.emu, 100);
    // Channel 1 converted, its end waited for, the result printed.
    const std::string convert = "?&FC70=4:REPEAT UNTIL (?&FC72 AND 64)=0:PRINT \"ADC \";?&FC70\n";
    // TypeText's result is used as a frame count, and 20 more frames allow the conversion and the
    // printing to finish.
    RunFrames(t.emu, TypeText(t.emu, convert) + 20);
    EXPECT_NE(ScreenText(t.emu).find("ADC 128"), std::string::npos) << "no controller: centred\n" << ScreenText(t.emu);

    VirtualController pad;
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, Joystick::kAxisMin);
    // Five frames give the emulator's per-frame polls time to take up the new controller and read
    // its axis before BASIC converts again.
    RunFrames(t.emu, 5);
    RunFrames(t.emu, TypeText(t.emu, convert) + 20);
    // The screen still shows the earlier "ADC 128", so only the presence of 255 is checked.
    EXPECT_NE(ScreenText(t.emu).find("ADC 255"), std::string::npos) << "full left\n" << ScreenText(t.emu);
}

}  // namespace
}  // namespace kestrove::test
