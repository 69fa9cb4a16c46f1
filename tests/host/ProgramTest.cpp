// The real program on a virtual X server: its window, the keys a user types into it, and the
// ways a run ends.
#include <filesystem>
#include <thread>

#include "media/CassetteFile.h"
#include "tests/host/ElectronPicture.h"
#include "tests/host/ProgramRunner.h"
#include "tests/host/XvfbSession.h"
#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kDesktopWidth = 1024;
constexpr int kDesktopHeight = 768;
// The nearest classic screen mode that holds the 320x256 picture.
constexpr int kModeWidth = 400;
constexpr int kModeHeight = 300;
constexpr auto kStartTimeout = 60s;
constexpr auto kEndTimeout = 60s;
// Long enough for the Electron to see a key in several keyboard scans even on a busy machine.
constexpr char kKeyHold[] = "0.15";
constexpr char kAutoRepeatOff[] = "*FX11,0";

fs::path Program() { return KESTROVE_PROGRAM; }

// The screen's lines run together, as a long line typed at the prompt wraps onto the next.
std::string Flowing(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + std::string(40 - std::min<std::size_t>(line.size(), 40), ' ');
    return text;
}

// The last line with something on it, without the cursor.
std::string LastLine(const std::vector<std::string>& lines) {
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        std::string text = *line;
        if (!text.empty() && text.back() == '_') text.pop_back();
        if (!text.empty()) return text;
    }
    return "";
}

class ProgramOnXvfb : public testing::Test {
protected:
    void SetUp() override {
        KESTROVE_REQUIRE_ROMS();
        for (const char* tool : {"Xvfb", "xdotool"})
            if (!FindOnPath(tool)) GTEST_SKIP() << "needs " << tool << " (packages xvfb and xdotool)";
        ASSERT_TRUE(fs::exists(Program())) << "the program is not built: " << Program();
        PrepareProgramDirectory(directory_.path());
        x_ = std::make_unique<XvfbSession>(kDesktopWidth, kDesktopHeight);
        ASSERT_TRUE(x_->Ready()) << x_->error();
    }

    // Starts the program and waits for its window and for BASIC's prompt in it. `typed` is
    // typed by the program itself (--type); the wait then lasts until it is on the screen.
    void Start(std::vector<std::string> arguments, const std::string& typed = "") {
        if (!typed.empty()) arguments.insert(arguments.end(), {"--type", typed + "\\n"});
        arguments.insert(arguments.begin(), Program().string());
        program_ = Spawn(arguments, x_->ProgramOptions(directory_.path()));
        ASSERT_TRUE(program_.Started()) << "cannot start " << Program();
        const auto window = x_->FindWindow(kProgramWindowTitle, kStartTimeout);
        ASSERT_TRUE(window.has_value()) << "no window titled \"" << kProgramWindowTitle << "\"; the program said: " << Output();
        window_ = *window;
        ASSERT_TRUE(WaitForScreen([&typed](const std::vector<std::string>& lines) {
            return HasLine(lines, "BASIC") && Flowing(lines).find(">" + typed) != std::string::npos;
        })) << "the window never showed BASIC's prompt; it showed:\n" << Joined(lines_);
    }

    // Starts the program with the Electron's auto-repeat off, so that keys held by a slow or busy
    // test machine are still typed once.
    void StartWithoutAutoRepeat(std::vector<std::string> arguments) {
        Start(std::move(arguments), kAutoRepeatOff);
        ASSERT_TRUE(WaitForScreen([](const std::vector<std::string>& lines) { return LastLine(lines) == ">"; }))
            << "no prompt after " << kAutoRepeatOff << ":\n" << Joined(lines_);
    }

    // Reads the text in the window until `done` holds or time runs out.
    template <typename Done>
    bool WaitForScreen(Done done, std::chrono::seconds timeout = 60s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        do {
            if (const auto shot = x_->Capture(window_)) {
                lines_ = ReadMode6Text(PictureInWindow(*shot, kModeWidth, kModeHeight));
                if (done(lines_)) return true;
            }
            std::this_thread::sleep_for(200ms);
        } while (std::chrono::steady_clock::now() < end && program_.Running());
        return false;
    }

    void FocusWindow() {
        x_->Focus(window_);
        // SDL takes a focus change as settled after a moment.
        std::this_thread::sleep_for(500ms);
    }

    // Each key pressed, held a little and released, as a person types.
    void Type(const std::vector<std::string>& keys) {
        std::vector<std::string> script;
        for (const std::string& key : keys)
            script.insert(script.end(), {"keydown", key, "sleep", kKeyHold, "keyup", key, "sleep", kKeyHold});
        ASSERT_TRUE(x_->XdoTool(script)) << "xdotool failed";
    }

    std::optional<int> WaitForExit() { return program_.Wait(kEndTimeout); }
    std::string Output() { return ReadFile(directory_.path() / "output.txt"); }

