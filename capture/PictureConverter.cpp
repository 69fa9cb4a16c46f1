/*
 * Turns frames of palette indices into limited-range BT.709 4:2:0 planes for an encoder.
 * SetPalette works out each index's Y'CbCr once into colours_, so Convert only looks colours up;
 * until it is called, every index maps to an all-zero Yuv. Convert fills black for an empty frame,
 * sends exact even whole-number scales to ConvertEvenScale, and otherwise scales by nearest
 * neighbour through Map's column and row tables. Those tables are kept between calls and rebuilt
 * only when a size changes.
 */
#include "capture/PictureConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrove {

namespace {

// BT.709's luma weights.
constexpr double kRedWeight = 0.2126;
constexpr double kBlueWeight = 0.0722;
// The weights must sum to 1, so green is 1 - 0.2126 - 0.0722 = 0.7152.
constexpr double kGreenWeight = 1.0 - kRedWeight - kBlueWeight;
// Limited range: luma 16-235, chroma centred on 128 with 224 steps of swing.
constexpr double kLumaBlack = 16.0;
constexpr double kLumaSpan = 219.0;
constexpr double kChromaCentre = 128.0;
// 128 ± 112 gives chroma 16-240.
constexpr double kChromaSpan = 224.0;

// Rounds to nearest, then clamps, so a value just outside 0-255 saturates instead of wrapping.
std::uint8_t Quantise(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

Yuv ToYuv(const Rgb& colour) {
    const double r = colour.red / 255.0;
    const double g = colour.green / 255.0;
    const double b = colour.blue / 255.0;
    const double luma = kRedWeight * r + kGreenWeight * g + kBlueWeight * b;
    // Dividing by 2(1 - weight) keeps cb and cr within ±0.5: pure blue gives (1 - 0.0722) / 1.8556
    // = 0.5, so Cb = 128 + 112 = 240.
    const double cb = (b - luma) / (2.0 * (1.0 - kBlueWeight));
    const double cr = (r - luma) / (2.0 * (1.0 - kRedWeight));
    // White gives luma 1 and no chroma, so (235, 128, 128); black gives (16, 128, 128).
    return {Quantise(kLumaBlack + kLumaSpan * luma), Quantise(kChromaCentre + kChromaSpan * cb),
            Quantise(kChromaCentre + kChromaSpan * cr)};
}

void PictureConverter::SetPalette(const Palette& palette) {
    palette_ = palette;
    for (std::size_t i = 0; i < palette.size(); ++i) colours_[i] = ToYuv(palette[i]);
}

void PictureConverter::Map(int frameWidth, int frameHeight, int width, int height) {
    // The -1 starting sizes never match, so the first call always builds the tables.
    if (mappedFrom_[0] == frameWidth && mappedFrom_[1] == frameHeight && mappedTo_[0] == width && mappedTo_[1] == height)
        return;
    columns_.resize(static_cast<std::size_t>(width));
    rows_.resize(static_cast<std::size_t>(height));
    // 64-bit products: a whole number scale maps each frame pixel to exactly `scale` outputs.
    for (int x = 0; x < width; ++x) columns_[x] = static_cast<int>(std::int64_t{x} * frameWidth / width);
    for (int y = 0; y < height; ++y) rows_[y] = static_cast<int>(std::int64_t{y} * frameHeight / height);
    mappedFrom_[0] = frameWidth;
    mappedFrom_[1] = frameHeight;
    mappedTo_[0] = width;
    mappedTo_[1] = height;
}

void PictureConverter::Convert(const FrameSurface& frame, const YuvPlanes& out) {
    if (!frame.Exists() || frame.width() <= 0 || frame.height() <= 0) {
        // Rgb{} converts to (16, 128, 128).
        const Yuv black = ToYuv(Rgb{});
        for (int y = 0; y < out.height; ++y) std::memset(out.y + static_cast<std::ptrdiff_t>(y) * out.yStride, black.y, out.width);
        for (int y = 0; y < out.height / 2; ++y) {
            std::memset(out.cb + static_cast<std::ptrdiff_t>(y) * out.cbStride, black.cb, out.width / 2);
            std::memset(out.cr + static_cast<std::ptrdiff_t>(y) * out.crStride, black.cr, out.width / 2);
        }
        return;
    }
    // Integer division: 320 into 640 gives 2, which is even and exact, so the fast path runs; 320
    // into 960 gives 3, so the general path runs.
    const int scale = out.width / frame.width();
    if (scale % 2 == 0 && out.width == scale * frame.width() && out.height == scale * frame.height()) {
        ConvertEvenScale(frame, out, scale);
        return;
    }
    Map(frame.width(), frame.height(), out.width, out.height);
    // Each pass writes a 2x2 luma block and one chroma sample per plane.
    for (int y = 0; y + 1 < out.height; y += 2) {
        const std::uint8_t* top = frame.RowPointer(rows_[y]);
        const std::uint8_t* bottom = frame.RowPointer(rows_[y + 1]);
        std::uint8_t* lumaTop = out.y + static_cast<std::ptrdiff_t>(y) * out.yStride;
        std::uint8_t* lumaBottom = lumaTop + out.yStride;
        std::uint8_t* cb = out.cb + static_cast<std::ptrdiff_t>(y / 2) * out.cbStride;
        std::uint8_t* cr = out.cr + static_cast<std::ptrdiff_t>(y / 2) * out.crStride;
        for (int x = 0; x + 1 < out.width; x += 2) {
            const Yuv& a = colours_[top[columns_[x]]];
            const Yuv& b = colours_[top[columns_[x + 1]]];
            const Yuv& c = colours_[bottom[columns_[x]]];
            const Yuv& d = colours_[bottom[columns_[x + 1]]];
            lumaTop[x] = a.y;
            lumaTop[x + 1] = b.y;
            lumaBottom[x] = c.y;
            lumaBottom[x + 1] = d.y;
            // The +2 rounds the mean of the four to nearest: 128 + 128 + 128 + 129 + 2 = 515, and
            // 515 / 4 = 128.
            cb[x / 2] = static_cast<std::uint8_t>((a.cb + b.cb + c.cb + d.cb + 2) / 4);
            cr[x / 2] = static_cast<std::uint8_t>((a.cr + b.cr + c.cr + d.cr + 2) / 4);
        }
    }
}

void PictureConverter::ConvertEvenScale(const FrameSurface& frame, const YuvPlanes& out, int scale) {
    // Each frame pixel covers scale luma samples and half chroma samples each way; at scale 2,
    // half is 1 and the chroma copy loop below does nothing.
    const int half = scale / 2;
    for (int row = 0; row < frame.height(); ++row) {
        const std::uint8_t* pixels = frame.RowPointer(row);
        std::uint8_t* luma = out.y + static_cast<std::ptrdiff_t>(row) * scale * out.yStride;
        std::uint8_t* cb = out.cb + static_cast<std::ptrdiff_t>(row) * half * out.cbStride;
        std::uint8_t* cr = out.cr + static_cast<std::ptrdiff_t>(row) * half * out.crStride;
        // One line of each plane, then copies of it for the rest of the block's lines.
        for (int x = 0; x < frame.width(); ++x) {
            const Yuv& colour = colours_[pixels[x]];
            for (int i = 0; i < scale; ++i) luma[x * scale + i] = colour.y;
            for (int i = 0; i < half; ++i) {
                cb[x * half + i] = colour.cb;
                cr[x * half + i] = colour.cr;
            }
        }
        // Copying a whole out.width is exact because Convert checked that out.width equals scale
        // times the frame's width.
        for (int i = 1; i < scale; ++i) std::memcpy(luma + static_cast<std::ptrdiff_t>(i) * out.yStride, luma, out.width);
        for (int i = 1; i < half; ++i) {
            std::memcpy(cb + static_cast<std::ptrdiff_t>(i) * out.cbStride, cb, out.width / 2);
            std::memcpy(cr + static_cast<std::ptrdiff_t>(i) * out.crStride, cr, out.width / 2);
        }
    }
}

}  // namespace kestrove
