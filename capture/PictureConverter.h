#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/HostDisplay.h"
#include "video/FrameSurface.h"

namespace kestrove {

// Three planes of an 8-bit Y'CbCr 4:2:0 picture: the chroma planes are half the width and half
// the height of the luma plane.
struct YuvPlanes {
    std::uint8_t* y = nullptr;
    std::uint8_t* cb = nullptr;
    std::uint8_t* cr = nullptr;
    int yStride = 0;
    int cbStride = 0;
    int crStride = 0;
    int width = 0;  // of the luma plane; even
    int height = 0;
};

// One colour in Y'CbCr, BT.709, limited range (luma 16-235, chroma 16-240).
struct Yuv {
    std::uint8_t y = 0;
    std::uint8_t cb = 0;
    std::uint8_t cr = 0;
    bool operator==(const Yuv&) const = default;
};
Yuv ToYuv(const Rgb& colour);

// Turns frames of host palette indices into an encoder's 4:2:0 picture, scaled by nearest
// neighbour: each output pixel takes the frame pixel it falls on, so a frame scaled by a whole
// number keeps every pixel a sharp block. Luma is exact at every pixel; each chroma sample is the
// mean of the four pixels it covers, which is exact wherever a 2x2 block is one colour (always,
// when the frame is scaled by an even number).
class PictureConverter {
public:
    // The colours the indices stand for (host/HostDisplay.h's 256 entries).
    void SetPalette(const Palette& palette);
    const Palette& CurrentPalette() const { return palette_; }

    // Fills `out` from `frame`, stretched to the planes' size; an empty frame gives black.
    void Convert(const FrameSurface& frame, const YuvPlanes& out);

private:
    // The common case, quicker: each frame pixel a block of `scale` (even) pixels both ways,
    // which covers whole chroma samples.
    void ConvertEvenScale(const FrameSurface& frame, const YuvPlanes& out, int scale);
    // The frame pixel each output column and row takes, for the sizes last converted.
    void Map(int frameWidth, int frameHeight, int width, int height);

    Palette palette_{};
    std::array<Yuv, 256> colours_{};
    std::vector<int> columns_;
    std::vector<int> rows_;
    int mappedFrom_[2] = {-1, -1};
    int mappedTo_[2] = {-1, -1};
};

}  // namespace kestrove
