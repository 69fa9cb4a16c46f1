// Menu mode: the bar and its pull-downs, the loop's press detection and hit-testing, the host
// screen's GUI mode, and every menu command.
#include <filesystem>
#include <fstream>

#include "app/Emulator.h"
#include "media/Snapshot.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/media/MediaTestSupport.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;

// The test font's glyphs are 8 pixels wide: a caption of n characters is 8n pixels.
constexpr int kGlyph = 8;

// Fixture for the menu tests; PullDown reads the table of the open pull-down, which is null when
// none is open.
class Menu : public MenuFixture {
protected:
    Widget* PullDown() { return menu().guiLayers[MenuMode::kPullDownLayer]; }
};

// Collects each widget's box up to the terminating widget without a handler; the terminator is
// left out, and the table must not be null.
std::vector<Rect> Rects(const Widget* table) {
    std::vector<Rect> rects;
    for (const Widget* w = table; w->handler; ++w) rects.push_back({w->left, w->top, w->right, w->bottom});
    return rects;
}

TEST_F(Menu, TheBarHoldsTheTitlesSideBySideWithCheatsAtTheRightHandEnd) {
    WidgetTable bar = menu().BuildMenuBar();
    ASSERT_EQ(bar.size(), 8u) << "the frame, six titles and the terminator";
    EXPECT_EQ(bar[0].handler, Frame);
    EXPECT_EQ(bar[0].param, kHostGuiLightGrey);
    // The titles sit 24 pixels apart: Options starts at 57, Control at 57 + 56 + 24 = 137, Tape at
    // 137 + 56 + 24 = 217 and Disc at 217 + 32 + 24 = 273; only Cheats is placed from the right,
    // at 638 - 48 = 590.
    const std::vector<Rect> expected = {
        {0, 0, 639, 27},
        {1, 1, 1 + 4 * kGlyph, 26},      // File
        {57, 1, 57 + 7 * kGlyph, 26},    // Options: 1 + 32 + 24
        {137, 1, 137 + 7 * kGlyph, 26},  // Control
        {217, 1, 217 + 4 * kGlyph, 26},  // Tape
        {273, 1, 273 + 4 * kGlyph, 26},  // Disc
        {638 - 6 * kGlyph, 1, 638, 26},  // Cheats, pushed right to end at 638
    };
    EXPECT_EQ(Rects(bar.data()), expected);
    EXPECT_EQ(Caption(bar[6]), "Cheats");
    EXPECT_EQ(bar[1].param, kRampMenuTitle);
    // The table BuildMenuBar made is handed back through the menu once the checks are done.
    ReleaseTable(menu(), bar);
}

// Each pull-down as it is shown: "-" for a separator, a greyed entry in brackets, an entry that
// switches something with "[x]" after it.
std::string Shown(const MenuBarTitle& title) {
    // Entries end at the first one with a null caption; the text starts with the title and a
    // colon, so a title without entries shows as "<>: ".
    std::string text;
    for (const MenuEntry* e = title.entries; e->caption; ++e) {
        if (!text.empty()) text += "|";
        if (std::string_view(e->caption) == kMenuSeparator) text += "-";
        else if (!e->command) text += "(" + std::string(e->caption) + ")";
        else text += e->caption;
        if (e->ticked) text += "[x]";
    }
    return std::string(title.title) + ": " + text;
}

TEST_F(Menu, TheMenuOffersEveryEntryWithSeparatorsAndGreyedEntriesWithoutCommands) {
    std::vector<std::string> menu;
    // Walks MenuBar() up to a null title, so every title of the static menu is listed, including
    // one without entries.
    for (const MenuBarTitle* t = MenuBar(); t->title; ++t) menu.push_back(Shown(*t));
    const std::vector<std::string> expected = {
        "File: Open UEF (tape or disk)...|-|Save state...|Quick Save state|Quick Load state|-|Save screen grab...|"
        "Quick screen grab|-|Back to Electron|-|Exit to operating system",
        "Options: Settings...|Set screen mode...|Set Electron configuration...|-|Insert cartridge into slot 1...|"
        "Insert cartridge into slot 2...|Remove cartridge from slot 1|Remove cartridge from slot 2|Print to file...|"
        "Load ROM image into bank...|Remove ROM from bank...|-|"
        "Record sound...|Stop sound recording[x]|-|(Select multiplex options...)",
        "Control: Super-hard reset|Pause[x]",
        "Tape: Browse tape blocks...|Rewind tape|Eject tape|-|Record to new tape...",
        "Disc: Insert disc into drive 0...|Insert disc into drive 1...|Eject disc|Eject disc from drive 1|-|"
        "Write protect drive 0[x]|Write protect drive 1[x]|-|New blank disc...|Browse disc blocks...",
        "<>: ",
        "Cheats: (Enable/Disable...)|Find new...",
    };
    EXPECT_EQ(menu, expected);
}

