#pragma once

#include <string>

#include "gui/GuiResources.h"

namespace kestrove {

// How the GUI font is cut from the outline font. Every glyph box has the same height, so text
// drawn opaque at the top of a 25-pixel widget row forms one clean band; the box's width is the
// character's advance, so the font stays proportional.
struct FontLayout {
    int pixelSize = 15;  // the em, in pixels
    int lineHeight = 20;  // rows of every glyph box
    int baseline = 15;  // rows above the baseline; the rest hold descenders
};

// The Unicode character drawn for a font code, or 0 for a code that has no character and is shown
// as the outline font's missing-character box. 32-126 are ASCII and 160-255 Latin-1. 127 and
// 128-159 are control codes in Latin-1, except that 0x9C is the pound sign: the keyboard gives
// that code for Shift+3, as the PC code page does.
char32_t FontCharacter(int code);

// Renders codes 32-255 of the outline font in `fontFile` into `font`: grey levels quantised to
// shades 0 (background) to 7 (full ink). Returns an empty string on success, or what went wrong.
std::string RenderGuiFont(const std::string& fontFile, const FontLayout& layout, GuiFont& font);

}  // namespace kestrove
