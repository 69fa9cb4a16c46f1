#include "tests/support/TestSupport.h"

#include <unistd.h>

#include <array>
#include <cstdlib>

#include "input/KeyTables.h"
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
    KeyScript& keys = host.keys;
    std::uint32_t at = startPoll.value_or(keys.Polls());
    std::optional<std::uint8_t> previous;
    for (char c : text) {
        const std::optional<TypedKey> key = KeyForCharacter(c);
        EXPECT_TRUE(key.has_value()) << "no Electron key types '" << c << "'";
        if (!key) continue;
        if (previous == key->pcKey) at += 2;  // a repeated key needs a longer release to count twice
        if (key->shift) keys.At(at, kPcLeftShift, true);
        keys.At(at, key->pcKey, true);
        keys.At(at + 2, key->pcKey, false);
        if (key->shift) keys.At(at + 2, kPcLeftShift, false);
        at += 4;
        previous = key->pcKey;
    }
    return static_cast<int>(at - keys.Polls());
}

}  // namespace kestrove::test