    std::vector<std::string> Grab() {
        std::string error;
        const auto picture = ReadPcxGrab(directory_.path() / "grab.pcx", error);
        EXPECT_TRUE(picture.has_value()) << "grab.pcx: " << error;
        return picture ? ReadMode6Text(*picture) : std::vector<std::string>{};
    }

    ScratchDirectory directory_;
    std::unique_ptr<XvfbSession> x_;
    ChildProcess program_;
    unsigned long window_ = 0;
    std::vector<std::string> lines_;
};

const std::vector<std::string> kPrintTwoPlusTwo = {"p", "r", "i", "n", "t", "space", "2", "shift+semicolon", "2", "Return"};

TEST_F(ProgramOnXvfb, TheBootScreenFillsTheDesktopAndClosingTheWindowEndsTheRun) {
    Start({});
    // Full screen: the window covers the desktop, and the boot text is on it.
    const auto shot = x_->Capture(x_->Root());
    ASSERT_TRUE(shot.has_value());
    const std::vector<std::string> lines = ReadMode6Text(PictureInWindow(*shot, kModeWidth, kModeHeight));
    EXPECT_NE(Joined(lines).find("Acorn Electron"), std::string::npos) << "the desktop shows:\n" << Joined(lines);
    EXPECT_TRUE(HasLine(lines, "BASIC")) << Joined(lines);
    int white = 0;
    for (const Rgb& pixel : shot->pixels) white += pixel == Rgb{255, 255, 255};
    EXPECT_GT(white, 1000) << "white text on the screen";
    EXPECT_LT(white, static_cast<int>(shot->pixels.size()) / 20) << "the screen is mostly black";

    x_->RequestClose(window_);
    const std::optional<int> code = WaitForExit();
    ASSERT_TRUE(code.has_value()) << "the program did not end when its window was closed";
    EXPECT_EQ(*code, 0) << Output();
}

// While *CAT runs the tape at full speed the window still shows the Electron's picture, often
// enough for the files to be seen listed as the tape passes them.
TEST_F(ProgramOnXvfb, CatListsTheTapesFilesInTheWindowAsTheTapeLoadsFast) {
    const std::vector<std::uint8_t> bytes(600, 0x55);
    ASSERT_TRUE(WriteCassetteTape((directory_.path() / "tape.uef").string(),
                                  {{"FIRST", 0x1900, 0x1900, bytes}, {"SECOND", 0x2000, 0x2000, bytes}, {"THIRD", 0x3000, 0x3000, bytes}}));
    Start({"--windowed", "tape.uef"}, "*CAT");
    // At the Electron's pace the first file is listed after some 8 s of tape; loading fast, the
    // picture shows it sooner, while the motor still runs for the rest.
    EXPECT_TRUE(WaitForScreen([](const std::vector<std::string>& lines) { return HasLine(lines, "FIRST      02 0258"); }, 10s))
        << "the window shows:\n" << Joined(lines_);
}

TEST_F(ProgramOnXvfb, TypedKeysReachTheElectronAndF12EndsTheRun) {
    StartWithoutAutoRepeat({"--windowed", "--grab", "grab.pcx"});
    FocusWindow();
    Type(kPrintTwoPlusTwo);
    EXPECT_TRUE(WaitForScreen([](const std::vector<std::string>& lines) { return HasLine(lines, "4"); }, 30s))
        << "BASIC did not answer 4; the window shows:\n" << Joined(lines_);

    Type({"F12"});
    const std::optional<int> code = WaitForExit();
    ASSERT_TRUE(code.has_value()) << "F12 did not end the run";
    EXPECT_EQ(*code, 0) << Output();
    const std::vector<std::string> grab = Grab();
    EXPECT_TRUE(HasLine(grab, ">PRINT 2+2")) << "the grab shows:\n" << Joined(grab);
    EXPECT_TRUE(HasLine(grab, "4")) << "the grab shows:\n" << Joined(grab);
}

// Keys tapped faster than the Electron scans its keyboard: xdotool presses and releases each at
// once, well within one frame.
TEST_F(ProgramOnXvfb, InstantTapsAllReachTheElectronAndAnInstantF12EndsTheRun) {
    StartWithoutAutoRepeat({"--windowed"});
    FocusWindow();
    std::vector<std::string> script = {"key", "--delay", "50"};
    for (int i = 0; i < 20; ++i) script.push_back("a");
    ASSERT_TRUE(x_->XdoTool(script));
    const std::string twenty(20, 'A');
    EXPECT_TRUE(WaitForScreen([&](const std::vector<std::string>& lines) { return LastLine(lines) == ">" + twenty; }, 30s))
        << "not every tap reached the Electron; the window shows:\n" << Joined(lines_);

    ASSERT_TRUE(x_->XdoTool({"key", "F12"}));
    const std::optional<int> code = WaitForExit();
    ASSERT_TRUE(code.has_value()) << "a tap of F12 did not end the run";
    EXPECT_EQ(*code, 0) << Output();
}

