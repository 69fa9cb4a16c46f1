#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gui/GuiResources.h"
#include "host/HostDisplay.h"

namespace kestrove {

// The about panel's picture as the resource file stores it: colour numbers 0-31 and the colours.
struct BackdropPicture {
    int width = 0;
    int height = 0;
    std::array<Rgb, kBackdropColours> colours{};  // colour k
    std::vector<std::uint8_t> pixels;  // width x height colour numbers, row-major, top row first
};

// The picture rests on the bottom row of the 640x512 GUI image; the about panel's text ends at
// row 253, so the picture stays below it.
inline constexpr int kBackdropPictureWidth = 640;
inline constexpr int kBackdropPictureHeight = 240;

// A kestrel hovering in a sunset over rolling hills, with the first stars out above it. Painted
// from shapes and sums of waves alone, so every build paints the same bytes. Colour 0 is black,
// the colour of the panel above the picture, and fills its top rows.
BackdropPicture PaintBackdrop();

}  // namespace kestrove
