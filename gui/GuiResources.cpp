// The GUI's font, backdrop picture and backdrop palette, from the resource file "data.uef".
#include <algorithm>
#include <array>
#include <cstring>

#include "gui/GuiResources.h"
#include "media/UefFile.h"
#include "video/HostPalette.h"

namespace kestrove {

namespace {

constexpr std::size_t kPaletteBytes = 3 * kBackdropColours;

// A byte a short chunk fails to supply reads as zero.
std::uint8_t ReadByte(UefFile& file) {
    std::uint8_t value = 0;
    file.Read(&value, 1);
    return value;
}

std::uint16_t ReadWord(UefFile& file) {
    const std::uint8_t low = ReadByte(file);
    return static_cast<std::uint16_t>(low | ReadByte(file) << 8);
}

bool IdentityMatches(UefFile& file) {
    // The identity is the text up to the chunk's first zero byte; a longer text differs anyway,
    // so only the start of the chunk is read.
    std::array<char, sizeof kGuiIdentity + 1> text{};
    const std::uint32_t got = file.Read(text.data(), static_cast<std::uint32_t>(text.size()));
    const char* end = std::find(text.data(), text.data() + got, '\0');
    if (end == text.data() + got) return false;
    return std::strcmp(text.data(), kGuiIdentity) == 0;
}

}  // namespace

Result<GuiResources> LoadGuiResources(const std::string& path) {
    UefFile file;
    if (Status opened = file.OpenForReading(path); !opened) return opened.error();

    if (file.ChunkId() != kChunkGuiIdentity && !file.FindChunk(kChunkGuiIdentity)) return Error{"not a resource file"};
    if (!IdentityMatches(file)) return Error{"not a resource file"};

    GuiResources resources;
    if (!file.FindChunk(kChunkGuiFont)) return Error{"no font (chunk &FF01)"};
    GuiFont& font = resources.font;
    for (Glyph& glyph : font.glyphs) {
        glyph.width = ReadByte(file);
        glyph.height = ReadByte(file);
        font.tallestGlyphHeight = std::max<int>(font.tallestGlyphHeight, glyph.height);
        glyph.shades.assign(static_cast<std::size_t>(glyph.width) * glyph.height, 0);
        if (!glyph.shades.empty()) file.Read(glyph.shades.data(), static_cast<std::uint32_t>(glyph.shades.size()));
    }

    if (!file.FindChunk(kChunkGuiBackdrop)) return Error{"no backdrop (chunk &FF03)"};
    const std::uint16_t width = ReadWord(file);
    const std::uint16_t height = ReadWord(file);
    if (width > kMaxBackdropSide || height > kMaxBackdropSide) return Error{"a backdrop larger than 4096x4096"};

    // Stored from colour 31 down to colour 0, each component in 1/256ths.
    std::array<std::uint8_t, kPaletteBytes> colours{};
    file.Read(colours.data(), static_cast<std::uint32_t>(colours.size()));
    for (int k = kBackdropColours - 1, at = 0; k >= 0; --k, at += 3)
        resources.backdropColours[static_cast<std::size_t>(k)] =
            ColourFromFractions(colours[at] / 256.0f, colours[at + 1] / 256.0f, colours[at + 2] / 256.0f);

    GuiBackdrop& backdrop = resources.backdrop;
    backdrop.width = width;
    backdrop.height = height;
    backdrop.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    if (!backdrop.pixels.empty())
        file.Read(backdrop.pixels.data(), static_cast<std::uint32_t>(backdrop.pixels.size()));
    for (std::uint8_t& pixel : backdrop.pixels) pixel = static_cast<std::uint8_t>(pixel + kBackdropFirstEntry);
    return resources;
}

}  // namespace kestrove