TEST_F(Menu, PullDownsHangUnderTheirTitleAndMoveLeftAtTheScreensEdge) {
    WidgetTable bar = menu().BuildMenuBar();
    menu().guiLayers[MenuMode::kMenuBarLayer] = bar.data();

    // File: 12 entries, separators included; the widest caption is "Open UEF (tape or disk)...".
    menu().OpenPullDown(bar[1]);
    ASSERT_NE(PullDown(), nullptr);
    // The widest File caption has 26 characters: 26 * 8 + 10 = 218 pixels, so the frame runs from
    // x 1 to 219.
    const int fileWidth = 26 * kGlyph + 10;
    // Twelve rows of 25 pixels starting at row 27 end at 27 + 300 = 327.
    EXPECT_EQ(Rects(PullDown())[0], (Rect{1, 27, 1 + fileWidth, 327})) << "the frame covers the rows 27 to 327";
    EXPECT_EQ(PullDown()[0].param, kHostGuiPaleGrey);
    EXPECT_EQ(TableLength(PullDown()), 9) << "the frame and the eight entries that are not separators";
    const Widget* save = FindCaption(PullDown(), "Save state...");
    ASSERT_NE(save, nullptr);
    // "Save state..." is the third row, 27 + 2 * 25 = 77 to 102, and its box starts at x 6, five
    // pixels inside the frame's left edge.
    EXPECT_EQ((Rect{save->left, save->top, save->right, save->bottom}), (Rect{6, 77, 1 + fileWidth, 102}));
    const Widget* exit = FindCaption(PullDown(), "Exit to operating system");
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->handler, MenuItem);
    EXPECT_EQ(exit->param, kRampMenuItem);
    // The twelfth row starts at 27 + 11 * 25 = 302.
    EXPECT_EQ(exit->top, 302);

    // Cheats ends at 638: its pull-down would reach past 639 and is moved to end there.
    menu().OpenPullDown(bar[6]);
    // "Enable/Disable..." has 17 characters, giving 146 pixels, so the frame is moved to start at
    // 639 - 146 = 493.
    const int cheatsWidth = 17 * kGlyph + 10;
    EXPECT_EQ(Rects(PullDown())[0], (Rect{639 - cheatsWidth, 27, 639, 77}));
    // Two rows take the frame from 27 to 77, and the table holds the frame and the two entries.
    EXPECT_EQ(TableLength(PullDown()), 3);
    const Widget* greyed = FindCaption(PullDown(), "Enable/Disable...");
    ASSERT_NE(greyed, nullptr);
    EXPECT_EQ(greyed->handler, Label) << "an entry without a command is a plain label";
    EXPECT_EQ(greyed->param, kRampGreyedItem);

    // Control: "Pause" switches, so it has room for its tick, shown while the machine is paused.
    menu().OpenPullDown(bar[3]);
    const int controlWidth = 16 * kGlyph + 10;  // "Super-hard reset"; "Pause" and its tick are narrower
    EXPECT_EQ(Rects(PullDown())[0], (Rect{137, 27, 137 + controlWidth, 77}));
    EXPECT_EQ(TableLength(PullDown()), 3) << "no tick while running";
    t.emu.SetPaused(true);
    // The pull-down is rebuilt after pausing, because the tick reflects the state at the moment it
    // opens.
    menu().OpenPullDown(bar[3]);
    ASSERT_EQ(TableLength(PullDown()), 4);
    const Widget& tick = PullDown()[2];
    EXPECT_EQ(tick.handler, Frame);
    EXPECT_EQ(tick.param, kHostGuiNavy);
    // The tick sits 14 to 7 pixels in from the frame's right edge, inside the Pause row, which
    // spans 52 to 77.
    EXPECT_EQ((Rect{tick.left, tick.top, tick.right, tick.bottom}), (Rect{137 + controlWidth - 14, 61, 137 + controlWidth - 7, 67}));
    EXPECT_EQ(PullDown()[3].handler, MenuItem) << "after the tick, so a click on the tick chooses the entry";

    menu().ClosePullDown();
    EXPECT_EQ(PullDown(), nullptr);
    ReleaseTable(menu(), bar);
}