// Under the PC symbols key map a line typed by xdotool at its own pace, in the X server's US
// layout, reaches BASIC character for character.
TEST_F(ProgramOnXvfb, PcSymbolsTypeWhatThePcKeyboardShows) {
    StartWithoutAutoRepeat({"--windowed", "--keymap", "pc"});
    FocusWindow();
    ASSERT_TRUE(x_->XdoTool({"type", "PRINT \"A*B=\";2*3"}));
    ASSERT_TRUE(x_->XdoTool({"key", "Return"}));
    EXPECT_TRUE(WaitForScreen([](const std::vector<std::string>& lines) { return HasLine(lines, "A*B=6"); }, 10s))
        << "the window shows:\n" << Joined(lines_);
    EXPECT_TRUE(HasLine(lines_, ">PRINT \"A*B=\";2*3")) << Joined(lines_);
}

TEST_F(ProgramOnXvfb, ATapOfF12EndsTheRunEveryTime) {
    for (int run = 0; run < 5; ++run) {
        Start({"--windowed"});
        FocusWindow();
        ASSERT_TRUE(x_->XdoTool({"key", "F12"}));
        const std::optional<int> code = WaitForExit();
        ASSERT_TRUE(code.has_value()) << "run " << run + 1 << ": F12 was lost";
        EXPECT_EQ(*code, 0) << Output();
    }
}

TEST_F(ProgramOnXvfb, PageUpResetsToThePrompt) {
    StartWithoutAutoRepeat({"--windowed", "--grab", "grab.pcx"});
    FocusWindow();
    Type(kPrintTwoPlusTwo);
    ASSERT_TRUE(WaitForScreen([](const std::vector<std::string>& lines) { return HasLine(lines, "4"); }, 30s))
        << Joined(lines_);

    Type({"Prior"});
    EXPECT_TRUE(WaitForScreen([](const std::vector<std::string>& lines) {
        return !HasLine(lines, "4") && HasLine(lines, "BASIC") && HasLine(lines, ">");
    }, 30s)) << "BREAK did not bring BASIC back afresh; the window shows:\n" << Joined(lines_);

    Type({"F12"});
    const std::optional<int> code = WaitForExit();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0) << Output();
    const std::vector<std::string> grab = Grab();
    EXPECT_EQ(Joined(grab).find("PRINT"), std::string::npos) << "the grab shows:\n" << Joined(grab);
    EXPECT_TRUE(HasLine(grab, ">")) << Joined(grab);
}

TEST_F(ProgramOnXvfb, AKeyHeldWhenTheFocusLeavesIsReleased) {
    // BASIC says when it sees A go down (INKEY-66 is TRUE while A is held) and when it sees it
    // come up again.
    Start({"--windowed"}, "REPEAT UNTIL INKEY-66:PRINT \"DOWN\":REPEAT UNTIL NOT INKEY-66:PRINT \"UP\"");
    FocusWindow();
    ASSERT_TRUE(x_->XdoTool({"keydown", "a"}));
    EXPECT_TRUE(WaitForScreen([](const std::vector<std::string>& lines) { return HasLine(lines, "DOWN"); }, 30s))
        << "A did not reach the Electron:\n" << Joined(lines_);

    // The focus goes to another program while A is still held: the Electron must see A released.
    x_->FocusNowhere();
    EXPECT_TRUE(WaitForScreen([](const std::vector<std::string>& lines) { return HasLine(lines, "UP"); }, 30s))
        << "A still reads as down after the window lost the focus:\n" << Joined(lines_);
    ASSERT_TRUE(x_->XdoTool({"keyup", "a"}));

    // The window is closed from outside: without the focus no key reaches the program.
    x_->RequestClose(window_);
    const std::optional<int> code = WaitForExit();
    ASSERT_TRUE(code.has_value()) << "closing the window did not end the run";
    EXPECT_EQ(*code, 0) << Output();
}

TEST(Program, WithoutADisplayItCannotSetUpGraphics) {
    KESTROVE_REQUIRE_ROMS();
    ASSERT_TRUE(fs::exists(Program())) << "the program is not built: " << Program();
    ScratchDirectory directory;
    PrepareProgramDirectory(directory.path());
    SpawnOptions options;
    options.directory = directory.path();
    options.output = directory.path() / "output.txt";
    options.env["DISPLAY"] = std::nullopt;
    options.env["WAYLAND_DISPLAY"] = std::nullopt;
    options.env["SDL_VIDEODRIVER"] = "x11";
    options.env["SDL_AUDIODRIVER"] = "dummy";
    ChildProcess program = Spawn({Program().string()}, options);
    ASSERT_TRUE(program.Started());
    const std::optional<int> code = program.Wait(kEndTimeout);
    ASSERT_TRUE(code.has_value()) << "the program did not end";
    EXPECT_EQ(*code, 1);
    EXPECT_NE(ReadFile(options.output).find("Kestrove beta 1b FATAL ERROR: Cannot setup graphics subsystem\nno window could be opened\n"),
              std::string::npos)
        << ReadFile(options.output);
}

}  // namespace
}  // namespace kestrove::test
