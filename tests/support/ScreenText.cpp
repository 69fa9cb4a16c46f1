// Reads the text on the Electron screen straight from screen memory.
#include "tests/support/ScreenText.h"

namespace kestrove::test {

namespace {

// ScreenLines copies the 96 glyphs through machine.Peek into a local 768-byte table, so character
// c's row r is at kOsFont + c * 8 + r.
constexpr std::uint16_t kOsFont = 0xC000;  // 8 bytes per character, from the space on
constexpr int kFontCharacters = 96;

struct TextMode {
    int columns;
    int rows;
    int bitsPerPixel;
};

// Indexed straight by display.Mode(). bitsPerPixel is also the number of bytes per cell row, so a
// mode 2 cell (20 columns, 4 bits per pixel) spans 8 x 4 = 32 bytes and a mode 0 cell 8.
constexpr std::array<TextMode, kModeCount> kTextModes{{
    {80, 32, 1}, {40, 32, 2}, {20, 32, 4}, {80, 25, 1}, {40, 32, 1}, {20, 32, 2}, {40, 25, 1},
}};

// One pixel row of a character cell as 8 bits, a bit set wherever the pixel is not colour 0.
std::uint8_t CellRow(const Machine& machine, std::uint32_t address, const TextMode& mode, int screenSize) {
    // Addresses at or past &8000 wrap back by the screen size, as the display wraps: with a screen
    // of &5000 bytes, &8010 reads &3010.
    auto byteAt = [&](std::uint32_t a) {
        if (a >= 0x8000) a -= static_cast<std::uint32_t>(screenSize);
        return machine.Ram()[a];
    };
    if (mode.bitsPerPixel == 1) return byteAt(address);
    std::uint8_t bits = 0;
    const int bytes = mode.bitsPerPixel;  // bytes per cell row: 2 in 4-colour modes, 4 in mode 2
    const int pixelsPerByte = 8 / mode.bitsPerPixel;
    // A cell stores its pixel rows in its first 8 bytes, then the next byte of each row 8 bytes
    // further on, so byte b of pixel row r is at address + 8 * b.
    for (int b = 0; b < bytes; ++b) {
        const std::uint8_t value = byteAt(address + 8u * static_cast<std::uint32_t>(b));
        for (int k = 0; k < pixelsPerByte; ++k) {
            // Pixel k of a byte is any of bits 7 and 3 (shifted right by k) in 2 bits per pixel,
            // or any of bits 7, 5, 3, 1 in 4. Example: 2 bits per pixel, b 1, k 2 sets bit 0x80 >>
            // 6 = 0x02.
            const int mask = mode.bitsPerPixel == 2 ? (0x88 >> k) : (0xAA >> k);
            if (value & mask) bits |= static_cast<std::uint8_t>(0x80 >> (b * pixelsPerByte + k));
        }
    }
    return bits;
}

}  // namespace

std::vector<std::string> ScreenLines(const Machine& machine, const Display& display) {
    const TextMode& mode = kTextModes[display.Mode()];
    const int screenSize = display.Geometry().screenSize;
    const int bytesPerCell = 8 * mode.bitsPerPixel;
    std::array<std::uint8_t, kFontCharacters * 8> font{};
    for (std::size_t i = 0; i < font.size(); ++i) font[i] = machine.Peek(static_cast<std::uint16_t>(kOsFont + i));

    std::vector<std::string> lines;
    for (int row = 0; row < mode.rows; ++row) {
        std::string line;
        for (int column = 0; column < mode.columns; ++column) {
            // Cells follow one another row by row, each bytesPerCell long; CellRow handles any
            // wrap past &8000.
            const std::uint32_t cell = display.ScreenStart() + static_cast<std::uint32_t>((row * mode.columns + column) * bytesPerCell);
            std::array<std::uint8_t, 8> shape{};
            for (int r = 0; r < 8; ++r) shape[r] = CellRow(machine, cell + r, mode, screenSize);
            line += MatchCharacter(shape, font.data());
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The glyph and its inverse both match, so inverted text still reads. A solid block matches the
// space's inverse and reads as ' ', because the first match wins.
char MatchCharacter(const std::array<std::uint8_t, 8>& shape, const std::uint8_t* font) {
    for (int c = 0; c < kFontCharacters; ++c) {
        bool same = true, inverse = true;
        for (int r = 0; r < 8; ++r) {
            same = same && shape[r] == font[c * 8 + r];
            inverse = inverse && shape[r] == static_cast<std::uint8_t>(~font[c * 8 + r]);
        }
        if (same || inverse) return static_cast<char>(' ' + c);
    }
    return '?';
}

bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
    // Taken by copy, since the line is trimmed before comparing.
    for (std::string line : lines) {
        line.erase(0, line.find_first_not_of(' '));
        // Only one trailing '_' is dropped, as the cursor.
        if (!line.empty() && line.back() == '_') line.pop_back();
        if (line == text) return true;
    }
    return false;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    // The '|' at each start makes empty lines and leading spaces visible in a failure message.
    for (const std::string& line : lines) text += "|" + line + "\n";
    return text;
}

std::string ScreenText(const Machine& machine, const Display& display) {
    std::string text;
    for (const std::string& line : ScreenLines(machine, display)) text += line + "\n";
    return text;
}

}  // namespace kestrove::test