TEST_F(Menu, EnteringShowsTheAboutPanelUnderTheBarInAFullSizeModeWithThePointer) {
    // A 4x2 backdrop in colour 50: centred on the bottom rows, it covers x 318 to 321 and y 510 to
    // 511.
    t.emu.guiScreen.backdrop() = {4, 2, std::vector<std::uint8_t>(8, 50)};
    driver.Do([&] {
        EXPECT_EQ(t.emu.guiScreen.Active(), 1);
        EXPECT_TRUE(t.host.display.pointerVisible);
        EXPECT_EQ(t.host.display.modeWidth, 800) << "the nearest classic mode holding 640x512";
        EXPECT_EQ(menu().guiLayers[0], menu().aboutPanel.data());
        const GuiScreen& s = t.emu.guiScreen;
        EXPECT_EQ(GuiPixel(s, 40, 10), kHostGuiLightGrey) << "menu bar, between File and Options";
        EXPECT_EQ(GuiPixel(s, 1, 1), kRampMenuTitle) << "File, in the title ramp";
        EXPECT_EQ(GuiPixel(s, 0, 78), kRampRed) << "the first heading";
        EXPECT_EQ(GuiPixel(s, 0, 300), 0) << "black panel";
        EXPECT_EQ(GuiPixel(s, 318, 511), 50) << "the backdrop rests on the bottom row, centred";
        // What the display shows is the GuiImage at the origin.
        const IndexedImage shown = t.emu.screen.Screen();
        // The origin is (80, 44), with (800 - 640) / 2 = 80 across, so GUI pixel (40, 10) is
        // display pixel (120, 54).
        EXPECT_EQ(shown.Row(44 + 10)[80 + 40], kHostGuiLightGrey);
        EXPECT_EQ(shown.Row(44 + 511)[80 + 318], 50);
    });
    // The check step runs at the menu's first poll, before Choose's clicks are played.
    driver.Choose("File", "Back to Electron");
    Visit();
    EXPECT_EQ(t.emu.guiScreen.Active(), 0);
    EXPECT_FALSE(t.host.display.pointerVisible);
    EXPECT_EQ(t.host.display.modeWidth, 400) << "back to the mode of the Electron's picture";
    EXPECT_EQ(t.emu.screen.requestedWidth(), 320);

    // The captions of panel widgets 3 and 6 hold the headings, and widget 2 holds the version
    // line.
    const std::vector<std::string> headings = {std::string(Caption(menu().aboutPanel[3])), std::string(Caption(menu().aboutPanel[6]))};
    EXPECT_EQ(headings, (std::vector<std::string>{"Programming & that : ", "Electron image & emulator name supplied by : "}));
    EXPECT_EQ(Caption(menu().aboutPanel[2]), "Kestrove beta 1b");
    EXPECT_EQ(TableLength(menu().aboutPanel.data()), 9);
}

TEST_F(Menu, AButtonHeldWhenTheMenuStartsClicksOnlyOnceReleasedAndPressedAgain) {
    // The press is pumped before the menu exists, so the menu starts with the button already down.
    t.host.display.events.push_back(HostEvent::kButtonDown);
    ASSERT_EQ(t.emu.screen.PumpOneMessage(), HostEvent::kButtonDown);
    // Display point (90, 54) is GUI point (10, 10), inside the File title, which runs from x 1 to
    // 33.
    t.host.display.pointer = {80 + 10, 44 + 10};  // on "File"
    // After five idle polls, the release and the fresh press each get three polls for the menu to
    // react.
    driver.Wait(5)
        .Do([&] { EXPECT_EQ(PullDown(), nullptr) << "a held button is no press"; })
        .Do([&] { t.host.display.events.push_back(HostEvent::kButtonUp); }, 3)
        .Do([&] { t.host.display.events.push_back(HostEvent::kButtonDown); }, 3)
        .Do([&] { EXPECT_NE(PullDown(), nullptr) << "pressed again: the File pull-down opens"; })
        .Do([&] { t.host.display.events.push_back(HostEvent::kButtonUp); }, 3);
    // The File pull-down opened by the second press holds the entry clicked to leave.
    driver.ClickCaption(MenuMode::kPullDownLayer, "Back to Electron");
    Visit();
}

