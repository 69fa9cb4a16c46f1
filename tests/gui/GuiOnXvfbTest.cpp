// The menu of the real program on a virtual X server: F1 shows the bar over the about panel, a
// click opens a pull-down, the Load UEF dialog lists a directory, the settings dialog turns its
// pages, and "Back to Electron" returns to BASIC. With KESTROVE_SCREENSHOT_DIR set, the screens are also written there as PNG files.
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "media/CassetteFile.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/host/ElectronPicture.h"
#include "tests/host/ProgramRunner.h"
#include "tests/host/XvfbSession.h"
#include "tests/support/ElectronConstants.h"
#include "video/HostScreen.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kDesktopWidth = 1024;
constexpr int kDesktopHeight = 768;
// The windowed program shows the 320x256 picture in a 400x300 mode at twice its size, and the
// GUI's 640x512 in an 800x600 mode at its own size: one window pixel is one mode pixel there.
constexpr int kElectronModeWidth = 400;
constexpr int kElectronModeHeight = 300;
constexpr int kGuiOriginX = 80;
constexpr int kGuiOriginY = 44;
constexpr char kKeyHold[] = "0.15";

constexpr Rgb kMenuBarGrey{191, 191, 191};    // entry 131
constexpr Rgb kPullDownGrey{219, 219, 219};   // entry 132
constexpr Rgb kScrollButtonGrey{127, 127, 127};  // entry 130

fs::path Program() { return KESTROVE_PROGRAM; }

