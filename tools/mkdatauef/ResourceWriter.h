#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Result.h"
#include "gui/GuiResources.h"
#include "tools/mkdatauef/BackdropPainter.h"

namespace kestrove {

// The contents of the three chunks of the GUI resource file. An empty result means the font or
// picture cannot be stored: a glyph whose shades do not fill its box or go beyond 7, a picture
// larger than the GUI image or with colour numbers beyond 31.
std::vector<std::uint8_t> EncodeGuiIdentity();
std::vector<std::uint8_t> EncodeGuiFont(const GuiFont& font);
std::vector<std::uint8_t> EncodeGuiBackdrop(const BackdropPicture& picture);

// Writes the resource file: identity, font and backdrop chunks. The file is written under a
// temporary name and renamed when complete, so a failed run never leaves a half-written file
// in its place.
[[nodiscard]] Status WriteGuiResources(const std::string& file, const GuiFont& font, const BackdropPicture& picture);

}  // namespace kestrove
