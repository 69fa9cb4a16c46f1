#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Result.h"
#include "host/HostDisplay.h"

namespace kestrove {

// One character of the GUI font: a box of shades 0-7, each an offset into an 8-entry colour
// ramp of the host palette. The width is also the character's advance.
struct Glyph {
    std::uint8_t width = 0;
    std::uint8_t height = 0;
    std::vector<std::uint8_t> shades;  // width x height, row-major, top row first
};

// The proportional font of codes 32-255.
struct GuiFont {
    static constexpr int kFirstCode = 32;
    static constexpr int kEndCode = 256;

    int firstCode = kFirstCode;
    int endCode = kEndCode;
    std::array<Glyph, kEndCode - kFirstCode> glyphs;
    int tallestGlyphHeight = 0;
};

// The about panel's picture: host palette indices, 32-63 for a well-formed resource file.
struct GuiBackdrop {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint8_t> pixels;  // width x height, row-major, top row first
};

// What the resource file holds: the font, the backdrop and the backdrop's 32 colours.
struct GuiResources {
    GuiFont font;
    GuiBackdrop backdrop;  // pixels already moved to host palette entries 32-63
    std::array<Rgb, 32> backdropColours{};
};

// Reads a resource file (a UEF with the identity, font and backdrop chunks).
[[nodiscard]] Result<GuiResources> LoadGuiResources(const std::string& path);

// Chunk ids of the resource file.
inline constexpr std::uint16_t kChunkGuiIdentity = 0xFF00;
inline constexpr std::uint16_t kChunkGuiFont = 0xFF01;
inline constexpr std::uint16_t kChunkGuiBackdrop = 0xFF03;

inline constexpr char kGuiIdentity[] = "Kelly watch the stars";
inline constexpr int kMaxGlyphShade = 7;  // shades run 0 (the text's background) to 7 (full ink)
inline constexpr int kBackdropColours = 32;
inline constexpr int kBackdropFirstEntry = 32;  // host palette entries 32-63
// Larger backdrops are refused: the GUI image is 640x512 and shows a bigger picture only in
// part, but nothing wider or taller than this could be meant for it, and the bound keeps a
// hostile header from asking for gigabytes.
inline constexpr std::uint16_t kMaxBackdropSide = 4096;

}  // namespace kestrove
