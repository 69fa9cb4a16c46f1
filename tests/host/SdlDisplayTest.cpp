// The SDL window itself, opened by the test on a virtual X server: what it shows, where the
// pointer is, and which messages reach the program.
#include <algorithm>
#include <thread>

#include <SDL.h>

#include "host/sdl/SdlDisplay.h"
#include "host/sdl/SdlKeyboard.h"
#include "tests/host/ProgramRunner.h"
#include "tests/host/ScopedEnv.h"
#include "tests/host/XvfbSession.h"
#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {
namespace {

using namespace std::chrono_literals;

constexpr int kDesktopWidth = 1024;
constexpr int kDesktopHeight = 768;
// A mode wider than the desktop's shape. Full screen it is shown at its own size (the largest
// whole number that fits, 1), in the middle: 192 columns of border left and right, 184 lines
// above and below. Filtered, that is too much border: it is scaled by 1.6 to 1024x640, with bars
// of 64 lines above and below.
constexpr int kModeWidth = 640;
constexpr int kModeHeight = 400;
constexpr int kLeft = 192;
constexpr int kTop = 184;
constexpr int kBar = 64;
constexpr double kScale = 1.6;

constexpr std::uint8_t kRedIndex = 11;
constexpr std::uint8_t kGreenIndex = 13;
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlack{0, 0, 0};

class SdlDisplayOnXvfb : public testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool"})
            if (!FindOnPath(tool)) GTEST_SKIP() << "needs " << tool << " (packages xvfb and xdotool)";
        x_ = std::make_unique<XvfbSession>(kDesktopWidth, kDesktopHeight);
        ASSERT_TRUE(x_->Ready()) << x_->error();
        env_.push_back(std::make_unique<ScopedEnv>("DISPLAY", x_->name()));
        for (const auto& [name, value] : SdlTestEnvironment()) env_.push_back(std::make_unique<ScopedEnv>(name, value));
        ASSERT_TRUE(display_.OpenWindow("Electron Emulator"));
        ASSERT_TRUE(display_.SetMode(kModeWidth, kModeHeight));
        const auto window = x_->FindWindow("Electron Emulator", 30s);
        ASSERT_TRUE(window.has_value()) << "the window is not on the X server";
        window_ = *window;
        // The messages of the window's appearance are taken first, as the program's first
        // frames take them; a click during SDL's first sight of the window can go unnoticed.
        const auto settled = std::chrono::steady_clock::now() + 500ms;
        while (std::chrono::steady_clock::now() < settled) {
            display_.NextEvent();
            std::this_thread::sleep_for(10ms);
        }
    }
    void TearDown() override { display_.CloseWindow(); }

    // Red everywhere, green in the bottom-right 40x40 corner.
    void ShowPicture() {
        pixels_.assign(kModeWidth * kModeHeight, kRedIndex);
        for (int y = kModeHeight - 40; y < kModeHeight; ++y)
            std::fill_n(pixels_.begin() + y * kModeWidth + kModeWidth - 40, 40, kGreenIndex);
        palette_[kRedIndex] = kRed;
        palette_[kGreenIndex] = kGreen;
        display_.Show({pixels_.data(), kModeWidth, kModeHeight, kModeWidth}, palette_);
    }

    // Takes messages until `wanted` arrives; the number taken, or nothing within the time.
    std::optional<int> MessagesUntil(HostEvent wanted, std::chrono::seconds timeout = 10s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        int taken = 0;
        while (std::chrono::steady_clock::now() < end) {
            const HostEvent event = display_.NextEvent();
            if (event == HostEvent::kNone) {
                std::this_thread::sleep_for(10ms);
                continue;
            }
            ++taken;
            if (event == wanted) return taken;
        }
        return std::nullopt;
    }

    std::unique_ptr<XvfbSession> x_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    SdlDisplay display_{false};
    unsigned long window_ = 0;
    std::vector<std::uint8_t> pixels_;
    Palette palette_{};
};

