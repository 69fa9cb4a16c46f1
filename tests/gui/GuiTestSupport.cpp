/*
 * Runs headless menu tests. The helpers give a GuiScreen a predictable font or the built
 * resources, read GuiImage pixels and find widgets by caption, and GuiDriver plays a queued script
 * of user actions. The driver installs itself as the keyboard's onPoll hook, so each step runs
 * inside a poll taken by a machine frame or by a pass of the menu loop, and its destructor removes
 * the hook. Steps are queued first; MenuFixture::Visit then enters menu mode, and afterwards
 * checks the collected problems and that every step was played. RunScript is the frame-driven way
 * to play the same script.
 */
#include "tests/gui/GuiTestSupport.h"

#include "gui/GuiScreen.h"
#include "input/PcKeyboard.h"
#include "input/KeyTables.h"

namespace kestrove::test {

namespace {

// After its steps are played, a menu left open this many passes is closed with a quit message,
// so a script that went wrong ends the test instead of hanging it.
constexpr std::uint32_t kIdleMenuPollLimit = 20000;

}  // namespace

// Every glyph is resized to the same box, so a caption of n characters is n * width pixels wide;
// with the 8x20 default, the shade at row 2, column 7 is (2 + 7) % 8 = 1.
void UseTestFont(GuiScreen& screen, int width, int height) {
    for (Glyph& glyph : screen.font().glyphs) {
        glyph.width = static_cast<std::uint8_t>(width);
        glyph.height = static_cast<std::uint8_t>(height);
        glyph.shades.resize(static_cast<std::size_t>(width) * height);
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) glyph.shades[static_cast<std::size_t>(r) * width + c] = static_cast<std::uint8_t>((r + c) % 8);
    }
}

// When loading fails, the screen keeps the font and backdrop it had and the caller gets false.
bool UseBuiltResources(GuiScreen& screen) {
    Result<GuiResources> resources = LoadGuiResources((BuildDir() / "data.uef").string());
    if (!resources) return false;
    screen.UseResources(std::move(resources.value()));
    return true;
}

std::uint8_t GuiPixel(const GuiScreen& screen, int x, int y) { return screen.Pixel(x, y); }

// The rectangle is half-open; with x1 <= x0 or y1 <= y0 the loops never run and the count is 0.
int CountColour(const GuiScreen& screen, int x0, int y0, int x1, int y1, std::uint8_t colour) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += GuiPixel(screen, x, y) == colour;
    return n;
}

// Walks the table up to the first widget without a handler, which ends a table; a null table gives
// null, and among duplicate captions the first one wins.
Widget* FindCaption(Widget* table, std::string_view caption) {
    for (Widget* w = table; w && w->handler; ++w)
        if (Caption(*w) == caption) return w;
    return nullptr;
}

GuiDriver::GuiDriver(TestEmulator& t) : t_(t) {
    // The hook captures this, so the driver must outlive every poll the emulator makes while the
    // hook is installed.
    t_.host.keyboard.onPoll = [this](std::uint32_t) { OnPoll(); };
}

GuiDriver::~GuiDriver() { t_.host.keyboard.onPoll = nullptr; }

GuiDriver& GuiDriver::Do(std::function<void()> action, int pollsAfter) {
    steps_.push_back({std::move(action), pollsAfter});
    return *this;
}

GuiDriver& GuiDriver::OpenMenu() {
    // Pressed at a frame's poll, the scan opens the menu; released at the menu's first pass.
    Do([this] { t_.host.keys.Press(kPcF1); });
    return Do([this] {
        if (!t_.emu.guiScreen.Active()) problems_ += "F1 did not open the menu\n";
        t_.host.keys.Release(kPcF1);
    });
}

// GUI coordinates are shifted by the screen's origin: with origin (80, 44), GUI point (10, 10)
// becomes display point (90, 54).
void GuiDriver::PointerTo(Point gui) {
    t_.host.display.pointer = {gui.x + t_.emu.screen.originX(), gui.y + t_.emu.screen.originY()};
}

GuiDriver& GuiDriver::ClickAt(std::function<Point()> where) {
    // The button message is taken by this pass's pump and seen by the next pass's mouse poll.
    Do([this, where] {
        PointerTo(where());
        t_.host.display.events.push_back(HostEvent::kButtonDown);
    });
    // The release comes one poll after the press; its pollsAfter of 2 holds the next step back one
    // extra poll.
    return Do([this] { t_.host.display.events.push_back(HostEvent::kButtonUp); }, 2);
}

GuiDriver& GuiDriver::ClickCaption(int layer, std::string caption) {
    return ClickAt([this, layer, caption] {
        // The widget is looked up when the step runs, not when it is queued, so it can be one that
        // earlier steps opened.
        Widget* w = FindCaption(t_.emu.menu.guiLayers[layer], caption);
        if (!w) {
            problems_ += "nothing captioned \"" + caption + "\" in layer " + std::to_string(layer) + "\n";
            // A point off the GuiImage: the click still plays out but lands on nothing.
            return Point{-100, -100};
        }
        // The middle of the widget's box: a widget running from x 6 to 218 is clicked at x 112.
        return Point{(w->left + w->right) / 2, (w->top + w->bottom) / 2};
    });
}

