#include "video/HostPalette.h"

namespace kestrove {

namespace {

// Blends for the 320-pixel renderer: a primary lit in both pixels, only in the right one, only
// in the left one, in neither.
constexpr float kBlendLevels[4] = {1.0f, 0.7f, 0.6f, 0.0f};

std::uint8_t Intensity(float fraction) { return static_cast<std::uint8_t>(fraction * 255.0); }

void SetPaletteEntry(Palette& palette, int index, float red, float green, float blue) {
    palette[static_cast<std::size_t>(index)] = ColourFromFractions(red, green, blue);
}

// Eight entries from the start colour towards the end colour; the eighth is still one step
// short of it. Steps and sums are single precision.
void SetRamp(Palette& palette, int first, float startRed, float startGreen, float startBlue, float endRed, float endGreen,
             float endBlue) {
    const float stepRed = (endRed - startRed) * 0.125f;
    const float stepGreen = (endGreen - startGreen) * 0.125f;
    const float stepBlue = (endBlue - startBlue) * 0.125f;
    float red = startRed;
    float green = startGreen;
    float blue = startBlue;
    for (int i = 0; i < 8; ++i) {
        SetPaletteEntry(palette, first + i, red, green, blue);
        red += stepRed;
        green += stepGreen;
        blue += stepBlue;
    }
}

}  // namespace

Rgb ColourFromFractions(float red, float green, float blue) { return {Intensity(red), Intensity(green), Intensity(blue)}; }

Palette BuildHostPalette() {
    Palette palette{};
    for (int code = 0; code < 8; ++code) {
        auto lit = [code](int off) { return code & off ? 0.0f : 1.0f; };
        SetPaletteEntry(palette, kHostElectronFirst + code, lit(kRedOff), lit(kGreenOff), lit(kBlueOff));
    }
    for (int n = 63; n >= 0; --n) {
        const int left = n & 7;
        const int right = n >> 3;
        auto level = [&](int off) { return kBlendLevels[(left & off ? 1 : 0) + (right & off ? 2 : 0)]; };
        SetPaletteEntry(palette, kHostBlendFirst + n, level(kRedOff), level(kGreenOff), level(kBlueOff));
    }
    SetPaletteEntry(palette, kHostGuiBlack, 0, 0, 0);
    SetPaletteEntry(palette, kHostGuiNavy, 0, 0, 0.5f);
    SetPaletteEntry(palette, kHostGuiGrey, 0.5f, 0.5f, 0.5f);
    SetPaletteEntry(palette, kHostGuiLightGrey, 0.75f, 0.75f, 0.75f);
    SetPaletteEntry(palette, kHostGuiPaleGrey, 0.86f, 0.86f, 0.86f);
    SetPaletteEntry(palette, kHostGuiWhite, 1, 1, 1);

    SetRamp(palette, kRampMenuTitle, 0.75f, 0.75f, 0.75f, 0, 0, 0);
    SetRamp(palette, kRampMenuItem, 0.86f, 0.86f, 0.86f, 0, 0, 1);
    SetRamp(palette, kRampGreyedItem, 0.86f, 0.86f, 0.86f, 0.75f, 0.75f, 0.75f);
    SetRamp(palette, kRampText, 0, 0, 0, 1, 1, 1);
    SetRamp(palette, 168, 0.5f, 0.5f, 0.5f, 0, 0, 1);  // grey to blue: no widget uses it
    SetRamp(palette, kRampBlue, 0, 0, 0, 0, 0, 1);
    SetRamp(palette, kRampRed, 0, 0, 0, 1, 0, 0);
    return palette;
}

}  // namespace kestrove
