#include "tests/host/ElectronPicture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

#include "tests/support/TestSupport.h"

namespace kestrove::test {

namespace {

constexpr std::size_t kPcxHeader = 128;
constexpr std::size_t kPcxPalette = 769;  // marker 12 and 256 RGB triples
constexpr int kFontCharacters = 96;       // from the space on, 8 bytes each at the start of the OS ROM
constexpr int kColumns = 40;
constexpr int kRowLines = 10;

bool Bright(const Rgb& c) { return c.red + c.green + c.blue > 384; }

std::vector<std::uint8_t> OsFont() {
    std::ifstream in(SharedDir() / "roms" / "os.rom", std::ios::binary);
    std::vector<std::uint8_t> font(kFontCharacters * 8);
    in.read(reinterpret_cast<char*>(font.data()), static_cast<std::streamsize>(font.size()));
    if (!in) font.clear();
    return font;
}

char MatchCell(const LitPicture& picture, int x0, int y0, const std::vector<std::uint8_t>& font) {
    std::array<std::uint8_t, 8> shape{};
    for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 8; ++b)
            if (picture.At(x0 + b, y0 + r)) shape[r] |= static_cast<std::uint8_t>(0x80 >> b);
    for (int c = 0; c < kFontCharacters && static_cast<std::size_t>(c * 8 + 8) <= font.size(); ++c) {
        bool same = true, inverse = true;
        for (int r = 0; r < 8; ++r) {
            same = same && shape[r] == font[c * 8 + r];
            inverse = inverse && shape[r] == static_cast<std::uint8_t>(~font[c * 8 + r]);
        }
        if (same || inverse) return static_cast<char>(' ' + c);
    }
    return '?';
}

}  // namespace

std::optional<LitPicture> ReadPcxGrab(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < kPcxHeader + kPcxPalette || data[0] != 10 || data[2] != 1 || data[3] != 8) {
        error = "not an 8-bit run-length PCX file (" + std::to_string(data.size()) + " bytes)";
        return std::nullopt;
    }
    const int width = (data[8] | data[9] << 8) - (data[4] | data[5] << 8) + 1;
    const int height = (data[10] | data[11] << 8) - (data[6] | data[7] << 8) + 1;
    const int bytesPerLine = data[66] | data[67] << 8;
    if (width != LitPicture::kWidth || height != LitPicture::kHeight || bytesPerLine < width) {
        error = "grab is " + std::to_string(width) + "x" + std::to_string(height) + ", not 320x256";
        return std::nullopt;
    }
    const std::size_t paletteAt = data.size() - kPcxPalette;
    if (data[paletteAt] != 12) {
        error = "no 256-colour palette at the end";
        return std::nullopt;
    }
    std::vector<std::uint8_t> indices;
    const std::size_t wanted = static_cast<std::size_t>(bytesPerLine) * height;
    for (std::size_t i = kPcxHeader; i < paletteAt && indices.size() < wanted;) {
        const std::uint8_t b = data[i++];
        if (b >= 0xC0) {
            if (i >= paletteAt) break;
            indices.insert(indices.end(), b - 0xC0u, data[i++]);
        } else {
            indices.push_back(b);
        }
    }
    if (indices.size() < wanted) {
        error = "the picture data ends after " + std::to_string(indices.size()) + " of " + std::to_string(wanted) + " pixels";
        return std::nullopt;
    }
    LitPicture picture;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t colour = paletteAt + 1 + 3 * indices[static_cast<std::size_t>(y) * bytesPerLine + x];
            picture.lit[static_cast<std::size_t>(y) * width + x] = Bright({data[colour], data[colour + 1], data[colour + 2]});
        }
    }
    return picture;
}

LitPicture PictureInWindow(const Screenshot& window, int modeWidth, int modeHeight) {
    const double scale = std::min(static_cast<double>(window.width) / modeWidth, static_cast<double>(window.height) / modeHeight);
    const double left = (window.width - modeWidth * scale) / 2;
    const double top = (window.height - modeHeight * scale) / 2;
    const int originX = modeWidth / 2 - LitPicture::kWidth / 2;
    const int originY = modeHeight / 2 - LitPicture::kHeight / 2;
    LitPicture picture;
    for (int y = 0; y < LitPicture::kHeight; ++y) {
        for (int x = 0; x < LitPicture::kWidth; ++x) {
            // The middle of the mode pixel, which scaling with the nearest pixel shows whole.
            const int wx = static_cast<int>(left + (originX + x + 0.5) * scale);
            const int wy = static_cast<int>(top + (originY + y + 0.5) * scale);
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
            known += static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) { return c != '?' && c != ' '; }));
            while (!line.empty() && line.back() == ' ') line.pop_back();
            lines.push_back(line);
        }
        if (known > bestKnown || best.empty()) {
            best = lines;
            bestKnown = known;
        }
    }
    return best;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
    for (std::string line : lines) {
        line.erase(0, line.find_first_not_of(' '));
        if (!line.empty() && line.back() == '_') line.pop_back();
        if (line == text) return true;
    }
    return false;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "|" + line + "\n";
    return text;
}

}  // namespace kestrove::test
