/*
 * Tests how palette-indexed frames become limited-range BT.709 YUV with 4:2:0 chroma. The tests
 * cover ToYuv on single colours, the scaling of each frame pixel into a block of output pixels,
 * chroma as the rounded mean of a 2x2 block, and an empty frame giving black. Fixture gives every
 * pixel its own palette entry, so a pixel taken from the wrong place shows, and Picture owns the
 * three planes that Convert fills.
 */
#include "capture/PictureConverter.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrove {
namespace {

TEST(PictureConverter, ColoursBecomeBt709LimitedRange) {
    struct Case {
        Rgb colour;
        Yuv expected;
    };
    // Limited range keeps luma between 16 and 235, with chroma centred on 128: black gives
    // (16,128,128) and white (235,128,128).
    const Case cases[] = {
        {{0, 0, 0}, {16, 128, 128}},       {{255, 255, 255}, {235, 128, 128}}, {{255, 0, 0}, {63, 102, 240}},
        {{0, 255, 0}, {173, 42, 26}},      {{0, 0, 255}, {32, 240, 118}},      {{255, 255, 0}, {219, 16, 138}},
        {{0, 255, 255}, {188, 154, 16}},   {{255, 0, 255}, {78, 214, 230}},
    };
    for (const Case& c : cases) {
        const Yuv got = ToYuv(c.colour);
        EXPECT_EQ(got, c.expected) << "RGB " << int(c.colour.red) << "," << int(c.colour.green) << "," << int(c.colour.blue)
                                   << " gave " << int(got.y) << "," << int(got.cb) << "," << int(got.cr);
    }
}

// A frame whose every pixel has its own palette entry, and a palette whose entries differ in
// luma and chroma, so that any pixel taken from the wrong place shows.
struct Fixture {
    FrameSurface frame;
    Palette palette{};

    Fixture(int width, int height) {
        EXPECT_TRUE(frame.Create(width, height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) frame.RowPointer(y)[x] = static_cast<std::uint8_t>((y * width + x) % 256);
        for (int i = 0; i < 256; ++i)
            palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7)};
    }
};

struct Picture {
    int width;
    int height;
    std::vector<std::uint8_t> y, cb, cr;
    // The chroma planes hold a quarter as many samples as luma, at half the width and half the
    // height.
    Picture(int w, int h) : width(w), height(h), y(w * h), cb(w * h / 4), cr(w * h / 4) {}
    YuvPlanes Planes() { return {y.data(), cb.data(), cr.data(), width, width / 2, width / 2, width, height}; }
};

TEST(PictureConverter, EachFramePixelBecomesABlockOfTheScale) {
    struct Case {
        int frameWidth, frameHeight, width, height;
        int across, down;  // output pixels per frame pixel
    };
    const Case cases[] = {
        {8, 6, 16, 12, 2, 2},  // mode 1 at the default scale
        {8, 6, 32, 24, 4, 4},
        {8, 6, 24, 18, 3, 3},  // an odd scale
        {8, 6, 8, 6, 1, 1},
        {8, 6, 8, 12, 1, 2},  // a 640x256 frame shown 640x512
        {4, 6, 8, 6, 2, 1},   // a 320-pixel frame in a 640-pixel recording
    };
    for (const Case& c : cases) {
        Fixture fixture(c.frameWidth, c.frameHeight);
        PictureConverter converter;
        converter.SetPalette(fixture.palette);
        Picture picture(c.width, c.height);
        converter.Convert(fixture.frame, picture.Planes());
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // Output pixel (x,y) comes from frame pixel (x/across, y/down); at a scale of 3,
                // output column 5 comes from frame column 1.
                const std::uint8_t index = fixture.frame.RowPointer(y / c.down)[x / c.across];
                ASSERT_EQ(picture.y[y * c.width + x], ToYuv(fixture.palette[index]).y)
                    << c.frameWidth << "x" << c.frameHeight << " to " << c.width << "x" << c.height << " at " << x << "," << y;
            }
        }
        // At an even scale each chroma sample lies within one frame pixel: exact.
        if (c.across % 2 == 0 && c.down % 2 == 0) {
            for (int y = 0; y < c.height / 2; ++y) {
                for (int x = 0; x < c.width / 2; ++x) {
                    const Yuv expected = ToYuv(fixture.palette[fixture.frame.RowPointer(2 * y / c.down)[2 * x / c.across]]);
                    ASSERT_EQ(picture.cb[y * c.width / 2 + x], expected.cb) << "at " << x << "," << y;
                    ASSERT_EQ(picture.cr[y * c.width / 2 + x], expected.cr) << "at " << x << "," << y;
                }
            }
        }
    }
}

TEST(PictureConverter, ChromaOfABlockOfFourColoursIsTheirMean) {
    Fixture fixture(2, 2);
    PictureConverter converter;
    converter.SetPalette(fixture.palette);
    Picture picture(2, 2);
    converter.Convert(fixture.frame, picture.Planes());
    int cb = 0, cr = 0;
    for (int i = 0; i < 4; ++i) {
        cb += ToYuv(fixture.palette[i]).cb;
        cr += ToYuv(fixture.palette[i]).cr;
    }
    // Adding 2 before dividing by 4 rounds the mean of the four samples to the nearest value.
    EXPECT_EQ(picture.cb[0], (cb + 2) / 4);
    EXPECT_EQ(picture.cr[0], (cr + 2) / 4);
}

TEST(PictureConverter, AnEmptyFrameIsBlack) {
    PictureConverter converter;
    Palette palette{};
    palette.fill({200, 100, 50});
    converter.SetPalette(palette);
    Picture picture(4, 2);
    // A default FrameSurface has no pixels, so the non-black palette is never used, and the whole
    // output must be black: luma 16, chroma 128.
    converter.Convert(FrameSurface{}, picture.Planes());
    for (std::uint8_t luma : picture.y) EXPECT_EQ(luma, 16);
    for (std::uint8_t chroma : picture.cb) EXPECT_EQ(chroma, 128);
    for (std::uint8_t chroma : picture.cr) EXPECT_EQ(chroma, 128);
}

}  // namespace
}  // namespace kestrove
