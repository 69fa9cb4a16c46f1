#pragma once

#include <cstdint>
#include <vector>

namespace kestrove {

// Appends the PCX run-length encoding of one row of `width` pixels to `out`.
void EncodePcxRow(const std::uint8_t* row, int width, std::vector<std::uint8_t>& out);

}  // namespace kestrove
