#pragma once

#include <cstdint>

#include "host/HostDisplay.h"

namespace kestrove {

// The bits of an Electron colour code: a primary is lit when its bit is clear.
inline constexpr std::uint8_t kRedOff = 0x04;
inline constexpr std::uint8_t kGreenOff = 0x02;
inline constexpr std::uint8_t kBlueOff = 0x01;

// The one host palette, fixed once the display is set up and shared by the renderers and the
// GUI. An Electron palette change never touches it: it rebuilds the expansion tables instead.
enum HostColour : std::uint8_t {
    kHostBlankLine = 7,       // 0-7 black; 7 is the colour of blank lines
    kHostElectronFirst = 8,   // 8-15: 8 + colour code (the bits above)
    kHostBackdropFirst = 32,  // 32-63: the about panel's picture, from the resource file
    kHostBlendFirst = 64,     // 64-127: blends of two Electron colours, 64 + left + 8 x right
    kHostGuiBlack = 128,
    kHostGuiNavy = 129,
    kHostGuiGrey = 130,       // button borders, scroll button backgrounds
    kHostGuiLightGrey = 131,  // menu bar, radio borders
    kHostGuiPaleGrey = 132,   // pull-down background
    kHostGuiWhite = 133,
    kHostRampFirst = 136,     // seven 8-entry ramps, 136-191
};

// The GUI's text ramps: a glyph pixel is the ramp's first entry plus its shade.
enum GuiRamp : std::uint8_t {
    kRampMenuTitle = 136,   // light grey to black: menu bar titles
    kRampMenuItem = 144,    // lighter grey to blue: pull-down entries with a command
    kRampGreyedItem = 152,  // lighter grey to light grey: pull-down entries without one
    kRampText = 160,        // black to white: dialog text, captions, directory names
    kRampBlue = 176,        // black to blue: file names, headings
    kRampRed = 184,         // black to red: dialog titles, cheat finder messages
};

// Every entry but the backdrop's (which the resource file supplies): black, the Electron
// colours, their blends, the GUI greys and ramps.
Palette BuildHostPalette();

// A colour from fractions 0-1 of full intensity.
Rgb ColourFromFractions(float red, float green, float blue);

}  // namespace kestrove
