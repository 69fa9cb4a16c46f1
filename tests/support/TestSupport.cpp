/*
 * Locates the shared ROM directory and the build directory from compile-time paths, and reports
 * whether both ROMs are there. ScratchDirectory creates a unique temporary directory and moves the
 * whole process into it for its lifetime, then moves back to the previous directory and deletes
 * the temporary one. ReadPcx and ReadPng decode screen-grab files into pixel arrays, returning
 * nothing rather than failing when a file is absent or malformed.
 */
#include "tests/support/TestSupport.h"

#include <png.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kestrove::test {

namespace fs = std::filesystem;

fs::path SharedDir() { return KESTROVE_SHARED_DIR; }
fs::path BuildDir() { return KESTROVE_BUILD_DIR; }

bool HaveRoms() { return fs::exists(SharedDir() / "roms" / "os.rom") && fs::exists(SharedDir() / "roms" / "basic.rom"); }

ScratchDirectory::ScratchDirectory() : previous_(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "kestrove-test-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so pattern then names the created directory; without
    // one no test can run, hence the abort.
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
    fs::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
    // The error_code overloads keep the destructor from throwing when the directory is already
    // gone.
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    fs::remove_all(path_, ignored);
}

std::optional<PcxImage> ReadPcx(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    constexpr std::size_t kHeader = 128, kPalette = 769;
    // The file needs a 128-byte header and a 769-byte palette block at the end: a marker byte plus
    // 256 RGB triples.
    if (bytes.size() < kHeader + kPalette || bytes[0] != 10) return std::nullopt;
    PcxImage image;
    // The last column plus one: header bytes 8 and 9 of 0x3F and 0x01 give 319 + 1 = 320.
    image.width = (bytes[8] | bytes[9] << 8) + 1;
    image.height = (bytes[10] | bytes[11] << 8) + 1;
    const std::size_t end = bytes.size() - kPalette;
    for (std::size_t at = kHeader; at < end && image.pixels.size() < static_cast<std::size_t>(image.width * image.height);) {
        const std::uint8_t b = bytes[at++];
        // A byte of 0xC0 or more is a count in its low 6 bits, applied to the next byte: 0xC3 0x05
        // gives three 5s. The loop stops at width x height pixels, so padding after them is
        // ignored.
        if (b >= 0xC0 && at < end) image.pixels.insert(image.pixels.end(), b - 0xC0, bytes[at++]);
        else image.pixels.push_back(b);
    }
    if (image.pixels.size() != static_cast<std::size_t>(image.width * image.height) || bytes[end] != 12) return std::nullopt;
    for (int i = 0; i < 256; ++i) image.palette[i] = {bytes[end + 1 + 3 * i], bytes[end + 2 + 3 * i], bytes[end + 3 + 3 * i]};
    return image;
}

std::optional<RgbImage> ReadPng(const fs::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
    // The format is set between begin and finish so that libpng converts any PNG to 8-bit RGB
    // triples.
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    RgbImage picture{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    for (std::size_t at = 0; at + 2 < bytes.size(); at += 3) picture.pixels.push_back({bytes[at], bytes[at + 1], bytes[at + 2]});
    return picture;
}

}  // namespace kestrove::test
