/*
 * Turns captures of the emulator's picture into a 320 by 256 grid of lit and unlit pixels, and
 * reads 40-column text off that grid with the OS ROM's own font. A PCX grab is taken pixel for
 * pixel, while a window screenshot is sampled at the middle of each mode pixel after working out
 * how the program scaled and centred the mode. A pixel counts as lit when its red, green and blue
 * sum past 384. Text is read in 8 by 8 cells on rows 10 lines apart, trying each of the ten
 * vertical alignments and keeping the one that recognises most characters.
 */
#include "tests/host/ElectronPicture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {

namespace {

constexpr int kFontCharacters = 96;       // from the space on, 8 bytes each at the start of the OS ROM
constexpr int kColumns = 40;
// Text rows repeat every 10 picture lines, of which each cell reads the top 8.
constexpr int kRowLines = 10;

// The sum must pass 384 of 765, so a mid grey of 128 in each channel counts as dark.
bool Bright(const Rgb& c) { return c.red + c.green + c.blue > 384; }

std::vector<std::uint8_t> OsFont() {
    std::ifstream in(SharedDir() / "roms" / "os.rom", std::ios::binary);
    std::vector<std::uint8_t> font(kFontCharacters * 8);
    in.read(reinterpret_cast<char*>(font.data()), static_cast<std::streamsize>(font.size()));
    // A short or missing ROM leaves the font empty, and MatchCell then answers '?' for every cell.
    if (!in) font.clear();
    return font;
}

char MatchCell(const LitPicture& picture, int x0, int y0, const std::vector<std::uint8_t>& font) {
    if (font.size() < kFontCharacters * 8) return '?';
    std::array<std::uint8_t, 8> shape{};
    for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 8; ++b)
            if (picture.At(x0 + b, y0 + r)) shape[r] |= static_cast<std::uint8_t>(0x80 >> b);
    return MatchCharacter(shape, font.data());
}

}  // namespace

std::optional<LitPicture> ReadPcxGrab(const std::filesystem::path& file, std::string& error) {
    const std::optional<PcxImage> image = ReadPcx(file);
    if (!image) {
        error = "not a complete 8-bit run-length PCX file with a palette";
        return std::nullopt;
    }
    if (image->width != LitPicture::kWidth || image->height != LitPicture::kHeight) {
        error = "grab is " + std::to_string(image->width) + "x" + std::to_string(image->height) + ", not 320x256";
        return std::nullopt;
    }
    LitPicture picture;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            picture.lit[static_cast<std::size_t>(y) * LitPicture::kWidth + x] = Bright(image->palette[image->At(x, y)]);
    return picture;
}

LitPicture PictureInWindow(const Screenshot& window, int modeWidth, int modeHeight) {
    // The program scales its mode by the largest whole number that fits (the window it sizes
    // itself is a whole multiple of the mode).
    const double fit = std::min(static_cast<double>(window.width) / modeWidth, static_cast<double>(window.height) / modeHeight);
    // Below 1 the mode does not fit whole, so the fraction is kept; a 1300-wide window on a
    // 640-wide mode gives 2.03, floored to 2.
    const double scale = fit >= 1.0 ? std::floor(fit) : fit;
    // The scaled mode is centred: (1300 - 1280) / 2 leaves 10 pixels of border each side.
    const double left = (window.width - modeWidth * scale) / 2;
    const double top = (window.height - modeHeight * scale) / 2;
    // The 320 by 256 picture is taken from the middle of the mode.
    const int originX = modeWidth / 2 - LitPicture::kWidth / 2;
    const int originY = modeHeight / 2 - LitPicture::kHeight / 2;
    LitPicture picture;
    for (int y = 0; y < LitPicture::kHeight; ++y) {
        for (int x = 0; x < LitPicture::kWidth; ++x) {
            // The middle of the mode pixel, which scaling with the nearest pixel shows whole.
            const int wx = static_cast<int>(left + (originX + x + 0.5) * scale);
            const int wy = static_cast<int>(top + (originY + y + 0.5) * scale);
            // Samples falling outside the window leave the pixel unlit.
            if (wx >= 0 && wy >= 0 && wx < window.width && wy < window.height)
                picture.lit[static_cast<std::size_t>(y) * LitPicture::kWidth + x] = Bright(window.At(wx, wy));
        }
    }
    return picture;
}

std::vector<std::string> ReadMode6Text(const LitPicture& picture) {
    const std::vector<std::uint8_t> font = OsFont();
    // The rows start wherever the picture's first text line is: take the alignment that reads
    // the most characters.
    std::vector<std::string> best;
    std::size_t bestKnown = 0;
    for (int offset = 0; offset < kRowLines; ++offset) {
        std::vector<std::string> lines;
        std::size_t known = 0;
        for (int y0 = offset; y0 + 8 <= LitPicture::kHeight; y0 += kRowLines) {
            std::string line;
            for (int column = 0; column < kColumns; ++column) line += MatchCell(picture, column * 8, y0, font);
            // Only cells recognised as something other than a space count towards choosing the
            // alignment.
            known += static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) { return c != '?' && c != ' '; }));
            while (!line.empty() && line.back() == ' ') line.pop_back();
            lines.push_back(line);
        }
        // best.empty() takes the first alignment even when it reads nothing, so a blank picture
        // still gives its lines.
        if (known > bestKnown || best.empty()) {
            best = lines;
            bestKnown = known;
        }
    }
    return best;
}

}  // namespace kestrove::test