TEST_F(Menu, APressOutsideThePullDownClosesItAndReachesWhatLiesBelow) {
    // The File pull-down spans x 1 to 219, so (400, 27) lies beside it. The separator is the
    // fourth row of Options, 27 + 3 * 25 = 102 to 127, clicked at 114. x 59 lies in the Options
    // frame, which starts at 57, before the captions, which start five pixels in.
    driver.ClickCaption(MenuMode::kMenuBarLayer, "File")
        .Do([&] { ASSERT_NE(PullDown(), nullptr); })
        // Row 27 beside the pull-down: the bar's frame ends at row 26 for hit-testing.
        .ClickAt(400, 27)
        .Do([&] { EXPECT_EQ(PullDown(), nullptr) << "a press on nothing closes the pull-down"; })
        // Greyed entries, separator rows and the background do nothing and leave it open.
        .ClickCaption(MenuMode::kMenuBarLayer, "Options")
        .ClickCaption(MenuMode::kPullDownLayer, "Select multiplex options...")
        .ClickAt(100, 27 + 3 * 25 + 12)  // the separator's row
        .ClickAt(59, 27 + 12)            // the background left of the captions
        .Do([&] {
            ASSERT_NE(PullDown(), nullptr);
            EXPECT_NE(FindCaption(PullDown(), "Set screen mode..."), nullptr) << "still the Options pull-down";
        })
        // A click on another title closes this one and opens that one.
        .ClickCaption(MenuMode::kMenuBarLayer, "Tape")
        .Do([&] {
            ASSERT_NE(PullDown(), nullptr);
            EXPECT_NE(FindCaption(PullDown(), "Eject tape"), nullptr);
            // Tape's pull-down has replaced the Options one, so none of the Options entries
            // remain.
            EXPECT_EQ(FindCaption(PullDown(), "Set screen mode..."), nullptr);
        })
        .Choose("File", "Back to Electron");
    Visit();
}

TEST_F(Menu, RedrawingKeepsWhatTheDisplayShowedWhereNoWidgetDraws) {
    driver
        .Do([&] {
            // Column 639 of the bar's rows belongs to no widget.
            const IndexedImage shown = t.emu.screen.Screen();
            // At origin (80, 44), these are GUI pixels (639, 10) and (638, 10); both are set to 77
            // before the redraw that the Disc click causes.
            shown.Row(44 + 10)[80 + 639] = 77;
            shown.Row(44 + 10)[80 + 638] = 77;
        })
        .ClickCaption(MenuMode::kMenuBarLayer, "Disc")
        .Do([&] {
            EXPECT_EQ(GuiPixel(t.emu.guiScreen, 639, 10), 77) << "captured from the display";
            EXPECT_EQ(GuiPixel(t.emu.guiScreen, 638, 10), kHostGuiLightGrey) << "drawn by the bar";
        })
        .Choose("File", "Back to Electron");
    Visit();
}

TEST_F(Menu, APaintMessagePresentsTheGuiAgain) {
    std::uint64_t before = 0;
    driver
        .Do([&] {
            // GUI point (300, 300) lies in the black part of the about panel, so it reads 0 again
            // once the GUI is shown.
            t.emu.screen.Screen().Row(44 + 300)[80 + 300] = 99;  // something else wrote there
            // shown counts the display's presents, so it must grow after the paint.
            before = t.host.display.shown;
            t.host.display.events.push_back(HostEvent::kPaint);
        })
        .Do([&] {
            EXPECT_GT(t.host.display.shown, before);
            EXPECT_EQ(t.emu.screen.Screen().Row(44 + 300)[80 + 300], 0) << "the GUI image is shown again";
        })
        .Choose("File", "Back to Electron");
    Visit();
}

TEST_F(Menu, QuickSaveAndLoadSayWhatHappenedAndWhy) {
    // The quick commands use kwiksave.uef relative to the working directory, which the lines below
    // change to make the save fail.
    QuickSaveState(menu());
    EXPECT_EQ(menu().Message(), "Saved kwiksave.uef");
    QuickLoadState(menu());
    EXPECT_EQ(menu().Message(), "Loaded kwiksave.uef");

    // A directory nobody may write in; even root may not write in /sys.
    fs::create_directory("locked");
    // The owner may list and enter the directory but not create files in it.
    fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
    // If a probe file can still be created, the permission is not enforced for this user, so /sys
    // is used instead.
    const bool lockedHolds = !std::ofstream("locked/probe").fail();
    fs::current_path(lockedHolds ? fs::path("/sys") : fs::path("locked"));
    QuickSaveState(menu());
    // The working directory and the permissions are put back before the message is checked, so
    // later file work in the test directory goes on as before.
    fs::current_path(t.directory.path());
    fs::permissions("locked", fs::perms::owner_all);
    EXPECT_EQ(menu().Message(), "Quick save failed: kwiksave.uef: Permission denied");

    // With the file gone, the load reports the missing file.
    fs::remove("kwiksave.uef");
    QuickLoadState(menu());
    EXPECT_EQ(menu().Message(), "Quick load failed: kwiksave.uef: No such file or directory");
}

