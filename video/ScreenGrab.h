#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Result.h"
#include "host/HostDisplay.h"

namespace kestrove {

class FrameSurface;

// Appends the PCX run-length encoding of one row of `width` pixels to `out`.
void EncodePcxRow(const std::uint8_t* row, int width, std::vector<std::uint8_t>& out);

// Writes a frame as a PCX file (version 5, 8 bits per pixel, run-length encoded, the 256-colour
// palette at the end). The file is written whole or not at all.
[[nodiscard]] Status WritePcx(const FrameSurface& frame, const Palette& palette, const std::string& path);

// Writes a frame as a PNG file (8-bit palette image with the 256 host colours), written whole
// or not at all.
[[nodiscard]] Status WritePng(const FrameSurface& frame, const Palette& palette, const std::string& path);

// A PNG file when the name ends in ".png" (in any case), else a PCX file.
[[nodiscard]] Status WriteScreenGrab(const FrameSurface& frame, const Palette& palette, const std::string& path);
bool IsPngName(const std::string& path);

// The first "snap%04d.pcx" that does not exist yet in the current directory.
std::string NextFreeGrabName();

}  // namespace kestrove
