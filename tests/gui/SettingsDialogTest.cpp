// The settings dialog and the menu's size: every pull-down and every page of options fits on the
// 640x512 picture above the message line, each option shows the value in force, a change is
// kept, and the keyboard reaches all of it.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Emulator.h"
#include "tests/gui/GuiTestSupport.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;

class Settings : public MenuFixture {
protected:
    SettingsDialog& dialog() { return t.emu.menu.settings; }
    // The focus is reported as text, either a widget's caption or a marker for no focus or the
    // page strip, so each expectation is a plain string comparison.
    std::string Focused() {
        const Widget* w = menu().FocusedWidget();
        if (!w) return "<none>";
        if (w->handler == PageStrip) return "<page strip>";
        return std::string(Caption(*w));
    }
    // The settings file's text.
    static std::string Kept(const char* path) {
        std::stringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    }
};

// Caption and rectangle, for failure messages that show which widget is out of place.
std::string Where(const Widget& w) {
    return std::string(Caption(w)) + " at (" + std::to_string(w.left) + ", " + std::to_string(w.top) + ", " +
           std::to_string(w.right) + ", " + std::to_string(w.bottom) + ")";
}

// Every pull-down, with the test font and with the real one, ends above the message line at the
// menu's foot and within the picture's width.
TEST_F(Settings, EveryPullDownFitsAboveTheMenusFoot) {
    // Sizes are checked with the test font first, then with the real font loaded from the build's
    // resources, whose glyph widths differ.
    for (const bool realFont : {false, true}) {
        if (realFont) {
            ASSERT_TRUE(UseBuiltResources(t.emu.guiScreen)) << "the build's data.uef";
        }
        WidgetTable bar = menu().BuildMenuBar();
        // The bar is installed as the menu-bar layer so OpenPullDown works from it as in a running
        // menu; the layer is released at the end of each pass.
        menu().guiLayers[MenuMode::kMenuBarLayer] = bar.data();
        // The table ends at the first widget with no handler; only menu titles open a pull-down.
        for (Widget* title = bar.data(); title->handler; ++title) {
            if (title->handler != MenuTitle) continue;
            menu().OpenPullDown(*title);
            // The pull-down layer starts with its frame, and every entry after it up to the end
            // marker is checked too.
            const Widget* frame = menu().guiLayers[MenuMode::kPullDownLayer];
            ASSERT_NE(frame, nullptr) << Caption(*title);
            SCOPED_TRACE(std::string(Caption(*title)) + (realFont ? ", real font" : ", test font"));
            EXPECT_LE(frame->bottom, MenuMode::kMessageTop) << "the pull-down's last entry is under the message line";
            EXPECT_GE(frame->left, 0);
            EXPECT_LE(frame->right, GuiScreen::kGuiWidth);
            for (const Widget* w = frame; w->handler; ++w) EXPECT_LE(w->bottom, MenuMode::kMessageTop) << Where(*w);
        }
        // Closed and released before the second pass builds the bar again with the other font.
        menu().ClosePullDown();
        ReleaseTable(menu(), bar);
    }
}