TEST_F(Menu, AQuitMessageStopsTheMachineAndLeaves) {
    // Visit still finds the driver finished, because the quit step was its only step.
    driver.Do([&] { t.host.display.events.push_back(HostEvent::kQuit); });
    Visit();
    EXPECT_FALSE(t.emu.Running()) << "the run ends";
    EXPECT_EQ(t.emu.guiScreen.Active(), 0);
}

TEST_F(Menu, AnIdleMenuSleepsBetweenPollsInsteadOfSpinning) {
    std::uint64_t slept = 0;
    // Between the two steps lie 200 polls, so the sleep counter must grow by 190 to 200, about one
    // per idle pass.
    driver.Do([&] { slept = t.host.clock.slept; }, 200).Do([&] {
        EXPECT_GE(t.host.clock.slept - slept, 190u) << "each idle pass should sleep a millisecond";
        EXPECT_LE(t.host.clock.slept - slept, 200u);
    });
    driver.Choose("File", "Back to Electron");
    Visit();
}

TEST_F(Menu, TheTimingChosenAppliesAtTheNextSuperHardResetSaysSoAndIsKept) {
    KESTROVE_REQUIRE_ROMS();
    // k.cfg is written in the working directory and read back by a second emulator at the end.
    const std::string settings = (fs::current_path() / "k.cfg").string();
    t.emu.UseSettingsFile(settings);
    // Starting in cycle timing makes instruction the choice that differs from the timing in force.
    t.emu.StartWithTiming(TimingModel::kCycle);
    // The first choice is only noted, and the reset applies it. Choosing cycle while instruction
    // runs announces a coming change; choosing instruction again matches the running timing, hence
    // "(in force)".
    driver.OpenSettingsPage(OptionPage::kMachine)
        .ClickCaption(0, "Timing: instruction")
        .Do([&] {
            EXPECT_EQ(menu().Message(), "Timing: instruction from the next super-hard reset");
            EXPECT_EQ(t.emu.machine.Timing(), TimingModel::kCycle);
        })
        .Choose("Control", "Super-hard reset")
        .Do([&] { EXPECT_EQ(t.emu.machine.Timing(), TimingModel::kInstruction); })
        .OpenSettingsPage(OptionPage::kMachine)
        .ClickCaption(0, "Timing: cycle")
        .Do([&] { EXPECT_EQ(menu().Message(), "Timing: cycle from the next super-hard reset"); })
        .ClickCaption(0, "Timing: instruction")
        .Do([&] { EXPECT_EQ(menu().Message(), "Timing: instruction (in force)"); })
        .Choose("File", "Back to Electron");
    Visit();

    // A second emulator reading the same file boots with the chosen timing.
    TestEmulator next;
    next.emu.UseSettingsFile(settings);
    ASSERT_TRUE(next.Boot());
    EXPECT_EQ(next.emu.machine.Timing(), TimingModel::kInstruction) << "the choice is kept in the settings file";
}

TEST_F(Menu, TheNextVisitStartsWithThePanelAndNoPullDown) {
    // The first visit leaves from the Cheats dialog, with only the File pull-down opened over it.
    driver.Choose("Cheats", "Find new...")
        .Do([&] { EXPECT_EQ(menu().guiLayers[0], menu().cheats.dialog.data()); })
        .ClickCaption(MenuMode::kMenuBarLayer, "File")
        .ClickCaption(MenuMode::kPullDownLayer, "Back to Electron");
    Visit();
    driver.Do([&] {
        EXPECT_EQ(menu().guiLayers[0], menu().aboutPanel.data());
        EXPECT_EQ(PullDown(), nullptr);
    });
    driver.Choose("File", "Back to Electron");
    Visit();
    // After the second visit, neither the pull-down nor the bar's table is still held.
    EXPECT_FALSE(menu().pullDown.has_value()) << "the tables of a visit are released when it ends";
    EXPECT_TRUE(menu().menuBar.empty());
}

// One menu command: prepare sets the machine up before the menu opens, check inspects it
// afterwards, and leaves marks a command that ends the menu by itself.
struct CommandCase {
    const char* title;
    const char* entry;
    void (*prepare)(TestEmulator&);
    void (*check)(TestEmulator&);
    bool leaves;
};

// A tape file holding one tape data chunk of three bytes.
void WriteTape(const char* name) {
    WritePlainFile(name, UefStream({{kChunkTapeData, {1, 2, 3}}}));
}

