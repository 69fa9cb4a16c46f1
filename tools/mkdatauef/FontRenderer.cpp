// The GUI font, cut from an outline font through FreeType.
#include "tools/mkdatauef/FontRenderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>

namespace kestrove {

namespace {

constexpr char32_t kPoundSign = 0x00A3;
constexpr int kPcPoundCode = 0x9C;
constexpr int kDeleteCode = 127;
constexpr int kFirstLatin1Printable = 160;
constexpr int kMaxGlyphWidth = 255;
constexpr FT_UInt kMissingGlyph = 0;  // every outline font's glyph 0 is its missing-character box

struct LibraryCloser {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using Library = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryCloser>;
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceCloser>;

std::uint8_t Shade(unsigned grey) { return static_cast<std::uint8_t>((grey * kMaxGlyphShade + 127) / 255); }

// Places the rendered bitmap on the baseline of a box as wide as the advance. The boxes are drawn
// opaque, so ink cannot spill into the neighbours: ink that starts left of the pen or ends beyond
// the advance is moved back inside the box (a pixel at most for this font), and only ink wider
// than the advance widens the box. Nothing is cut off sideways.
std::string PlaceGlyph(FT_GlyphSlot slot, const FontLayout& layout, Glyph& glyph) {
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.rows > 0 && (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.num_grays != 256))
        return "not an 8-bit grey bitmap";
    const int rows = static_cast<int>(bitmap.rows);
    const int columns = static_cast<int>(bitmap.width);
    auto grey = [&](int row, int column) {
        return bitmap.buffer[static_cast<std::ptrdiff_t>(row) * bitmap.pitch + column];
    };

    // The columns that keep some ink once quantised.
    int inkLeft = columns;
    int inkRight = 0;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            if (Shade(grey(row, column)) != 0) {
                inkLeft = std::min(inkLeft, column);
                inkRight = std::max(inkRight, column + 1);
            }
    const bool hasInk = inkLeft < inkRight;

    const int advance = static_cast<int>((slot->advance.x + 32) >> 6);
    const int width = std::max(advance, hasInk ? inkRight - inkLeft : 0);
    if (width > kMaxGlyphWidth) return "glyph wider than 255 pixels";
    // Where bitmap column 0 lands in the box.
    int shift = slot->bitmap_left;
    if (hasInk) {
        if (shift + inkLeft < 0) shift = -inkLeft;
        if (shift + inkRight > width) shift = width - inkRight;
    }

    glyph.width = static_cast<std::uint8_t>(width);
    glyph.height = static_cast<std::uint8_t>(layout.lineHeight);
    glyph.shades.assign(static_cast<std::size_t>(width) * layout.lineHeight, 0);
    if (!hasInk) return {};
    const int top = layout.baseline - slot->bitmap_top;
    for (int row = 0; row < rows; ++row) {
        const int y = top + row;
        for (int column = inkLeft; column < inkRight; ++column) {
            const std::uint8_t shade = Shade(grey(row, column));
            if (shade == 0) continue;
            // The line height is chosen to hold every glyph; one that does not fit is an error
            // rather than a character with its top or tail cut off.
            if (y < 0 || y >= layout.lineHeight) return "ink outside the line height";
            glyph.shades[static_cast<std::size_t>(y) * width + shift + column] = shade;
        }
    }
    return {};
}

}  // namespace

char32_t FontCharacter(int code) {
    if (code == kPcPoundCode) return kPoundSign;
    if (code >= kDeleteCode && code < kFirstLatin1Printable) return 0;
    return static_cast<char32_t>(code);
}

std::string RenderGuiFont(const std::string& fontFile, const FontLayout& layout, GuiFont& font) {
    if (layout.pixelSize <= 0 || layout.lineHeight <= 0 || layout.lineHeight > 255 || layout.baseline < 0 ||
        layout.baseline > layout.lineHeight)
        return "bad font layout";

    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0) return "cannot start FreeType";
    const Library library(rawLibrary);
    FT_Face rawFace = nullptr;
    if (FT_New_Face(library.get(), fontFile.c_str(), 0, &rawFace) != 0)
        return fontFile + ": cannot be read as an outline font";
    const Face face(rawFace);
    if (FT_Select_Charmap(face.get(), FT_ENCODING_UNICODE) != 0) return fontFile + ": has no Unicode character map";
    if (FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(layout.pixelSize)) != 0)
        return fontFile + ": cannot be set to " + std::to_string(layout.pixelSize) + " pixels";

    font = GuiFont{};
    for (int code = GuiFont::kFirstCode; code < GuiFont::kEndCode; ++code) {
        const char32_t character = FontCharacter(code);
        const FT_UInt index = character ? FT_Get_Char_Index(face.get(), character) : kMissingGlyph;
        if (character && index == kMissingGlyph)
            return fontFile + ": has no glyph for character " + std::to_string(static_cast<unsigned>(character));
        // Light hinting snaps stems to whole rows only, keeping the outline's proportions.
        if (FT_Load_Glyph(face.get(), index, FT_LOAD_TARGET_LIGHT) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_LIGHT) != 0)
            return fontFile + ": cannot render character code " + std::to_string(code);
        Glyph& glyph = font.glyphs[static_cast<std::size_t>(code - GuiFont::kFirstCode)];
        if (std::string error = PlaceGlyph(face->glyph, layout, glyph); !error.empty())
            return fontFile + ": character code " + std::to_string(code) + ": " + error;
        font.tallestGlyphHeight = std::max<int>(font.tallestGlyphHeight, glyph.height);
    }
    return {};
}

}  // namespace kestrove