GuiDriver& GuiDriver::Choose(std::string title, std::string entry) {
    // Each of the two is a full click; the entry is looked up only after the title's click has
    // opened its pull-down.
    ClickCaption(MenuMode::kMenuBarLayer, std::move(title));
    return ClickCaption(MenuMode::kPullDownLayer, std::move(entry));
}

GuiDriver& GuiDriver::OpenSettingsPage(OptionPage page) {
    Choose("Options", "Settings...");
    return ClickAt([page] {
        const Rect tab = SettingsDialog::TabRect(static_cast<int>(page));
        return Point{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2};
    });
}

GuiDriver& GuiDriver::ClickListed(std::string name) {
    return ClickAt([this, name] {
        const FileBrowser& b = t_.emu.menu.browser;
        for (std::size_t i = 0; i < b.entries.size(); ++i) {
            // The row counts from the first visible entry; rows 0 to 14 are shown from y 87, and a
            // click goes to x 40 in the middle of its row.
            const int row = static_cast<int>(i) - b.firstVisible;
            if (b.entries[i].name != name) continue;
            // A matching name that is scrolled out of view ends the search and is reported rather
            // than clicked.
            if (row < 0 || row >= 15) break;
            return Point{40, 87 + row * FileBrowser::kRowHeight + FileBrowser::kRowHeight / 2};
        }
        problems_ += "\"" + name + "\" is not in view in " + b.currentDirectory + "\n";
        return Point{-100, -100};
    });
}

GuiDriver& GuiDriver::TypeKeys(std::initializer_list<std::uint8_t> codes) {
    for (const std::uint8_t code : codes) {
        Do([this, code] { t_.host.keys.Press(code); });
        Do([this, code] { t_.host.keys.Release(code); });
    }
    return *this;
}

GuiDriver& GuiDriver::TypeWith(std::uint8_t modifier, std::uint8_t code) {
    // Takes four polls: modifier down, key down, key up, modifier up.
    Do([this, modifier] { t_.host.keys.Press(modifier); });
    TypeKeys({code});
    return Do([this, modifier] { t_.host.keys.Release(modifier); });
}

GuiDriver& GuiDriver::TypeText(const std::string& text) {
    for (const char c : text) {
        const auto wanted = static_cast<std::uint8_t>(c);
        std::uint8_t code = 0;
        bool shift = false;
        // The first key whose plain or shifted character matches wins, with plain tried before
        // shifted at each key; key 0 is never tried, so a code of 0 means no key was found.
        for (int k = 1; k < kCharacterKeyCount && !code; ++k) {
            if (kKeyCharsPlain[k] == wanted) code = static_cast<std::uint8_t>(k);
            else if (kKeyCharsShifted[k] == wanted) code = static_cast<std::uint8_t>(k), shift = true;
        }
        // A character that no key produces is recorded and skipped, and the rest of the text is
        // still typed.
        if (!code) {
            problems_ += std::string("no key types '") + c + "'\n";
            continue;
        }
        if (shift) TypeWith(kPcLeftShift, code);
        else TypeKeys({code});
    }
    return *this;
}

void GuiDriver::OnPoll() {
    if (steps_.empty()) {
        // Idle passes are counted only while the menu is open and nothing is left to play; ==
        // fires the quit message once, exactly at the limit.
        if (t_.emu.guiScreen.Active() && ++idleMenuPolls_ == kIdleMenuPollLimit) {
            problems_ += "the menu was still open after the script\n";
            t_.host.display.events.push_back(HostEvent::kQuit);
        }
        return;
    }
    if (waiting_ > 0) {
        --waiting_;
        return;
    }
    // The step leaves the queue before its action runs, so any steps the action queues go after
    // all the remaining ones.
    Step step = std::move(steps_.front());
    steps_.pop_front();
    step.action();
    // pollsAfter 1 gives waiting_ 0, so the next step runs at the next poll; pollsAfter 3 gives 2,
    // so two polls are skipped first.
    waiting_ = step.pollsAfter - 1;
}

void RunScript(TestEmulator& t, GuiDriver& driver, int budget) {
    // Stops once every step is played and the menu is closed, once the emulator stops running, or
    // after budget frames.
    for (int frame = 0; frame < budget && !(driver.Finished() && !t.emu.guiScreen.Active()) && t.emu.Running(); ++frame)
        RunFrames(t.emu, 1);
}

void MenuFixture::SetUp() {
    // An ASSERT failing here ends the test before its body runs.
    ASSERT_TRUE(t.StartDisplay());
    ASSERT_TRUE(t.emu.pcKeyboard.Open());
    UseTestFont(t.emu.guiScreen);
}

void MenuFixture::Visit() {
    // EnterMenuMode returns only when the menu leaves, with the driver's steps played inside its
    // polls; steps still queued afterwards mean the menu closed too early.
    menu().EnterMenuMode();
    EXPECT_EQ(driver.problems(), "");
    EXPECT_TRUE(driver.Finished()) << "the menu closed before the script ended";
}

}  // namespace kestrove::test