TEST_F(Menu, EveryCommandReachesItsTarget) {
    const CommandCase cases[] = {
        {"File", "Quick Save state", [](TestEmulator& t) { t.emu.machine.WriteByte(0x2000, 0x42); },
         [](TestEmulator& t) {
             EXPECT_TRUE(fs::exists(kQuickSnapshotName));
             // The saved state comes back.
             t.emu.machine.WriteByte(0x2000, 0x99);
             ASSERT_TRUE(LoadSnapshot(t.emu.machine, kQuickSnapshotName));
             EXPECT_EQ(t.emu.machine.ReadByte(0x2000), 0x42);
         },
         false},
        {"File", "Quick Load state",
         [](TestEmulator& t) {
             t.emu.machine.WriteByte(0x2001, 0x17);
             // Saved with 0x17 and then changed to 0x71, so only the menu's quick load can bring
             // 0x17 back.
             ASSERT_TRUE(SaveSnapshot(t.emu.machine, kQuickSnapshotName));
             t.emu.machine.WriteByte(0x2001, 0x71);
         },
         [](TestEmulator& t) { EXPECT_EQ(t.emu.machine.ReadByte(0x2001), 0x17); }, false},
        {"File", "Quick screen grab", [](TestEmulator&) {}, [](TestEmulator&) { EXPECT_TRUE(fs::exists("snap0000.pcx")); }, false},
        {"Tape", "Eject tape",
         [](TestEmulator& t) {
             WriteTape("tape.uef");
             ASSERT_TRUE(t.emu.tape.Insert("tape.uef"));
         },
         [](TestEmulator& t) { EXPECT_FALSE(t.emu.tape.HasTape()); }, false},
        {"Control", "Super-hard reset",
         [](TestEmulator& t) {
             // These accesses leave ULA state that the check expects the reset to have set back:
             // irqEnable 0 and irqStatus kIrqPowerOn.
             t.emu.machine.WriteByte(0xFE00, 0xFF);
             t.emu.machine.ReadByte(0xFE00);
         },
         [](TestEmulator& t) {
             EXPECT_EQ(t.emu.machine.ula().State().irqEnable, 0);
             EXPECT_EQ(t.emu.machine.ula().State().irqStatus, kIrqPowerOn);
         },
         false},
        {"Control", "Pause", [](TestEmulator&) {}, [](TestEmulator& t) { EXPECT_TRUE(t.emu.Paused()); }, false},
        {"File", "Exit to operating system", [](TestEmulator&) {}, [](TestEmulator& t) { EXPECT_FALSE(t.emu.Running()); }, true},
        {"File", "Back to Electron", [](TestEmulator&) {}, [](TestEmulator& t) { EXPECT_TRUE(t.emu.Running()); }, true},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " > " + c.entry);
        // Each case gets a fresh emulator and driver, set up as MenuFixture::SetUp does, so one
        // case's machine state does not reach the next.
        TestEmulator t;
        ASSERT_TRUE(t.StartDisplay());
        ASSERT_TRUE(t.emu.pcKeyboard.Open());
        UseTestFont(t.emu.guiScreen);
        c.prepare(t);
        GuiDriver d(t);
        // The check step after Choose runs only while the menu is still polling; for a command
        // that leaves, it stays queued.
        d.Choose(c.title, c.entry).Do([&] {
            if (!c.leaves) {
                EXPECT_EQ(t.emu.menu.guiLayers[MenuMode::kPullDownLayer], nullptr) << "the command closes its pull-down";
            }
        });
        if (!c.leaves) d.Choose("File", "Back to Electron");
        t.emu.menu.EnterMenuMode();
        EXPECT_EQ(d.problems(), "");
        // Finished is therefore false exactly for the commands that leave, because their trailing
        // step was never played.
        EXPECT_EQ(d.Finished(), !c.leaves) << "the command should " << (c.leaves ? "" : "not ") << "end the menu";
        c.check(t);
    }
}

TEST_F(Menu, SavesThatFailSayWhyInTheMenuAndThenOverThePicture) {
    // A working directory that has been removed: nothing can be written in it, whoever runs.
    const fs::path gone = t.directory.path() / "gone";
    fs::create_directory(gone);
    // The directory is made the working directory and then removed, so every file created there
    // fails with "No such file or directory".
    fs::current_path(gone);
    fs::remove(gone);
    driver.Choose("File", "Quick Save state")
        .Do([&] { EXPECT_EQ(menu().Message(), "Quick save failed: kwiksave.uef: No such file or directory"); })
        .Choose("File", "Quick screen grab")
        .Do([&] { EXPECT_EQ(menu().Message(), "Screen grab failed: snap0000.pcx: No such file or directory"); })
        .Choose("File", "Back to Electron");
    Visit();
    fs::current_path(t.directory.path());
    EXPECT_EQ(t.emu.messageLine.Current(), "Screen grab failed: snap0000.pcx: No such file or directory")
        << "the last word, on the message line over the Electron's picture";
}