// Every page, laid out for the emulator's options, lies between the page strip and the message line, captions included, and shows each
// of its options; the screen mode's options are on none.
TEST_F(Settings, EveryPageFitsAndShowsItsOptions) {
    ASSERT_TRUE(UseBuiltResources(t.emu.guiScreen)) << "the build's data.uef";
    const std::vector<Option> options = t.emu.Options();
    // LayOut builds one widget table per page from the emulator's own options, so each option
    // added to the emulator is checked here as well.
    dialog().LayOut(options);
    const GuiScreen& screen = t.emu.guiScreen;
    for (int page = 0; page < kSettingsPageCount; ++page) {
        SCOPED_TRACE(PageCaption(static_cast<OptionPage>(page)));
        const WidgetTable& table = dialog().pages[static_cast<std::size_t>(page)];
        ASSERT_FALSE(table.empty());
        // The first and last entries of each table are left out of the bounds checks.
        for (std::size_t i = 1; i + 1 < table.size(); ++i) {
            const Widget& w = table[i];
            EXPECT_GE(w.left, 0) << Where(w);
            // No widget may start above row 28, which keeps the page strip clear.
            EXPECT_GE(w.top, 28) << Where(w);
            EXPECT_LE(w.bottom, MenuMode::kMessageTop) << Where(w);
            // A caption drawn beside its box must end on the picture too.
            const bool beside = w.handler == Radio || w.handler == TickBox || w.handler == OptionStepper;
            // A caption drawn beside its box starts 6 pixels past the box; a box ending at 600
            // with a 50-pixel caption reaches 656 and fails against the 640-pixel width.
            EXPECT_LE(beside ? w.right + 6 + screen.MeasureText(Caption(w)) : w.right, GuiScreen::kGuiWidth) << Where(w);
            for (std::size_t j = 1; j < i; ++j) {
                const Widget& o = table[j];
                // Rectangles that only share an edge do not overlap, since right and bottom are
                // outside.
                const bool overlap = w.left < o.right && o.left < w.right && w.top < o.bottom && o.top < w.bottom;
                // Only pairs that both start at or below kContentTop must not overlap; widgets
                // higher up may.
                const bool content = w.top >= SettingsDialog::kContentTop && o.top >= SettingsDialog::kContentTop;
                EXPECT_FALSE(overlap && content) << Where(w) << " lies on " << Where(o);
            }
        }
        for (const Option& option : options) {
            std::vector<std::string_view> captions;
            // A choice appears as one widget per choice, under that choice's caption; any other
            // option appears under its own caption.
            if (option.kind == OptionKind::kChoice)
                for (const OptionWord& choice : option.choices) captions.push_back(choice.caption);
            else captions.push_back(option.caption);
            for (const std::string_view caption : captions) {
                const bool shown = FindCaption(const_cast<Widget*>(table.data()), caption) != nullptr;
                // A caption must appear on its option's page and on no other.
                EXPECT_EQ(shown, static_cast<int>(option.page) == page) << caption;
            }
        }
    }
}

