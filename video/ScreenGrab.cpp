// Screen grabs: the current renderer's frame as a PCX file (version 5, 8 bits per pixel,
// run-length encoded, 256-colour palette at the end).
#include "video/ScreenGrab.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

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
    for (int x = 0; x < width;) {
        const std::uint8_t value = row[x];
        int run = 1;
        while (run < kMaxRun && x + run < width && row[x + run] == value) ++run;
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
    for (int k = 0;; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "snap%04d.pcx", k);
        struct stat info {};
        if (stat(name, &info) != 0) return name;
    }
}

Status WritePcx(const FrameSurface& frame, const Palette& palette, const std::string& path) {
    std::vector<std::uint8_t> bytes(kHeaderSize, 0);
    std::uint8_t* header = bytes.data();
    header[0] = kManufacturer;
    header[1] = kVersion;
    header[2] = kRunLengthEncoded;
    header[3] = kBitsPerPixel;
    Put16(&header[8], frame.width() - 1);
    Put16(&header[10], frame.height() - 1);
    Put16(&header[12], static_cast<int>(static_cast<float>(frame.width()) * kHorizontalDpiPerPixel));
    Put16(&header[14], static_cast<int>(static_cast<float>(frame.height()) * kVerticalDpiPerPixel));
    header[65] = 1;  // colour planes
    Put16(&header[66], frame.width());
    Put16(&header[68], 1);  // palette information: colour
    Put16(&header[70], frame.width());
    Put16(&header[72], frame.height());

    for (int y = 0; y < frame.height(); ++y) EncodePcxRow(frame.RowPointer(y), frame.width(), bytes);

    bytes.push_back(kPaletteMarker);
    for (const Rgb& colour : palette) {
        bytes.push_back(colour.red);
        bytes.push_back(colour.green);
        bytes.push_back(colour.blue);
    }

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return Error{ErrnoReason(errno)};
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return Ok();
    const int error = written ? errno : writeError;
    std::remove(path.c_str());
    return Error{ErrnoReason(error)};
}

}  // namespace kestrove