TEST_F(SdlDisplayOnXvfb, FullScreenTheModeIsScaledByAWholeNumberOrFilteredToFit) {
    struct Probe {
        int x, y;
        Rgb colour;
        const char* where;
    };
    const struct {
        bool filtered;
        std::vector<Probe> probes;
    } cases[] = {
        {false,
         {
             {512, kTop - 4, kBlack, "the border above"},
             {kLeft - 4, 384, kBlack, "the border on the left"},
             {kLeft + 2, kTop + 2, kRed, "the picture's top-left corner"},
             {512, 384, kRed, "the middle"},
             {kLeft + kModeWidth - 2, kTop + kModeHeight - 2, kGreen, "the bottom-right corner"},
             {kLeft + kModeWidth - 41, kTop + kModeHeight - 2, kRed, "one pixel left of the corner"},
             {kLeft + kModeWidth + 2, kTop + kModeHeight - 2, kBlack, "the border on the right"},
         }},
        {true,
         {
             {512, kBar / 2, kBlack, "the bar above"},
             {512, kDesktopHeight - kBar / 2, kBlack, "the bar below"},
             {4, kBar + 4, kRed, "the picture's top-left corner"},
             {512, 384, kRed, "the middle"},
             {kDesktopWidth - 4, kDesktopHeight - kBar - 4, kGreen, "the bottom-right corner"},
             {kDesktopWidth - static_cast<int>(44 * kScale), kDesktopHeight - kBar - 4, kRed, "just left of the corner"},
         }},
    };
    for (const auto& c : cases) {
        display_.SetFilteredScaling(c.filtered);
        const Probe& corner = c.probes[2];
        std::optional<Screenshot> shot;
        for (int attempt = 0; attempt < 50; ++attempt) {
            ShowPicture();
            shot = x_->Capture(x_->Root());
            if (shot && shot->At(corner.x, corner.y) == kRed && shot->At(c.probes[0].x, c.probes[0].y) == kBlack) break;
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_TRUE(shot.has_value());
        ASSERT_EQ(shot->width, kDesktopWidth);
        for (const Probe& p : c.probes) {
            const Rgb& seen = shot->At(p.x, p.y);
            EXPECT_EQ(seen, p.colour) << (c.filtered ? "filtered: " : "whole: ") << p.where << " at (" << p.x << ", "
                                      << p.y << ") is " << int(seen.red) << "," << int(seen.green) << ","
                                      << int(seen.blue);
        }
    }
}

TEST_F(SdlDisplayOnXvfb, ThePointerIsInModePixels) {
    ShowPicture();
    struct Case {
        int x, y;
        Point expected;
        const char* where;
    };
    const Case cases[] = {
        {512, 384, {320, 200}, "the middle"},
        {kLeft + 100, kTop + 100, {100, 100}, "inside the picture"},
        {512, 5, {320, 0}, "over the bar above: the top row"},
        {kDesktopWidth - 1, kDesktopHeight - 1, {kModeWidth - 1, kModeHeight - 1}, "the far corner"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(x_->XdoTool({"mousemove", std::to_string(c.x), std::to_string(c.y)}));
        Point seen;
        for (int attempt = 0; attempt < 100; ++attempt) {
            seen = display_.PointerPosition();
            if (std::abs(seen.x - c.expected.x) <= 1 && std::abs(seen.y - c.expected.y) <= 1) break;
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_NEAR(seen.x, c.expected.x, 1) << c.where;
        EXPECT_NEAR(seen.y, c.expected.y, 1) << c.where;
    }
}

TEST_F(SdlDisplayOnXvfb, TheLeftButtonTheWheelAndTheCloseArriveAsMessages) {
    ASSERT_TRUE(x_->XdoTool({"mousemove", "512", "384", "mousedown", "1"}));
    EXPECT_TRUE(MessagesUntil(HostEvent::kButtonDown).has_value()) << "no button-down message";
    ASSERT_TRUE(x_->XdoTool({"mouseup", "1"}));
    EXPECT_TRUE(MessagesUntil(HostEvent::kButtonUp).has_value()) << "no button-up message";
    // X buttons 4 and 5 are the wheel turned away from the user and towards.
    ASSERT_TRUE(x_->XdoTool({"click", "4"}));
    EXPECT_TRUE(MessagesUntil(HostEvent::kWheelUp).has_value()) << "no wheel-up message";
    ASSERT_TRUE(x_->XdoTool({"click", "5"}));
    EXPECT_TRUE(MessagesUntil(HostEvent::kWheelDown).has_value()) << "no wheel-down message";
    x_->RequestClose(window_);
    EXPECT_TRUE(MessagesUntil(HostEvent::kQuit).has_value()) << "closing the window gave no quit message";
}

TEST_F(SdlDisplayOnXvfb, AFileDroppedOnTheWindowArrivesWithItsPath) {
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    drop.drop.file = SDL_strdup("/home/user/my tapes/game.uef");
    ASSERT_EQ(SDL_PushEvent(&drop), 1) << SDL_GetError();
    EXPECT_TRUE(MessagesUntil(HostEvent::kDropFile).has_value()) << "no drop message";
    EXPECT_EQ(display_.TakeDroppedFile(), "/home/user/my tapes/game.uef");
    EXPECT_EQ(display_.TakeDroppedFile(), "") << "taken once";
}

TEST_F(SdlDisplayOnXvfb, AWindowCloseIsNotLostBehindKeysAndPointerMoves) {
    x_->Focus(window_);
    std::this_thread::sleep_for(500ms);
    // Hundreds of key presses and pointer moves that nobody takes from the queue...
    std::vector<std::string> busy{"type", "--delay", "1", std::string(300, 'x')};
    for (int i = 0; i < 100; ++i) busy.insert(busy.end(), {"mousemove", std::to_string(100 + i), std::to_string(100 + i)});
    ASSERT_TRUE(x_->XdoTool(busy));
    x_->RequestClose(window_);
    // ...and the close is still among the first few messages.
    const std::optional<int> taken = MessagesUntil(HostEvent::kQuit);
    ASSERT_TRUE(taken.has_value()) << "the close never arrived";
    EXPECT_LT(*taken, 30) << "the close came behind " << *taken - 1 << " other messages";
}

TEST_F(SdlDisplayOnXvfb, AWindowTheUserResizedKeepsItsSizeAndThePictureItsShape) {
    display_.CloseWindow();
    SdlDisplay windowed(true);
    ASSERT_TRUE(windowed.OpenWindow("Electron Emulator"));
    ASSERT_TRUE(windowed.SetMode(400, 300));
    const auto found = x_->FindWindow("Electron Emulator", 30s);
    ASSERT_TRUE(found.has_value());
    Point seen;
    auto sizeIs = [&](int width, int height) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            windowed.NextEvent();
            const auto shot = x_->Capture(*found);
            if (shot) seen = {shot->width, shot->height};
            if (shot && shot->width == width && shot->height == height) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    };
    ASSERT_TRUE(sizeIs(800, 600)) << "the mode at twice its size";

    // Resized by the user (kept on the desktop: a window partly off it cannot be captured).
    ASSERT_TRUE(x_->XdoTool({"windowsize", std::to_string(*found), "900", "500"}));
    ASSERT_TRUE(sizeIs(900, 500)) << "the window is " << seen.x << "x" << seen.y;
    // A new mode (as the menu takes) keeps the user's size; the mode is scaled into it with its
    // shape kept: 4:3 in 900x500 is 667x500 with black bars of 117 columns left and right.
    ASSERT_TRUE(windowed.SetMode(kModeWidth, 480));
    EXPECT_TRUE(sizeIs(900, 500)) << "the mode change resized the user's window to " << seen.x << "x" << seen.y;
    pixels_.assign(kModeWidth * 480, kRedIndex);
    palette_[kRedIndex] = kRed;
    std::optional<Screenshot> shot;
    for (int attempt = 0; attempt < 50; ++attempt) {
        windowed.Show({pixels_.data(), kModeWidth, 480, kModeWidth}, palette_);
        shot = x_->Capture(*found);
        if (shot && shot->width == 900 && shot->At(450, 250) == kRed) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(shot->At(450, 250), kRed);
    EXPECT_EQ(shot->At(125, 5), kRed) << "the picture's top-left corner";
    EXPECT_EQ(shot->At(775, 495), kRed) << "the picture's bottom-right corner";
    EXPECT_EQ(shot->At(105, 250), kBlack) << "the bar on the left";
    EXPECT_EQ(shot->At(795, 250), kBlack) << "the bar on the right";

    // Full screen and back: the user's window again.
    ASSERT_TRUE(windowed.SetFullScreen(true));
    EXPECT_TRUE(windowed.FullScreen());
    EXPECT_TRUE(sizeIs(kDesktopWidth, kDesktopHeight));
    ASSERT_TRUE(windowed.SetFullScreen(false));
    EXPECT_TRUE(sizeIs(900, 500)) << "the window is " << seen.x << "x" << seen.y;
    windowed.CloseWindow();
}

// The keyboard's events from the window, gathered poll by poll.
class SdlKeyboardOnXvfb : public SdlDisplayOnXvfb {
protected:
    // Polls until `done` holds of the events gathered.
    template <typename Done>
    bool PollUntil(Done done) {
        for (int attempt = 0; attempt < 200; ++attempt) {
            keyboard_.Poll(events_);
            if (done()) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    bool Has(KeyEvent::Kind kind, std::uint8_t key) const {
        return std::any_of(events_.begin(), events_.end(), [&](const KeyEvent& e) { return e.kind == kind && e.key == key; });
    }

    SdlKeyboard keyboard_{display_};
    std::vector<KeyEvent> events_;
};

constexpr std::uint8_t kA = 0x1E, kB = 0x30, kC = 0x2E;

TEST_F(SdlKeyboardOnXvfb, KeysAreReadOnlyWhileTheWindowHasTheFocus) {
    ASSERT_TRUE(keyboard_.Open());
    x_->Focus(window_);
    ASSERT_TRUE(x_->XdoTool({"keydown", "a"}));
    EXPECT_TRUE(PollUntil([&] { return Has(KeyEvent::Kind::kPress, kA); })) << "A pressed in the focused window";

    x_->FocusNowhere();
    EXPECT_TRUE(PollUntil([&] { return Has(KeyEvent::Kind::kRelease, kA); })) << "A still down after the focus left";
    events_.clear();
    ASSERT_TRUE(x_->XdoTool({"keyup", "a", "key", "b"}));
    std::this_thread::sleep_for(300ms);
    keyboard_.Poll(events_);
    EXPECT_TRUE(events_.empty()) << "keys typed while the window lacked the focus were read";
}

TEST_F(SdlKeyboardOnXvfb, EveryPressAndReleaseArrivesInTheOrderTyped) {
    ASSERT_TRUE(keyboard_.Open());
    x_->Focus(window_);
    std::this_thread::sleep_for(300ms);
    keyboard_.Poll(events_);
    events_.clear();
    // Three taps with no time between them: all between two polls of the emulator.
    ASSERT_TRUE(x_->XdoTool({"key", "--delay", "0", "a", "b", "c"}));
    EXPECT_TRUE(PollUntil([&] { return Has(KeyEvent::Kind::kRelease, kC); })) << "C's release never came";
    std::string seen;
    for (const KeyEvent& e : events_) {
        seen += e.kind == KeyEvent::Kind::kPress ? '+' : e.kind == KeyEvent::Kind::kRelease ? '-' : '?';
        seen += e.key == kA ? 'a' : e.key == kB ? 'b' : e.key == kC ? 'c' : '?';
    }
    EXPECT_EQ(seen, "+a-a+b-b+c-c");
    for (std::size_t i = 1; i < events_.size(); ++i)
        EXPECT_GE(events_[i].time, events_[i - 1].time) << "event " << i << " is timed before the one before it";
}

}  // namespace
}  // namespace kestrove::test
