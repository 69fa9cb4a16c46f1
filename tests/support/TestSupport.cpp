#include "tests/support/TestSupport.h"

#include <unistd.h>

#include <array>
#include <cstdlib>

#include "input/Typing.h"
#include "media/UefFile.h"

namespace kestrove::test {

namespace fs = std::filesystem;

fs::path SharedDir() { return KESTROVE_SHARED_DIR; }
fs::path BuildDir() { return KESTROVE_BUILD_DIR; }

bool HaveRoms() { return fs::exists(SharedDir() / "roms" / "os.rom") && fs::exists(SharedDir() / "roms" / "basic.rom"); }

ScratchDirectory::ScratchDirectory() : previous_(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "kestrove-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
    fs::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    fs::remove_all(path_, ignored);
}

void WriteMinimalGuiResources(const fs::path& file) {
    UefFile uef;
    ASSERT_EQ(uef.Open(file.string(), "w", kUefMinorVersion, kUefMajorVersion), 0);
    uef.WriteChunk(kChunkGuiIdentity, sizeof kGuiIdentity, kGuiIdentity);
    const std::vector<std::uint8_t> font(2 * (GuiFont::kEndCode - GuiFont::kFirstCode), 0);
    uef.WriteChunk(kChunkGuiFont, static_cast<std::uint32_t>(font.size()), font.data());
    std::vector<std::uint8_t> backdrop(4 + 3 * kBackdropColours + 1, 0);
    backdrop[0] = 1;  // 1x1
    backdrop[2] = 1;
    uef.WriteChunk(kChunkGuiBackdrop, static_cast<std::uint32_t>(backdrop.size()), backdrop.data());
    uef.Close();
}

bool TestEmulator::Boot() {
    std::error_code error;
    fs::create_directory_symlink(SharedDir() / "roms", "roms", error);
    if (error) return false;
    WriteMinimalGuiResources("data.uef");
    host.audio.frameCounter = &emu.input.frameCounter;
    return emu.StartUp() == 0;
}

void RunFrames(Emulator& emu, int frames) {
    const std::uint32_t target = emu.input.frameCounter + static_cast<std::uint32_t>(frames);
    while (emu.input.frameCounter != target && !emu.machine.stop) emu.machine.StepFast();
}

int TypeText(HeadlessHost& host, const std::string& text, std::optional<std::uint32_t> startPoll) {
    const std::uint32_t now = host.keys.Polls();
    const std::uint32_t start = startPoll.value_or(now);
    char bad = 0;
    const std::optional<std::uint32_t> polls = ScheduleTyping(host.keys, text, start, &bad);
    EXPECT_TRUE(polls.has_value()) << "no Electron key types '" << bad << "'";
    return static_cast<int>(start - now + polls.value_or(0));
}

}  // namespace kestrove::test
