#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/HostDisplay.h"

namespace kestrove::test {

// ../shared beside the checkout: the real ROMs and the CPU test programs.
std::filesystem::path SharedDir();
std::filesystem::path BuildDir();
bool HaveRoms();

#define KESTROVE_REQUIRE_ROMS() \
    if (!::kestrove::test::HaveRoms()) GTEST_SKIP() << "needs the Electron ROMs in " << ::kestrove::test::SharedDir() / "roms"

// A fresh working directory for one test; the process works inside it until it is removed.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// A PCX file as the screen grab writes it.
struct PcxImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width x height palette indices
    Palette palette{};
    std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
// Nothing when the file is missing or malformed.
std::optional<PcxImage> ReadPcx(const std::filesystem::path& file);

// A picture as colours.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    const Rgb& At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
// A PNG file, read with libpng; nothing when the file is missing or not a PNG.
std::optional<RgbImage> ReadPng(const std::filesystem::path& file);

}  // namespace kestrove::test