TEST_F(Settings, EachOptionShowsTheValueInForceAndAChangeIsKept) {
    t.emu.UseSettingsFile("kestrove.cfg");
    // For this run only, as --keymap pc and --mute give them.
    t.emu.UseOptionForRun(OptionIndex("keymap"), 1);
    t.emu.UseOptionForRun(OptionIndex(kSoundOption), 0);
    Widget* pcSymbols = nullptr;
    driver.OpenSettingsPage(OptionPage::kKeyboard)
        .Do([&] {
            EXPECT_EQ(menu().guiLayers[0], dialog().pages[static_cast<std::size_t>(OptionPage::kKeyboard)].data());
            pcSymbols = FindCaption(menu().guiLayers[0], "Key map: PC symbols");
            ASSERT_NE(pcSymbols, nullptr);
            // A lit radio button has kHostElectronFirst at 12 pixels in from its corner, and an
            // unlit one has 0.
            EXPECT_EQ(GuiPixel(t.emu.guiScreen, pcSymbols->left + 12, pcSymbols->top + 12), kHostElectronFirst)
                << "the radio button of the key map in force is lit";
            const Widget* electron = FindCaption(menu().guiLayers[0], "Key map: Electron layout");
            EXPECT_EQ(GuiPixel(t.emu.guiScreen, electron->left + 12, electron->top + 12), 0);
        })
        .ClickCaption(0, "Key map: Electron layout")
        .Do([&] {
            // The click takes effect at once: the keyboard's map changes before the menu is
            // closed.
            EXPECT_EQ(t.emu.electronKeyboard.keyMap(), KeyMap::kElectron);
            EXPECT_EQ(GuiPixel(t.emu.guiScreen, pcSymbols->left + 12, pcSymbols->top + 12), 0) << "redrawn";
        })
        .OpenSettingsPage(OptionPage::kSound)
        .Do([&] {
            const Widget* sound = FindCaption(menu().guiLayers[0], "Sound on");
            ASSERT_NE(sound, nullptr);
            EXPECT_EQ(GuiPixel(t.emu.guiScreen, sound->left + 12, sound->top + 12), 0) << "muted for this run";
        })
        .Choose("File", "Back to Electron");
    Visit();
    // The file keeps the map chosen in the dialog and sound still on, since the run's mute was
    // never chosen in the menu.
    const std::string kept = Kept("kestrove.cfg");
    EXPECT_NE(kept.find("keyboard.map = electron\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("sound.on = on\n"), std::string::npos) << "the run's mute is not kept:\n" << kept;

    // The page last shown comes back, with the choice made.
    driver.Choose("Options", "Settings...")
        .Do([&] {
            // Opening the dialog again returns to the page last shown, which was Sound.
            EXPECT_EQ(dialog().page, static_cast<int>(OptionPage::kSound));
            ASSERT_NE(FindCaption(menu().guiLayers[0], "Sound on"), nullptr);
        })
        .ClickCaption(0, "Sound on")
        .Do([&] { EXPECT_FALSE(t.emu.sound.HeldFor(SoundHold::kSwitchedOff)) << "chosen in the menu: on, and kept"; })
        .ClickCaption(0, "Close")
        .Do([&] { EXPECT_EQ(menu().guiLayers[0], menu().aboutPanel.data()); })
        .Choose("File", "Back to Electron");
    Visit();
    // Ticking Sound on in the dialog is a real choice, so it is kept as well as put in force.
    EXPECT_EQ(t.emu.InForce(kSoundOption), 1);
}

TEST_F(Settings, TheKeyboardReachesEveryPageAndOption) {
    // Instruction timing is chosen later by keys; starting on cycle timing makes that change
    // visible.
    t.emu.StartWithTiming(TimingModel::kCycle);
    driver.TypeKeys({kPcDown, kPcRight})  // File's pull-down, then Options'
        .TypeKeys({kPcReturn})            // Settings...
        .Do([&] {
            EXPECT_EQ(dialog().page, static_cast<int>(OptionPage::kMachine));
            // Opening the dialog with keys lands on the Machine page, with the focus on the page
            // strip.
            EXPECT_EQ(Focused(), "<page strip>") << "the keys start at the page strip";
        })
        .TypeKeys({kPcRight, kPcRight})
        .Do([&] {
            EXPECT_EQ(dialog().page, static_cast<int>(OptionPage::kSound));
            EXPECT_EQ(Focused(), "<page strip>") << "the focus stays on the strip from page to page";
        })
        .TypeKeys({kPcTab, kPcTab})
        .Do([&] { EXPECT_EQ(Focused(), "Volume"); })
        .TypeKeys({kPcLeft, kPcLeft})
        .Do([&] {
            // Each Left on the focused stepper moves the volume at once, and the new value is also
            // reported on the message line.
            EXPECT_EQ(t.emu.InForce("volume"), 80);
            EXPECT_EQ(menu().Message(), "Volume 80%");
        })
        .TypeWith(kPcLeftShift, kPcTab)
        .Do([&] { EXPECT_EQ(Focused(), "Sound on"); })
        .TypeKeys({kPcReturn})
        .Do([&] { EXPECT_EQ(t.emu.InForce(kSoundOption), 0) << "Return switches the tick box"; })
        .TypeWith(kPcLeftShift, kPcTab)
        .TypeKeys({kPcLeft, kPcLeft, kPcLeft})
        .Do([&] { EXPECT_EQ(dialog().page, static_cast<int>(OptionPage::kTape)) << "Left from the first page goes round"; })
        .TypeKeys({kPcReturn})
        .Do([&] { EXPECT_EQ(dialog().page, static_cast<int>(OptionPage::kTape)) << "Return on the strip changes nothing"; })
        .TypeKeys({kPcRight, kPcTab, kPcReturn})
        .Do([&] {
            // After Right and Tab the focus is in the page's radio buttons, and Return chooses the
            // focused one.
            EXPECT_EQ(Focused(), "Timing: instruction");
            EXPECT_EQ(t.emu.InForce(kTimingOption), kTimingInstruction);
            // The value is in force at once, though the message says it takes effect only at the
            // next super-hard reset.
            EXPECT_EQ(menu().Message(), "Timing: instruction from the next super-hard reset");
        })
        .TypeKeys({kPcLeft})
        .Do([&] { EXPECT_EQ(dialog().page, static_cast<int>(OptionPage::kMachine)) << "Left on a radio button is not the strip's"; })
        .TypeWith(kPcLeftShift, kPcTab)
        .TypeKeys({kPcRight, kPcTab, kPcTab, kPcReturn})  // Display: Show messages, Filtered scaling
        .Do([&] { EXPECT_TRUE(t.host.display.filteredScaling); })
        .TypeKeys({kPcTab, kPcReturn})
        .Do([&] { EXPECT_EQ(menu().guiLayers[0], menu().graphicsSetup.dialog.data()) << "Set screen mode... on the Display page"; })
        .TypeKeys({kPcEscape})
        .Choose("Options", "Settings...")
        .TypeKeys({kPcEscape})
        .Do([&] { EXPECT_EQ(menu().guiLayers[0], menu().aboutPanel.data()) << "Escape closes the dialog"; })
        .Choose("File", "Back to Electron");
    // Left on a focused radio button belongs to the button, so the page stays Machine; Display:
    // Set screen mode... opens the screen-mode dialog in place of the settings; Escape then leaves
    // each dialog.
    Visit();
}

}  // namespace
}  // namespace kestrove::test
