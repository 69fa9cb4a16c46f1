/*
 * Prepares a working directory for an emulator under test and passes calls through to it. The
 * directory gets a roms link to the shared ROMs and a resource file, either the build's data.uef
 * or a minimal one written here. Frames, typing and screen text go to the emulator and its
 * display. Boot must run in the test's own working directory, since it writes roms and data.uef by
 * relative path.
 */
#include "tests/support/EmulatorTestSupport.h"

#include "input/Typing.h"
#include "media/UefFile.h"

namespace kestrove::test {

namespace fs = std::filesystem;

void WriteMinimalGuiResources(const fs::path& file) {
    UefFile uef;
    ASSERT_TRUE(uef.OpenForWriting(file.string()));
    // Two zero bytes for each code from kFirstCode up to kEndCode, giving empty glyphs.
    const std::vector<std::uint8_t> font(2 * (GuiFont::kEndCode - GuiFont::kFirstCode), 0);
    // A 4-byte header, 3 bytes for each backdrop colour, then one pixel; bytes 0 and 2 set to 1
    // make it 1 by 1.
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
    // The error_code form returns false, without throwing, when the link cannot be made, for
    // example when roms already exists.
    fs::create_directory_symlink(SharedDir() / "roms", "roms", error);
    if (error) return false;
    WriteMinimalGuiResources("data.uef");
    return emu.StartUp() == 0;
}

bool TestEmulator::StartDisplay() {
    WriteMinimalGuiResources("data.uef");
    return emu.SetUpDisplay().ok();
}

void RunFrames(Emulator& emu, int frames) { emu.RunFrames(frames); }

std::vector<std::string> ScreenLines(Emulator& emu) { return ScreenLines(emu.machine, emu.display); }

std::string ScreenText(Emulator& emu) { return ScreenText(emu.machine, emu.display); }

int TypeText(Emulator& emu, const std::string& text) {
    const std::vector<TypedKey> keys = KeysForTestText(text);
    emu.Type(keys);
    // The least number of frames the typing takes, for callers to run at least that long.
    return static_cast<int>(LeastTypingScans(keys));
}

}  // namespace kestrove::test