// A PNG of a screenshot: 8-bit RGB, one zlib stream, no filtering.
void WritePng(const fs::path& file, const Screenshot& shot) {
    auto be32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    auto chunk = [&](std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
        be32(out, static_cast<std::uint32_t>(body.size()));
        const std::size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), body.begin(), body.end());
        be32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
    };
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < shot.height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < shot.width; ++x) {
            const Rgb& p = shot.At(x, y);
            raw.insert(raw.end(), {p.red, p.green, p.blue});
        }
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(size);
    ASSERT_EQ(compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
    packed.resize(size);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    be32(header, static_cast<std::uint32_t>(shot.width));
    be32(header, static_cast<std::uint32_t>(shot.height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

class MenuOnXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        KESTROVE_REQUIRE_ROMS();
        for (const char* tool : {"Xvfb", "xdotool"})
            if (!FindOnPath(tool)) GTEST_SKIP() << "needs " << tool << " (packages xvfb and xdotool)";
        ASSERT_TRUE(fs::exists(Program())) << "the program is not built: " << Program();
        const fs::path built = BuildDir() / "data.uef";
        ASSERT_TRUE(fs::exists(built)) << "the menu needs the build's data.uef: " << built;

        const fs::path here = directory_.path();
        PrepareProgramDirectory(here);
        // A few tapes for the Load UEF dialog to list.
        fs::create_directory(here / "tapes");
        const std::vector<std::uint8_t> program = {0x0D, 0xFF};
        for (const char* name : {"Kestrel.uef", "MOORLAND.UEF", "Sunset.uef", "Twilight.uef"})
            ASSERT_TRUE(WriteCassetteTape((here / "tapes" / name).string(), {{"DEMO", kBasicLoad, kBasicExec, program}}));

        // The backdrop and its colours, as the program will show them.
        Result<GuiResources> loaded = LoadGuiResources("data.uef");  // in the working directory
        ASSERT_TRUE(loaded) << "the copied data.uef: " << loaded.reason();
        resources_ = std::move(loaded.value());

        x_ = std::make_unique<XvfbSession>(kDesktopWidth, kDesktopHeight);
        ASSERT_TRUE(x_->Ready()) << x_->error();
        if (const char* dir = std::getenv("KESTROVE_SCREENSHOT_DIR")) screenshots_ = dir;
    }

    void Start(std::vector<std::string> arguments = {}) {
        SpawnOptions options = x_->ProgramOptions(directory_.path());
        // The dialog's roots: the file system root, and this directory as home and start.
        options.env["HOME"] = directory_.path().string();
        options.env["XDG_CONFIG_HOME"] = (directory_.path() / "config").string();
        arguments.insert(arguments.begin(), {Program().string(), "--windowed"});
        program_ = Spawn(arguments, options);
        ASSERT_TRUE(program_.Started());
        const auto window = x_->FindWindow(kProgramWindowTitle, 60s);
        ASSERT_TRUE(window.has_value()) << "no window; the program said: " << ReadFile(directory_.path() / "output.txt");
        window_ = *window;
        ASSERT_TRUE(WaitForElectron()) << "BASIC's prompt never showed";
        x_->Focus(window_);
        std::this_thread::sleep_for(500ms);
    }

    bool WaitForElectron() {
        return WaitFor([](const Screenshot& shot) {
            const std::vector<std::string> lines = ReadMode6Text(PictureInWindow(shot, kElectronModeWidth, kElectronModeHeight));
            return HasLine(lines, "BASIC") && HasLine(lines, ">");
        });
    }

    // Screenshots of the window until `done` holds of one.
    template <typename Done>
    bool WaitFor(Done done, std::chrono::seconds timeout = 30s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        do {
            if (auto shot = x_->Capture(window_)) {
                shot_ = std::move(*shot);
                if (done(shot_)) return true;
            }
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end && program_.Running());
        return false;
    }

    // A GuiImage pixel as the window shows it.
    static Rgb Gui(const Screenshot& shot, int x, int y) { return shot.At(kGuiOriginX + x, kGuiOriginY + y); }

    void ClickGui(int x, int y) {
        ASSERT_TRUE(x_->XdoTool({"mousemove", "--window", std::to_string(window_), std::to_string(kGuiOriginX + x),
                                 std::to_string(kGuiOriginY + y), "click", "1"}));
    }

    // The GUI's 640x512 image as the window shows it, written as a PNG.
    void Keep(const char* name) {
        if (screenshots_.empty() || shot_.width < kGuiOriginX + GuiScreen::kGuiWidth ||
            shot_.height < kGuiOriginY + GuiScreen::kGuiHeight)
            return;
        Screenshot gui{GuiScreen::kGuiWidth, GuiScreen::kGuiHeight, {}};
        for (int y = 0; y < gui.height; ++y)
            for (int x = 0; x < gui.width; ++x) gui.pixels.push_back(Gui(shot_, x, y));
        WritePng(screenshots_ / name, gui);
    }
    void TearDown() override {
        // What the window last showed, to see where a failed run stopped.
        if (HasFailure() && !screenshots_.empty() && shot_.width > 0) WritePng(screenshots_ / "failed.png", shot_);
    }

    ScratchDirectory directory_;
    GuiResources resources_;
    std::unique_ptr<XvfbSession> x_;
    ChildProcess program_;
    unsigned long window_ = 0;
    Screenshot shot_;
    fs::path screenshots_;
};

TEST_F(MenuOnXvfb, F1ShowsTheMenuAClickOpensFileAndBackToElectronReturns) {
    Start();
    ASSERT_TRUE(x_->XdoTool({"keydown", "F1", "sleep", kKeyHold, "keyup", "F1"}));

    // The bar's grey over the about panel, with the backdrop resting on the bottom row.
    ASSERT_TRUE(WaitFor([](const Screenshot& shot) { return shot.width == 800 && Gui(shot, 450, 10) == kMenuBarGrey; }))
        << "F1 did not bring up the menu bar";
    const GuiBackdrop& picture = resources_.backdrop;
    const int left = 320 - picture.width / 2;
    int same = 0;
    for (int k = 0; k < picture.height; ++k)
        for (int c = 0; c < picture.width; ++c) {
            const Rgb want = resources_.backdropColours[picture.pixels[static_cast<std::size_t>(k) * picture.width + c] -
                                                        kBackdropFirstEntry];
            same += Gui(shot_, left + c, 512 - picture.height + k) == want;
        }
    EXPECT_EQ(same, picture.width * picture.height) << "the backdrop is not what data.uef holds";
    EXPECT_EQ(Gui(shot_, 5, 60), (Rgb{0, 0, 0})) << "the panel is black";
    Keep("about-panel.png");

    // A click on "File" opens its pull-down below it: the pale grey down to row 327.
    ClickGui(12, 12);
    ASSERT_TRUE(WaitFor([](const Screenshot& shot) { return Gui(shot, 3, 320) == kPullDownGrey; }))
        << "the File pull-down did not open";
    EXPECT_NE(Gui(shot_, 3, 328), kPullDownGrey) << "the pull-down ends at row 327";
    Keep("file-menu.png");

    // Open UEF lists the roots; the start directory, then its tapes.
    ClickGui(20, 40);
    ASSERT_TRUE(WaitFor([](const Screenshot& shot) { return Gui(shot, 2, 64) == kScrollButtonGrey; }))
        << "the Load UEF dialog did not open";
    ClickGui(40, 87 + 25 + 12);  // the second root: this directory
    std::this_thread::sleep_for(500ms);
    ClickGui(40, 87 + 2 * 25 + 12);  // "..", "roms", "tapes"
    std::this_thread::sleep_for(500ms);
    ClickGui(40, 87 + 2 * 25 + 12);  // "..", "Kestrel.uef", "MOORLAND.uef", ...
    // The inspection's answer appears in the message line: text in the black-to-white ramp.
    ASSERT_TRUE(WaitFor([](const Screenshot& shot) {
        for (int x = 321; x < 640; ++x)
            if (Gui(shot, x, 185).red > 100) return true;
        return false;
    })) << "no message about the clicked file";
    Keep("load-uef.png");

    // File > Back to Electron: BASIC's screen again.
    ClickGui(12, 12);
    ASSERT_TRUE(WaitFor([](const Screenshot& shot) { return Gui(shot, 3, 320) == kPullDownGrey; }));
    ClickGui(20, 27 + 9 * 25 + 12);
    EXPECT_TRUE(WaitForElectron()) << "Back to Electron did not return to BASIC";

    ASSERT_TRUE(x_->XdoTool({"keydown", "F12", "sleep", kKeyHold, "keyup", "F12"}));
    const std::optional<int> code = program_.Wait(60s);
    ASSERT_TRUE(code.has_value()) << "F12 did not end the run";
    EXPECT_EQ(*code, 0) << ReadFile(directory_.path() / "output.txt");
}

// The Options pull-down ends well above the menu's foot, and Settings... shows each of its
// pages as its tab is clicked.
TEST_F(MenuOnXvfb, OptionsFitsOnTheScreenAndSettingsShowsEveryPage) {
    Start();
    ASSERT_TRUE(x_->XdoTool({"keydown", "F1", "sleep", kKeyHold, "keyup", "F1"}));
    ASSERT_TRUE(WaitFor([](const Screenshot& shot) { return shot.width == 800 && Gui(shot, 450, 10) == kMenuBarGrey; }));

    // "Options" follows "File" on the bar, 24 pixels on.
    const int options = 1 + MeasureText(resources_.font, "File") + 24;
    ClickGui(options + 10, 12);
    ASSERT_TRUE(WaitFor([&](const Screenshot& shot) { return Gui(shot, options + 2, 30) == kPullDownGrey; }))
        << "the Options pull-down did not open";
    int bottom = 27;
    while (bottom < GuiScreen::kGuiHeight && Gui(shot_, options + 2, bottom) == kPullDownGrey) ++bottom;
    EXPECT_LT(bottom, MenuMode::kMessageTop) << "the pull-down runs into the foot of the menu";
    Keep("options-menu.png");

    // Settings...: the tab of the page shown is lit like the menu bar.
    auto tabLit = [](int page) {
        return [page](const Screenshot& shot) {
            const Rect tab = SettingsDialog::TabRect(page);
            return Gui(shot, tab.left + 5, tab.top + 5) == kMenuBarGrey;
        };
    };
    ClickGui(options + 20, 27 + 12);
    ASSERT_TRUE(WaitFor(tabLit(0))) << "the settings dialog did not open at its first page";
    Keep("settings-machine.png");
    for (int page = 1; page < kSettingsPageCount; ++page) {
        const Rect tab = SettingsDialog::TabRect(page);
        ClickGui((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
        ASSERT_TRUE(WaitFor(tabLit(page))) << "the tab did not turn to " << PageCaption(static_cast<OptionPage>(page));
        if (page == static_cast<int>(OptionPage::kSound)) Keep("settings-sound.png");
    }

    // Escape closes the dialog, and again leaves the menu.
    ASSERT_TRUE(x_->XdoTool({"keydown", "Escape", "sleep", kKeyHold, "keyup", "Escape"}));
    ASSERT_TRUE(WaitFor([](const Screenshot& shot) { return Gui(shot, 1, SettingsDialog::kStripTop + 5) != kScrollButtonGrey; }))
        << "Escape did not close the dialog";
    ASSERT_TRUE(x_->XdoTool({"keydown", "Escape", "sleep", kKeyHold, "keyup", "Escape"}));
    EXPECT_TRUE(WaitForElectron()) << "Escape did not return to BASIC";
    ASSERT_TRUE(x_->XdoTool({"keydown", "F12", "sleep", kKeyHold, "keyup", "F12"}));
    const std::optional<int> code = program_.Wait(60s);
    ASSERT_TRUE(code.has_value()) << "F12 did not end the run";
    EXPECT_EQ(*code, 0) << ReadFile(directory_.path() / "output.txt");
}

// Lit pixels in the rows of the Electron's picture where the message line goes (BASIC's boot
// screen leaves them dark).
int LitAtTheFoot(const LitPicture& picture) {
    int lit = 0;
    for (int y = LitPicture::kHeight - 24; y < LitPicture::kHeight; ++y)
        for (int x = 0; x < LitPicture::kWidth; ++x) lit += picture.At(x, y);
    return lit;
}

TEST_F(MenuOnXvfb, QuickSaveIsSaidOnTheMessageLineWhichTheGrabLeavesOut) {
    Start({"--grab", "grab.pcx"});
    auto quickSave = [&] {
        ASSERT_TRUE(x_->XdoTool({"keydown", "F1", "sleep", kKeyHold, "keyup", "F1"}));
        ASSERT_TRUE(WaitFor([](const Screenshot& shot) { return shot.width == 800 && Gui(shot, 450, 10) == kMenuBarGrey; }));
        ClickGui(12, 12);
        ASSERT_TRUE(WaitFor([](const Screenshot& shot) { return Gui(shot, 3, 320) == kPullDownGrey; }));
        ClickGui(20, 27 + 3 * 25 + 12);  // Quick Save state
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(x_->XdoTool({"keydown", "Escape", "sleep", kKeyHold, "keyup", "Escape"}));
    };
    auto messageShown = [](const Screenshot& shot) {
        return shot.width == 800 && LitAtTheFoot(PictureInWindow(shot, kElectronModeWidth, kElectronModeHeight)) > 100;
    };
    quickSave();
    ASSERT_TRUE(WaitFor(messageShown, 10s)) << "no message line after the quick save";
    EXPECT_TRUE(fs::exists(directory_.path() / "kwiksave.uef"));
    EXPECT_TRUE(WaitFor([&](const Screenshot& shot) { return !messageShown(shot); }, 10s))
        << "the message line stayed";

    // Again, and the run ends while the message is on the screen: the grab does not hold it.
    quickSave();
    ASSERT_TRUE(WaitFor(messageShown, 10s));
    ASSERT_TRUE(x_->XdoTool({"keydown", "F12", "sleep", kKeyHold, "keyup", "F12"}));
    const std::optional<int> code = program_.Wait(60s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0) << ReadFile(directory_.path() / "output.txt");
    std::string error;
    const std::optional<LitPicture> grab = ReadPcxGrab(directory_.path() / "grab.pcx", error);
    ASSERT_TRUE(grab) << error;
    EXPECT_EQ(LitAtTheFoot(*grab), 0) << "the grab holds the message line";
    EXPECT_TRUE(HasLine(ReadMode6Text(*grab), "BASIC")) << "the grab is the Electron's picture";
}

TEST_F(MenuOnXvfb, AltReturnSwitchesToFullScreenAndBack) {
    Start();
    auto sized = [&](int width, int height) {
        return WaitFor([&](const Screenshot& shot) { return shot.width == width && shot.height == height; }, 10s);
    };
    ASSERT_TRUE(sized(800, 600)) << "the window: the 400x300 mode at twice its size";
    const char* altReturn[] = {"keydown", "Alt_L", "keydown", "Return", "sleep", kKeyHold, "keyup", "Return", "keyup", "Alt_L"};
    ASSERT_TRUE(x_->XdoTool({std::begin(altReturn), std::end(altReturn)}));
    EXPECT_TRUE(sized(kDesktopWidth, kDesktopHeight)) << "full screen covers the desktop; the window is " << shot_.width
                                                      << "x" << shot_.height;
    EXPECT_TRUE(WaitForElectron()) << "the picture, scaled to the desktop";
    ASSERT_TRUE(x_->XdoTool({std::begin(altReturn), std::end(altReturn)}));
    EXPECT_TRUE(sized(800, 600)) << "back to the window it was; it is " << shot_.width << "x" << shot_.height;
    EXPECT_TRUE(WaitForElectron());
    ASSERT_TRUE(x_->XdoTool({"keydown", "F12", "sleep", kKeyHold, "keyup", "F12"}));
    const std::optional<int> code = program_.Wait(60s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0) << ReadFile(directory_.path() / "output.txt");
}

}  // namespace
}  // namespace kestrove::test
