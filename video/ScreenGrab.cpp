// Screen grabs: the current renderer's frame as a PCX file (version 5, 8 bits per pixel,
// run-length encoded, 256-colour palette at the end) or as a PNG file.
#include "video/ScreenGrab.h"

#include <png.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/AtomicFile.h"
#include "video/FrameSurface.h"

namespace kestrove {

namespace {

constexpr int kHeaderSize = 128;
constexpr std::uint8_t kManufacturer = 10;
constexpr std::uint8_t kVersion = 5;
constexpr std::uint8_t kRunLengthEncoded = 1;
constexpr std::uint8_t kBitsPerPixel = 8;
constexpr std::uint8_t kPaletteMarker = 12;
constexpr int kMaxRun = 63;
constexpr std::uint8_t kRunFlag = 0xC0;  // a byte this high must be written as a run

// The resolution fields: pixels per inch of a frame shown on a 14-inch monitor.
constexpr float kHorizontalDpiPerPixel = 0.0866458788f;
constexpr float kVerticalDpiPerPixel = 0.104370713f;

void Put16(std::uint8_t* at, int value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

// Run-length encodes one row: runs of up to 63 equal bytes, or a single byte below &C0 as itself.
void EncodePcxRow(const std::uint8_t* row, int width, std::vector<std::uint8_t>& out) {
    // Runs stop at 63 because the count must fit in the six bits below the flag.
    for (int x = 0; x < width;) {
        const std::uint8_t value = row[x];
        int run = 1;
        while (run < kMaxRun && x + run < width && row[x + run] == value) ++run;
        // A byte of &C0 or above has its top two bits set, which a reader takes as a count byte,
        // so it is always written as a run, even alone. For example, 5,5,5,&C4 becomes &C3 &05 &C1
        // &C4.
        if (run > 1 || value >= kRunFlag) {
            out.push_back(static_cast<std::uint8_t>(kRunFlag + run));
            out.push_back(value);
        } else {
            out.push_back(value);
        }
        x += run;
    }
}

std::string NextFreeGrabName() {
    // Returns the first number whose stat call fails, so with no grabs yet the name is
    // snap0000.pcx.
    for (int k = 0;; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "snap%04d.pcx", k);
        struct stat info {};
        if (stat(name, &info) != 0) return name;
    }
}

Status WritePcx(const FrameSurface& frame, const Palette& palette, const std::string& path) {
    // The 128-byte header starts zeroed, so every field not set below reads as zero. The encoded
    // rows and the palette are appended after it.
    std::vector<std::uint8_t> bytes(kHeaderSize, 0);
    std::uint8_t* header = bytes.data();
    header[0] = kManufacturer;
    header[1] = kVersion;
    header[2] = kRunLengthEncoded;
    header[3] = kBitsPerPixel;
    // The window fields hold the last coordinate, not the size: a 640-pixel-wide frame stores 639.
    Put16(&header[8], frame.width() - 1);
    Put16(&header[10], frame.height() - 1);
    // The product is truncated. A 640 by 256 frame gives 55 (from 55.45) horizontally and 26 (from
    // 26.72) vertically.
    Put16(&header[12], static_cast<int>(static_cast<float>(frame.width()) * kHorizontalDpiPerPixel));
    Put16(&header[14], static_cast<int>(static_cast<float>(frame.height()) * kVerticalDpiPerPixel));
    header[65] = 1;  // colour planes
    Put16(&header[66], frame.width());
    Put16(&header[68], 1);  // palette information: colour
    Put16(&header[70], frame.width());
    Put16(&header[72], frame.height());

    for (int y = 0; y < frame.height(); ++y) EncodePcxRow(frame.RowPointer(y), frame.width(), bytes);

    // The marker byte comes after the last row, followed by all 256 palette entries as red, green,
    // blue triples.
    bytes.push_back(kPaletteMarker);
    for (const Rgb& colour : palette) {
        bytes.push_back(colour.red);
        bytes.push_back(colour.green);
        bytes.push_back(colour.blue);
    }

    // The whole file is built in memory first and handed over in one write.
    return WriteBytesAtomically(path, bytes);
}

namespace {

// What libpng reported, kept where its error handler can reach it.
struct PngReport {
    char message[160] = "";
};

// Saves libpng's message where WritePng can read it, then jumps back to the setjmp in EncodePng.
// This handler never returns to libpng.
void OnPngError(png_structp png, png_const_charp message) {
    auto* report = static_cast<PngReport*>(png_get_error_ptr(png));
    std::snprintf(report->message, sizeof report->message, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped so that only a fatal error produces a message.
void OnPngWarning(png_structp, png_const_charp) {}

// libpng leaves this function by longjmp on an error, so it holds no object with a destructor.
bool EncodePng(std::FILE* file, const FrameSurface& frame, const png_color* colours, PngReport& report) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &report, OnPngError, OnPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Nonzero only when OnPngError has jumped here. The structures are freed and false is
    // returned, with the reason left in report.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width()), static_cast<png_uint_32>(frame.height()), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // All 256 entries are written, matching one index byte per pixel.
    png_set_PLTE(png, info, colours, PNG_MAX_PALETTE_LENGTH);
    png_write_info(png, info);
    for (int y = 0; y < frame.height(); ++y) png_write_row(png, frame.RowPointer(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Status WritePng(const FrameSurface& frame, const Palette& palette, const std::string& path) {
    // With no frame there is nothing to encode, so this returns an error before any file is
    // opened.
    if (!frame.Exists()) return Error{"there is no picture to grab"};
    std::array<png_color, PNG_MAX_PALETTE_LENGTH> colours{};
    static_assert(std::tuple_size_v<Palette> == PNG_MAX_PALETTE_LENGTH);
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = {palette[i].red, palette[i].green, palette[i].blue};

    return WriteFileAtomically(path, [&](const std::string& temporary) -> Status {
        std::FILE* file = std::fopen(temporary.c_str(), "wb");
        if (!file) return Error{ErrnoReason(errno)};
        PngReport report;
        // errno is cleared so that a value set during encoding can be told apart from an older
        // one. It is read before fclose, which could change it. A system error is preferred over
        // libpng's message.
        errno = 0;
        const bool encoded = EncodePng(file, frame, colours.data(), report);
        const int writeError = errno;
        const bool closed = std::fclose(file) == 0;
        if (!encoded) return Error{writeError ? ErrnoReason(writeError) : std::string(report.message)};
        if (!closed) return Error{ErrnoReason(errno)};
        return Ok();
    });
}

bool IsPngName(const std::string& path) {
    // A path shorter than four characters cannot end in ".png". Only ASCII capitals are folded to
    // lower case.
    if (path.size() < 4) return false;
    std::string extension = path.substr(path.size() - 4);
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == ".png";
}

Status WriteScreenGrab(const FrameSurface& frame, const Palette& palette, const std::string& path) {
    // Any other name, including one with no extension, is written as PCX.
    return IsPngName(path) ? WritePng(frame, palette, path) : WritePcx(frame, palette, path);
}

}  // namespace kestrove
