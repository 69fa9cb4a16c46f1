#include "tests/support/EmulatorTestSupport.h"

#include "input/Typing.h"
#include "media/UefFile.h"
#include "tests/support/ElectronConstants.h"

namespace kestrove::test {

namespace fs = std::filesystem;

void WriteMinimalGuiResources(const fs::path& file) {
    UefFile uef;
    ASSERT_TRUE(uef.OpenForWriting(file.string()));
    const std::vector<std::uint8_t> font(2 * (GuiFont::kEndCode - GuiFont::kFirstCode), 0);
    std::vector<std::uint8_t> backdrop(4 + 3 * kBackdropColours + 1, 0);
    backdrop[0] = 1;  // 1x1
    backdrop[2] = 1;
    ASSERT_TRUE(uef.WriteChunk(kChunkGuiIdentity, sizeof kGuiIdentity, kGuiIdentity));
    ASSERT_TRUE(uef.WriteChunk(kChunkGuiFont, static_cast<std::uint32_t>(font.size()), font.data()));
    ASSERT_TRUE(uef.WriteChunk(kChunkGuiBackdrop, static_cast<std::uint32_t>(backdrop.size()), backdrop.data()));
    ASSERT_TRUE(uef.Close());
}

void PrepareProgramDirectory(const fs::path& directory) {
    fs::create_directory_symlink(SharedDir() / "roms", directory / "roms");
    const fs::path built = BuildDir() / "data.uef";
    if (fs::exists(built)) fs::copy_file(built, directory / "data.uef");
    else WriteMinimalGuiResources(directory / "data.uef");
}

bool TestEmulator::Boot() {
    std::error_code error;
    fs::create_directory_symlink(SharedDir() / "roms", "roms", error);
    if (error) return false;
    WriteMinimalGuiResources("data.uef");
    return emu.StartUp() == 0;
}

bool TestEmulator::StartDisplay() {
    WriteMinimalGuiResources("data.uef");
    return emu.SetUpDisplay().ok();
}

std::vector<std::uint8_t> TokenisedBasic(const std::string& lines) {
    TestEmulator t;
    EXPECT_TRUE(t.Boot());
    RunFrames(t.emu, 100);
    RunFrames(t.emu, TypeText(t.host, lines) + 10);
    const auto ram = t.emu.machine.Ram();
    const int top = ram[kBasicTop] | ram[kBasicTop + 1] << 8;
    EXPECT_GT(top, kPage + 2) << "the typed program is not in memory";
    if (top <= kPage || top > kRamSize) return {};
    return std::vector<std::uint8_t>(ram.begin() + kPage, ram.begin() + top);
}

void RunFrames(Emulator& emu, int frames) { emu.RunFrames(frames); }

int TypeText(HeadlessHost& host, const std::string& text, std::optional<std::uint32_t> startPoll) {
    const std::uint32_t now = host.keys.Polls();
    const std::uint32_t start = startPoll.value_or(now);
    char bad = 0;
    const std::optional<std::uint32_t> polls = ScheduleTyping(host.keys, text, start, &bad);
    EXPECT_TRUE(polls.has_value()) << "no Electron key types '" << bad << "'";
    return static_cast<int>(start - now + polls.value_or(0));
}

}  // namespace kestrove::test
