// Writing the GUI resource file through the UEF container.
#include "tools/mkdatauef/ResourceWriter.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "media/UefFile.h"
#include "gui/GuiScreen.h"

namespace kestrove {

namespace {

// Appends the low 16 bits of value, low byte first: 640 (0x280) gives 0x80 then 0x02.
void PutWord(std::vector<std::uint8_t>& bytes, int value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

std::vector<std::uint8_t> EncodeGuiIdentity() {
    // The text and its terminating zero byte.
    return {kGuiIdentity, kGuiIdentity + sizeof kGuiIdentity};
}

// Each glyph is stored as a width byte, a height byte, then its width×height shades. One bad glyph
// empties the whole result. A font with no glyphs also gives an empty result, which
// WriteGuiResources refuses.
std::vector<std::uint8_t> EncodeGuiFont(const GuiFont& font) {
    std::vector<std::uint8_t> bytes;
    for (const Glyph& glyph : font.glyphs) {
        if (glyph.shades.size() != static_cast<std::size_t>(glyph.width) * glyph.height) return {};
        const auto tooDark = [](std::uint8_t shade) { return shade > kMaxGlyphShade; };
        if (std::any_of(glyph.shades.begin(), glyph.shades.end(), tooDark)) return {};
        bytes.push_back(glyph.width);
        bytes.push_back(glyph.height);
        bytes.insert(bytes.end(), glyph.shades.begin(), glyph.shades.end());
    }
    return bytes;
}

// The layout is the width and height as 16-bit words, three bytes for each colour, then one byte
// per pixel. A 2×1 picture gives 4 bytes, then the colours, then 2 bytes.
std::vector<std::uint8_t> EncodeGuiBackdrop(const BackdropPicture& picture) {
    if (picture.width <= 0 || picture.height <= 0 || picture.width > GuiScreen::kGuiWidth ||
        picture.height > GuiScreen::kGuiHeight ||
        picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height)
        return {};
    if (std::any_of(picture.pixels.begin(), picture.pixels.end(),
                    [](std::uint8_t colour) { return colour >= kBackdropColours; }))
        return {};

    std::vector<std::uint8_t> bytes;
    PutWord(bytes, picture.width);
    PutWord(bytes, picture.height);
    // The colours are stored from colour 31 down to colour 0.
    for (auto colour = picture.colours.rbegin(); colour != picture.colours.rend(); ++colour)
        bytes.insert(bytes.end(), {colour->red, colour->green, colour->blue});
    bytes.insert(bytes.end(), picture.pixels.begin(), picture.pixels.end());
    return bytes;
}

// Everything is encoded before any file is opened, so invalid input leaves the disc untouched.
Status WriteGuiResources(const std::string& file, const GuiFont& font, const BackdropPicture& picture) {
    const std::vector<std::uint8_t> identity = EncodeGuiIdentity();
    const std::vector<std::uint8_t> glyphs = EncodeGuiFont(font);
    if (glyphs.empty()) return Error{"the font has a glyph that cannot be stored (shades beyond 7 or not filling its box)"};
    const std::vector<std::uint8_t> backdrop = EncodeGuiBackdrop(picture);
    if (backdrop.empty()) return Error{"the backdrop cannot be stored (larger than 640x512, empty, or colours beyond 31)"};

    const std::string partial = file + ".part";
    UefFile uef;
    if (Status opened = uef.OpenForWriting(partial); !opened) return Error{partial + ": " + opened.reason()};
    Status written = uef.WriteChunk(kChunkGuiIdentity, static_cast<std::uint32_t>(identity.size()), identity.data());
    if (written) written = uef.WriteChunk(kChunkGuiFont, static_cast<std::uint32_t>(glyphs.size()), glyphs.data());
    if (written) written = uef.WriteChunk(kChunkGuiBackdrop, static_cast<std::uint32_t>(backdrop.size()), backdrop.data());
    // Close runs even after a failed chunk write, so the partial file is released before it is
    // removed.
    const Status closed = uef.Close();
    std::error_code error;
    if (!written || !closed) {
        std::filesystem::remove(partial, error);
        // A write failure's reason takes precedence. The close reason is reported only when every
        // write succeeded.
        return Error{partial + ": " + (written ? closed : written).reason()};
    }
    // std::filesystem::rename replaces an existing file at `file`, so the old file stays until the
    // new one is complete.
    std::filesystem::rename(partial, file, error);
    if (error) {
        std::filesystem::remove(partial, error);
        return Error{file + ": " + error.message()};
    }
    return Ok();
}

}  // namespace kestrove