// The caption of the pull-down entry the keyboard is on.
std::string FocusedEntry(MenuMode& menu) {
    if (!menu.pullDown || menu.focusedEntry() < 0) return "<none>";
    return std::string(Caption((*menu.pullDown)[static_cast<std::size_t>(menu.focusedEntry())]));
}

TEST_F(Menu, EscapeOrF1PressedAgainLeavesAndTheElectronNeverSeesTheKey) {
    // Escape is pressed at the menu's first pass, on the bar with nothing open.
    driver.Do([&] { t.host.keys.Press(kPcEscape); });
    Visit();
    EXPECT_EQ(t.emu.guiScreen.Active(), 0) << "Escape on the bar leaves";
    // Still held as the Electron runs again: its keyboard does not show it until it is released
    // and pressed anew.
    t.emu.pcKeyboard.ScanFrame(t.emu.machine.TakeKeyboardReads());
    // These checks read bit 0 of matrix row 13 as ESCAPE: 0 while the key is still held from the
    // menu, 1 after a fresh press.
    EXPECT_EQ(t.emu.electronKeyboard.matrix()[13] & 1, 0) << "ESCAPE reached the Electron";
    t.host.keys.Release(kPcEscape);
    t.emu.pcKeyboard.ScanFrame(t.emu.machine.TakeKeyboardReads());
    t.host.keys.Press(kPcEscape);
    t.emu.pcKeyboard.ScanFrame(t.emu.machine.TakeKeyboardReads());
    EXPECT_EQ(t.emu.electronKeyboard.matrix()[13] & 1, 1) << "a new press is the Electron's again";
    t.host.keys.Release(kPcEscape);
    t.emu.pcKeyboard.ScanFrame(t.emu.machine.TakeKeyboardReads());

    // The F1 that opened the menu, still held, leaves it open; pressed again it closes it.
    t.host.keys.Press(kPcF1);
    t.emu.pcKeyboard.ScanFrame(t.emu.machine.TakeKeyboardReads());
    // Twenty polls in, the menu is still open; F1 is released, and three polls later pressed anew.
    driver.Wait(20)
        .Do([&] {
            EXPECT_EQ(t.emu.guiScreen.Active(), 1) << "the F1 that opened the menu closed it";
            t.host.keys.Release(kPcF1);
        }, 3)
        .Do([&] { t.host.keys.Press(kPcF1); });
    Visit();
    EXPECT_EQ(t.emu.guiScreen.Active(), 0);
    t.host.keys.Release(kPcF1);

    // With a pull-down open Escape closes it; in a dialog it cancels the dialog.
    driver.ClickCaption(MenuMode::kMenuBarLayer, "File")
        .TypeKeys({kPcEscape})
        .Do([&] {
            EXPECT_EQ(PullDown(), nullptr);
            EXPECT_EQ(t.emu.guiScreen.Active(), 1);
        })
        .Choose("Cheats", "Find new...")
        .TypeKeys({kPcEscape})
        .Do([&] { EXPECT_EQ(menu().guiLayers[0], menu().aboutPanel.data()) << "Escape cancels the dialog"; })
        .Do([&] { t.host.keys.Press(kPcEscape); });
    Visit();
    EXPECT_EQ(t.emu.guiScreen.Active(), 0);
}

TEST_F(Menu, TheArrowsMoveThroughTheBarAndItsPullDownsAndReturnChooses) {
    // Counted before the menu is entered, as the baseline for the navy pixels the focus ring adds.
    const int ringPixelsBefore = CountColour(t.emu.guiScreen, 0, 0, 640, 512, kHostGuiNavy);
    // Down on the bar opens File on its first entry. Two Downs skip the separator: Save state...,
    // then Quick Save state. Three Ups pass Save state... and Open UEF and wrap round to Exit. Two
    // Lefts from Options pass File and wrap to Cheats, where the greyed entry is skipped. Right
    // then wraps to File, and two Downs reach Quick Save state for Return.
    driver.TypeKeys({kPcDown})
        .Do([&] {
            ASSERT_NE(PullDown(), nullptr) << "Down opens the first title's pull-down";
            EXPECT_EQ(FocusedEntry(menu()), "Open UEF (tape or disk)...");
            EXPECT_GT(CountColour(t.emu.guiScreen, 0, 27, 640, 330, kHostGuiNavy), ringPixelsBefore) << "the focus ring";
        })
        .TypeKeys({kPcDown, kPcDown})
        .Do([&] { EXPECT_EQ(FocusedEntry(menu()), "Quick Save state") << "separators are passed over"; })
        .TypeKeys({kPcUp, kPcUp, kPcUp})
        .Do([&] { EXPECT_EQ(FocusedEntry(menu()), "Exit to operating system") << "Up goes round to the last entry"; })
        .TypeKeys({kPcRight})
        .Do([&] {
            EXPECT_NE(FindCaption(PullDown(), "Set screen mode..."), nullptr) << "Right opens the next title";
            EXPECT_EQ(FocusedEntry(menu()), "Settings...");
        })
        .TypeKeys({kPcLeft, kPcLeft})
        .Do([&] { EXPECT_EQ(FocusedEntry(menu()), "Find new...") << "round to Cheats, past its greyed entry"; })
        .TypeKeys({kPcRight, kPcDown, kPcDown, kPcReturn})
        .Do([&] {
            EXPECT_TRUE(fs::exists(kQuickSnapshotName)) << "Return chose Quick Save state";
            EXPECT_EQ(PullDown(), nullptr);
        })
        .TypeKeys({kPcReturn})
        .Do([&] { EXPECT_NE(FindCaption(PullDown(), "Quick Load state"), nullptr) << "Return opens the title the keys were on"; })
        .TypeKeys({kPcEscape})
        .Do([&] { t.host.keys.Press(kPcEscape); });
    Visit();
    // The Escape held by the last step is released, so it is not left pressed.
    t.host.keys.Release(kPcEscape);
}

