// The Graphics Setup dialog: its choices start from the settings in force, and only Okay
// applies them.
#include "app/Emulator.h"
#include "tests/gui/GuiTestSupport.h"

namespace kestrove::test {
namespace {

// Each test gets a fresh TestEmulator with the display started and the PC keyboard open. g() and
// d() reach the dialog under test and the display whose renderer it switches.
class GraphicsSetupDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(t.StartDisplay());
        ASSERT_TRUE(t.emu.pcKeyboard.Open());
        UseTestFont(t.emu.guiScreen);
    }
    GraphicsSetup& g() { return t.emu.menu.graphicsSetup; }
    Display& d() { return t.emu.display; }
    // Sends a Click straight to the Okay widget's handler rather than through the menu's event
    // loop, and expects a Redraw result.
    void Okay() {
        Widget* okay = FindCaption(g().dialog.data(), "Okay");
        ASSERT_NE(okay, nullptr);
        EXPECT_EQ(okay->handler(t.emu.menu, GuiMessage::Click, 400, 490, *okay), GuiResult::Redraw);
    }
    // Clicks one pixel inside the widget's top-left corner, so the point falls within its bounds
    // whatever its size.
    void ClickRadio(const char* caption) {
        Widget* radio = FindCaption(g().dialog.data(), caption);
        ASSERT_NE(radio, nullptr) << caption;
        radio->handler(t.emu.menu, GuiMessage::Click, radio->left + 1, radio->top + 1, *radio);
    }

    TestEmulator t;
};

// Right after start-up the dialog becomes the top GUI layer, showing low resolution, scale-when 0
// and half-multiple scaling.
TEST_F(GraphicsSetupDialog, OpensWithTheSettingsInForceAfterStartUp) {
    OpenGraphicsSetup(t.emu.menu);
    EXPECT_EQ(t.emu.menu.guiLayers[0], g().dialog.data());
    EXPECT_EQ(g().resolutionChoice, GraphicsSetup::kLowResolution);
    EXPECT_EQ(g().scaleWhenChoice, 0);
    EXPECT_EQ(g().scalingTypeChoice, GraphicsSetup::kHalfMultiple);
}

// Each row pairs three captions with the screen state Okay must produce. For example, High
// Resolution with Worst case scaling gives 640x512 and scale-when 1, while High Resolution with
// Always scale gives 640x256 and 2.
TEST_F(GraphicsSetupDialog, OkayAppliesTheChosenResolutionAndScaling) {
    const struct {
        const char* resolution;
        const char* scaleWhen;
        const char* scalingTypeCaption;
        int width, height;
        int scaleWhenSetting;
        ScalingType scalingType;
    } cases[] = {
        {"High Resolution", "Always scale", "Half multiple", 640, 256, 2, kScaleHalfMultiple},
        {"High Resolution", "Worst case scaling", "Any", 640, 512, 1, kScaleAny},
        {"Low Resolution", "Always scale", "Any", 320, 256, 2, kScaleAny},
    };
    for (const auto& c : cases) {
        OpenGraphicsSetup(t.emu.menu);
        ClickRadio(c.resolution);
        ClickRadio(c.scaleWhen);
        ClickRadio(c.scalingTypeCaption);
        // Radio clicks only change the dialog's choices, so the source width stays at the start-up
        // 320 until Okay.
        EXPECT_EQ(t.emu.screen.sourceWidth(), 320) << "nothing changes before Okay";
        Okay();
        EXPECT_EQ(t.emu.menu.guiLayers[0], t.emu.menu.aboutPanel.data()) << "Okay puts the about panel back";
        EXPECT_EQ(t.emu.screen.sourceWidth(), c.width) << c.resolution << ", " << c.scaleWhen;
        EXPECT_EQ(t.emu.screen.sourceHeight(), c.height) << c.resolution << ", " << c.scaleWhen;
        EXPECT_EQ(t.emu.screen.scaleWhen(), c.scaleWhenSetting);
        EXPECT_EQ(t.emu.screen.scalingType(), c.scalingType);
        // The renderer follows the source size: width 320 gives narrow, 640x256 gives wide, and
        // 640x512 gives doubled, which is what the second row expects.
        const RendererKind expected = c.width == 320 ? RendererKind::kNarrow
                                      : c.height == 256 ? RendererKind::kWide
                                                        : RendererKind::kDoubled;
        EXPECT_EQ(d().Renderer(), expected) << c.resolution << ", " << c.scaleWhen;

        // The next opening shows what is now in force.
        OpenGraphicsSetup(t.emu.menu);
        // A resolution choice of 1 stands for high resolution and 0 for low.
        EXPECT_EQ(g().resolutionChoice, c.width == 640 ? 1 : 0);
        EXPECT_EQ(g().scaleWhenChoice, c.scaleWhenSetting);
        EXPECT_EQ(g().scalingTypeChoice, c.scalingType == kScaleHalfMultiple ? GraphicsSetup::kHalfMultiple : GraphicsSetup::kAny);
        // Back to the start-up settings for the next case.
        ClickRadio("Low Resolution");
        ClickRadio("No scaling");
        ClickRadio("Half multiple");
        Okay();
    }
}

