// A fixed session on the real ROMs, hashed at every frame's keyboard scan (the first thing that
// happens once a frame has ended): RAM, the registers, the ULA state and the picture. The trace in tests/fixtures/session-trace.txt was recorded from an
// earlier build; changes to how the emulator is put together must reproduce it frame for frame.
//
// To record it again after a deliberate change of emulated behaviour:
//   KESTROVE_RECORD_TRACE=$PWD/tests/fixtures/session-trace.txt build/tests/kestrove_tests --gtest_filter='SessionTrace*'
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "media/CassetteFile.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/ElectronConstants.h"

namespace kestrove::test {
namespace {

constexpr char kTraceFixture[] = KESTROVE_SOURCE_DIR "/tests/fixtures/session-trace.txt";

// FNV-1a, folded to 32 bits for a compact fixture.
class Hash {
public:
    void Add(const std::uint8_t* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) value_ = (value_ ^ bytes[i]) * 0x100000001B3ull;
    }
    void Add(std::uint32_t v) {
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                       static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
        Add(bytes, 4);
    }
    std::uint32_t Value() const { return static_cast<std::uint32_t>(value_ ^ (value_ >> 32)); }

private:
    std::uint64_t value_ = 0xCBF29CE484222325ull;
};

std::uint32_t FrameHash(Emulator& emu) {
    Hash h;
    const Machine& m = emu.machine;
    h.Add(m.Ram().data(), kRamSize);
    const CpuRegisters r = m.Registers();
    for (const std::uint32_t v : {std::uint32_t{r.a}, std::uint32_t{r.x}, std::uint32_t{r.y}, std::uint32_t{r.s},
                                  std::uint32_t{r.p}, std::uint32_t{r.pc}})
        h.Add(v);
    const UlaState ula = m.ula().State();
    h.Add(ula.irqStatus);
    h.Add(ula.irqEnable);
    h.Add(ula.romNumber);
    h.Add(ula.registers.data(), ula.registers.size());
    h.Add(emu.display.ScreenStart());
    if (const FrameSurface* frame = emu.display.Frame())
        for (int row = 0; row < frame->height(); ++row) h.Add(frame->RowPointer(row), static_cast<std::size_t>(frame->width()));
    return h.Value();
}

class SessionTrace : public ::testing::Test {
protected:
    void SetUp() override {
        KESTROVE_REQUIRE_ROMS();
        program_ = TokenisedBasic("10 PRINT \"FROM TAPE \";6*7\n");
        ASSERT_TRUE(t.Boot());
        ASSERT_TRUE(UseBuiltResources(t.emu.guiScreen)) << "the build's data.uef";
        // The menu polls the keyboard too; only the polls of the frame's own scan are hashed.
        const std::function<void(std::uint32_t)> menuDriver = t.host.keyboard.onPoll;
        t.host.keyboard.onPoll = [this, menuDriver](std::uint32_t poll) {
            if (!t.emu.guiScreen.Active()) trace_.push_back(FrameHash(t.emu));
            menuDriver(poll);
        };
    }

    void Run(int frames) { RunFrames(t.emu, frames); }
    void Type(const std::string& text, int framesAfter) { Run(TypeText(t.emu, text) + framesAfter); }
    void Play(GuiDriver& driver) {
        for (int frame = 0; frame < 400 && !(driver.Finished() && !t.emu.guiScreen.Active()); ++frame) Run(1);
        ASSERT_EQ(driver.problems(), "");
        ASSERT_TRUE(driver.Finished());
    }

    TestEmulator t;
    GuiDriver driver{t};
    std::vector<std::uint8_t> program_;
    std::vector<std::uint32_t> trace_;
};

TEST_F(SessionTrace, EveryFrameMatchesTheRecordedTrace) {
    Run(120);
    // A program that draws in MODE 2 and prints.
    Type("10 MODE 2\n20 FOR I=1 TO 7:GCOL 0,I:MOVE 0,0:DRAW 1279,I*140:NEXT\n30 PRINT \"DRAWN\"\nRUN\n", 120);
    ASSERT_NE(ScreenText(t.emu).find("DRAWN"), std::string::npos) << ScreenText(t.emu);

    // A tape loaded with CHAIN.
    ASSERT_TRUE(WriteCassetteTape("PROG.uef", {{"PROG", kBasicLoad, kBasicExec, program_}}));
    ASSERT_TRUE(t.emu.tape.Insert("PROG.uef"));
    Type("MODE 6\nCHAIN \"\"\n", 900);
    ASSERT_NE(ScreenText(t.emu).find("FROM TAPE 42"), std::string::npos) << ScreenText(t.emu);

    // A quick save, a change, and a quick load, through the menu.
    Type("A%=1234\n", 20);
    driver.OpenMenu().Choose("File", "Quick Save state").Choose("File", "Back to Electron");
    Play(driver);
    Type("A%=99\nCLS\n", 20);
    driver.OpenMenu().Choose("File", "Quick Load state").Choose("File", "Back to Electron");
    Play(driver);
    Type("PRINT A%\n", 30);
    ASSERT_NE(ScreenText(t.emu).find("1234"), std::string::npos) << ScreenText(t.emu);

    if (const char* record = std::getenv("KESTROVE_RECORD_TRACE")) {
        std::ofstream out(record);
        for (const std::uint32_t h : trace_) {
            char line[16];
            std::snprintf(line, sizeof line, "%08x\n", h);
            out << line;
        }
        GTEST_SKIP() << "recorded " << trace_.size() << " frames to " << record;
    }

    std::ifstream in(kTraceFixture);
    ASSERT_TRUE(in) << "no trace at " << kTraceFixture;
    std::vector<std::uint32_t> recorded;
    for (std::string line; std::getline(in, line);) recorded.push_back(static_cast<std::uint32_t>(std::stoul(line, nullptr, 16)));
    ASSERT_EQ(trace_.size(), recorded.size()) << "the session ran a different number of frames";
    for (std::size_t frame = 0; frame < trace_.size(); ++frame)
        ASSERT_EQ(trace_[frame], recorded[frame]) << "the state first differs at the end of frame " << frame + 1;
}

}  // namespace
}  // namespace kestrove::test