TEST_F(Menu, AHeldArrowRepeatsAfterAPause) {
    // TypeKeys opens File on its first entry; the held Down moves the focus once to "Save
    // state...". After 300 more polls it has not repeated, and after 600 it has.
    driver.TypeKeys({kPcDown})
        .Do([&] { t.host.keys.Press(kPcDown); }, 2)
        .Do([&] { EXPECT_EQ(FocusedEntry(menu()), "Save state..."); }, 300)
        .Do([&] { EXPECT_EQ(FocusedEntry(menu()), "Save state...") << "no repeat before the delay"; }, 300)
        .Do([&] {
            EXPECT_NE(FocusedEntry(menu()), "Save state...") << "held on, it repeats";
            t.host.keys.Release(kPcDown);
        })
        .Choose("File", "Back to Electron");
    Visit();
}

TEST_F(Menu, InADialogTabMovesTheFocusReturnPressesAndEscapeCancels) {
    const DisplaySettings before = t.emu.CurrentDisplaySettings();
    Widget* dialog = menu().graphicsSetup.dialog.data();
    auto focused = [&] { return menu().FocusedWidget() ? std::string(Caption(*menu().FocusedWidget())) : "<none>"; };
    // Tab follows table order, so three Tabs reach High Resolution. Shift+Tab from no focus wraps
    // to the last widget, Any, and after Return on Any, Tab wraps to Okay, the first.
    driver.Choose("Options", "Set screen mode...")
        .Do([&] { EXPECT_EQ(focused(), "<none>") << "no list or text entry to start on"; })
        .TypeKeys({kPcTab, kPcTab, kPcTab})
        .Do([&] {
            EXPECT_EQ(focused(), "High Resolution") << "in table order: Okay, Low Resolution, High Resolution";
            const Widget* w = FindCaption(dialog, "High Resolution");
            // The focus ring is drawn two pixels outside the widget's top-left corner.
            EXPECT_EQ(GuiPixel(t.emu.guiScreen, w->left - 2, w->top - 2), kHostGuiWhite) << "the focus ring";
        })
        .TypeKeys({kPcReturn})
        .Do([&] { EXPECT_EQ(menu().graphicsSetup.resolutionChoice, GraphicsSetup::kHighResolution); })
        .TypeKeys({kPcEscape})
        .Do([&] {
            EXPECT_EQ(menu().guiLayers[0], menu().aboutPanel.data());
            EXPECT_EQ(t.emu.CurrentDisplaySettings(), before) << "a cancelled dialog applies nothing";
        })
        .Choose("Options", "Set screen mode...")
        .TypeWith(kPcLeftShift, kPcTab)
        .Do([&] { EXPECT_EQ(focused(), "Any") << "Shift+Tab goes round to the last"; })
        .TypeKeys({kPcReturn, kPcTab})
        .Do([&] { EXPECT_EQ(focused(), "Okay"); })
        .TypeKeys({kPcReturn})
        .Do([&] {
            EXPECT_EQ(t.emu.CurrentDisplaySettings().scalingType, kScaleAny) << "Okay, pressed with Return, applies";
            EXPECT_EQ(menu().guiLayers[0], menu().aboutPanel.data());
        })
        .Choose("File", "Back to Electron");
    Visit();
}

}  // namespace
}  // namespace kestrove::test