// An Okay that changes nothing must keep the same FrameSurface object and the same row storage,
// rather than rebuilding the renderer.
TEST_F(GraphicsSetupDialog, OkayWithNothingChangedKeepsTheRendererAndItsFrame) {
    OpenGraphicsSetup(t.emu.menu);
    const FrameSurface* before = d().Frame();
    const std::uint8_t* pixels = before->RowPointer(0);
    Okay();
    EXPECT_EQ(d().Renderer(), RendererKind::kNarrow);
    EXPECT_EQ(d().Frame(), before);
    EXPECT_EQ(d().Frame()->RowPointer(0), pixels) << "the frame was kept";
}

// Leaves through the File menu without pressing Okay. The renderer and the 320 width must stay,
// and the next opening must show the settings in force, not the abandoned clicks.
TEST_F(GraphicsSetupDialog, LeavingWithoutOkayKeepsTheSettingsAndTheNextOpeningShowsThem) {
    GuiDriver driver(t);
    driver.Choose("Options", "Set screen mode...")
        .ClickCaption(0, "High Resolution")
        .ClickCaption(0, "Always scale")
        .Do([&] { EXPECT_EQ(g().resolutionChoice, GraphicsSetup::kHighResolution); })
        .Choose("File", "Back to Electron");
    t.emu.menu.EnterMenuMode();
    EXPECT_EQ(driver.problems(), "");
    EXPECT_EQ(d().Renderer(), RendererKind::kNarrow);
    EXPECT_EQ(t.emu.screen.sourceWidth(), 320);

    driver.Choose("Options", "Set screen mode...")
        .Do([&] {
            EXPECT_EQ(g().resolutionChoice, GraphicsSetup::kLowResolution) << "reset from the settings at every opening";
            EXPECT_EQ(g().scaleWhenChoice, 0);
        })
        .ClickCaption(0, "High Resolution")
        .ClickCaption(0, "Always scale")
        .ClickCaption(0, "Okay")
        .Do([&] { EXPECT_EQ(t.host.display.modeWidth, 800) << "the mode follows only when the menu closes"; })
        .Choose("File", "Back to Electron");
    t.emu.menu.EnterMenuMode();
    EXPECT_EQ(driver.problems(), "");
    // Once Okay has been pressed and the menu has closed, the high-resolution, always-scale choice
    // is in force as a 640x256 request and the wide renderer.
    EXPECT_EQ(d().Renderer(), RendererKind::kWide);
    EXPECT_EQ(t.emu.screen.requestedWidth(), 640);
    EXPECT_EQ(t.emu.screen.requestedHeight(), 256);
}

}  // namespace
}  // namespace kestrove::test
