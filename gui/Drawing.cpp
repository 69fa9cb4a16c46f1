// The GUI's drawing primitives: text, spans, boxes and the backdrop, written as palette bytes
// into the 640x512 GuiImage (text also into any other picture). Whatever the arguments, the
// font or the backdrop hold, nothing is written outside the image.
#include <algorithm>
#include <climits>
#include <cstring>

#include "gui/GuiScreen.h"

namespace kestrove {

namespace {

constexpr int kLastRow = GuiScreen::kGuiHeight - 1;  // FillRect's bottom edge is inclusive

// Text widths are summed wide and capped, so no string can overflow them.
int CapWidth(long long width) { return static_cast<int>(std::min<long long>(width, INT_MAX)); }

}  // namespace

int DrawGlyph(const IndexedImage& image, int clipRight, const GuiFont& font, std::uint8_t character, int x, int y,
              int rampBase) {
    if (character < font.firstCode || character >= font.endCode || character < GuiFont::kFirstCode) return 0;
    const Glyph& glyph = font.glyphs[character - GuiFont::kFirstCode];
    const int width = glyph.width;
    if (!image.pixels || width == 0) return width;

    // Only the clip's right edge cuts a glyph; the image's edges bound every write.
    const long long left = x;
    const long long firstColumn = std::max<long long>(0, -left);
    const long long endColumn =
        std::min<long long>({width, static_cast<long long>(clipRight) - left, static_cast<long long>(image.width) - left});
    // A glyph given fewer shades than its box needs draws only its complete rows.
    const int rows = std::min<int>(glyph.height, static_cast<int>(glyph.shades.size() / static_cast<std::size_t>(width)));
    const std::uint8_t base = static_cast<std::uint8_t>(rampBase);
    for (int r = 0; r < rows && firstColumn < endColumn; ++r) {
        const long long row = static_cast<long long>(y) + r;
        if (row < 0) continue;
        if (row >= image.height) break;
        std::uint8_t* out = image.Row(static_cast<int>(row));
        const std::uint8_t* shades = glyph.shades.data() + static_cast<std::size_t>(r) * width;
        for (long long c = firstColumn; c < endColumn; ++c) out[left + c] = static_cast<std::uint8_t>(base + shades[c]);
    }
    return width;
}

int DrawText(const IndexedImage& image, int clipRight, const GuiFont& font, std::string_view text, int x, int y,
             int rampBase) {
    long long at = x;
    for (const char c : text) {
        const auto character = static_cast<std::uint8_t>(c);
        // Past the image's right edge nothing more can show; the advance still counts.
        if (at < image.width) at += DrawGlyph(image, clipRight, font, character, static_cast<int>(at), y, rampBase);
        else at += MeasureText(font, std::string_view(&c, 1));
    }
    return CapWidth(at - x);
}

int MeasureText(const GuiFont& font, std::string_view text) {
    long long width = 0;
    for (const char c : text) {
        const auto character = static_cast<std::uint8_t>(c);
        if (character >= font.firstCode && character < font.endCode && character >= GuiFont::kFirstCode)
            width += font.glyphs[character - GuiFont::kFirstCode].width;
    }
    return CapWidth(width);
}

IndexedImage GuiScreen::Image() const { return {image_.get(), kGuiWidth, kGuiHeight, kGuiWidth}; }

int GuiScreen::DrawGlyph(std::uint8_t character, int x, int y, int rampBase) {
    return kestrove::DrawGlyph(Image(), clip_.right, resources_.font, character, x, y, rampBase);
}

int GuiScreen::DrawText(std::string_view text, int x, int y, int rampBase) {
    return kestrove::DrawText(Image(), clip_.right, resources_.font, text, x, y, rampBase);
}

int GuiScreen::MeasureText(std::string_view text) const { return kestrove::MeasureText(resources_.font, text); }

void GuiScreen::FillSpan(int x0, int y, int x1, int colour) {
    if (!image_ || y < 0 || y >= kGuiHeight) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, kGuiWidth);
    if (x1 <= x0) return;

    // Whole 32-bit words for the bulk of the run, single bytes for the 0-3 left over.
    std::uint8_t* out = image_.get() + y * kGuiWidth + x0;
    int count = x1 - x0;
    const std::uint32_t word = 0x01010101u * static_cast<std::uint8_t>(colour);
    for (; count >= 4; count -= 4, out += 4) std::memcpy(out, &word, sizeof word);
    for (; count > 0; --count) *out++ = static_cast<std::uint8_t>(colour);
}

void GuiScreen::FillRect(int x0, int y0, int x1, int y1, int colour) {
    // The right edge is exclusive and the bottom edge inclusive.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, kGuiWidth);
    y1 = std::min(y1, kLastRow);
    for (int y = y0; y <= y1; ++y) FillSpan(x0, y, x1, colour);
}

void GuiScreen::DrawOutline(const Rect& box, int colour) {
    if (box.right <= box.left || box.bottom <= box.top) return;
    FillSpan(box.left, box.top, box.right, colour);
    FillSpan(box.left, box.bottom - 1, box.right, colour);
    for (int y = box.top + 1; y < box.bottom - 1; ++y) {
        FillSpan(box.left, y, box.left + 1, colour);
        FillSpan(box.right - 1, y, box.right, colour);
    }
}

void GuiScreen::DrawBackdrop() {
    const GuiBackdrop& backdrop = resources_.backdrop;
    if (!image_) return;
    // Centred, resting on the bottom row; only what falls inside the image is drawn.
    const int width = backdrop.width;
    const int height = backdrop.height;
    if (width == 0) return;
    const int rows = std::min<int>(height, static_cast<int>(backdrop.pixels.size() / static_cast<std::size_t>(width)));
    const int left = kGuiWidth / 2 - (width >> 1);
    const int firstColumn = std::max(0, -left);
    const int endColumn = std::min(width, kGuiWidth - left);
    if (endColumn <= firstColumn) return;
    for (int k = 0; k < rows; ++k) {
        const int row = kGuiHeight - height + k;
        if (row < 0) continue;
        std::memcpy(image_.get() + row * kGuiWidth + left + firstColumn,
                    backdrop.pixels.data() + static_cast<std::size_t>(k) * width + firstColumn,
                    static_cast<std::size_t>(endColumn - firstColumn));
    }
}

}  // namespace kestrove
