#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/host/XvfbSession.h"
#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {

// The Electron's 320x256 picture as lit and dark pixels.
struct LitPicture {
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 256;
    std::vector<bool> lit = std::vector<bool>(kWidth * kHeight, false);
    bool At(int x, int y) const { return lit[static_cast<std::size_t>(y) * kWidth + x]; }
};

// A PCX screen grab of the 320-pixel renderer; nothing when the file is not one.
std::optional<LitPicture> ReadPcxGrab(const std::filesystem::path& file, std::string& error);

// The picture as the window shows it: the 320x256 frame centred in a `modeWidth` x `modeHeight`
// screen mode, which the window scales by the largest whole number that fits (or to fit, when
// smaller than the mode), centred.
LitPicture PictureInWindow(const Screenshot& window, int modeWidth, int modeHeight);

// The mode 6 text of a picture (40 columns, rows of 10 lines), read by matching each 8x8 cell
// against the font in the OS ROM. Unknown cells read as '?', trailing spaces are dropped.
std::vector<std::string> ReadMode6Text(const LitPicture& picture);


}  // namespace kestrove::test
