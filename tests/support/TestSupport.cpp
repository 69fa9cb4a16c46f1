#include "tests/support/TestSupport.h"

#include <png.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>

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

namespace {

constexpr OptionWord kConfigurations[] = {
    {"electron", "Configuration: Electron"},
    {"plus1", "Configuration: Plus 1"},
    {"plus3", "Configuration: Plus 3"},
    {"plus1+plus3", "Configuration: Plus 1 and Plus 3"},
};

}  // namespace

Option MachineConfigurationOption() {
    return {.key = "machine",
            .settingsKey = "machine.configuration",
            .page = OptionPage::kMachine,
            .kind = OptionKind::kChoice,
            .caption = "Configuration",
            .defaultValue = 0,
            .choices = kConfigurations,
            .flag = {.name = "--machine", .argument = "NAME", .help = "the machine for this run"}};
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

std::optional<PcxImage> ReadPcx(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    constexpr std::size_t kHeader = 128, kPalette = 769;
    if (bytes.size() < kHeader + kPalette || bytes[0] != 10) return std::nullopt;
    PcxImage image;
    image.width = (bytes[8] | bytes[9] << 8) + 1;
    image.height = (bytes[10] | bytes[11] << 8) + 1;
    const std::size_t end = bytes.size() - kPalette;
    for (std::size_t at = kHeader; at < end && image.pixels.size() < static_cast<std::size_t>(image.width * image.height);) {
        const std::uint8_t b = bytes[at++];
        if (b >= 0xC0 && at < end) image.pixels.insert(image.pixels.end(), b - 0xC0, bytes[at++]);
        else image.pixels.push_back(b);
    }
    if (image.pixels.size() != static_cast<std::size_t>(image.width * image.height) || bytes[end] != 12) return std::nullopt;
    for (int i = 0; i < 256; ++i) image.palette[i] = {bytes[end + 1 + 3 * i], bytes[end + 2 + 3 * i], bytes[end + 3 + 3 * i]};
    return image;
}

std::optional<RgbImage> ReadPng(const fs::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    RgbImage picture{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    for (std::size_t at = 0; at + 2 < bytes.size(); at += 3) picture.pixels.push_back({bytes[at], bytes[at + 1], bytes[at + 2]});
    return picture;
}

std::vector<std::uint8_t> TokenisedBasic(const std::string& lines) {
    constexpr std::uint16_t kPage = 0x0E00;    // PAGE on the Electron
    constexpr std::uint16_t kBasicTop = 0x12;  // BASIC's TOP, low byte first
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
