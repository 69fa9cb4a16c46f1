// mkdisc: makes an empty formatted disc image of the kind its name's extension gives.
//
//   mkdisc FILE
//
// .ssd and .dsd: DFS, an empty catalogue of 80 tracks on each side; .adf and .ads: ADFS S (40
// tracks); .adm: ADFS M (80 tracks); .adl: ADFS L (80 tracks, two sides); .mmb: an SD card
// image for MMFS, 511 empty DFS discs. An existing file is never replaced. Exit status: 0 made,
// 1 the file could not be made, 2 bad arguments.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

#include "media/DiscImage.h"
#include "media/SdCardImage.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitBadArguments = 2;
constexpr char kUsage[] =
    "usage: mkdisc FILE  (FILE ends in .ssd, .dsd, .adf, .ads, .adm, .adl or .mmb; it must not exist)";

bool IsMmbName(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".mmb";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]).empty() || argv[1][0] == '-') {
        std::fprintf(stderr, "%s\n", kUsage);
        return kExitBadArguments;
    }
    const std::string path = argv[1];
    if (IsMmbName(path)) {
        if (const kestrove::Status made = kestrove::MakeBlankMmb(path); !made) {
            std::fprintf(stderr, "mkdisc: %s: %s\n", path.c_str(), made.reason().c_str());
            return kExitFailed;
        }
        std::printf("%s: a blank MMB (%d empty DFS discs) for an SD card\n", path.c_str(), kestrove::kMmbDiscs);
        return 0;
    }
    const std::optional<kestrove::DiscFormat> format = kestrove::DiscFormatForName(path);
    if (!format || *format == kestrove::DiscFormat::kUef) {
        std::fprintf(stderr, "mkdisc: %s: the name must end in .ssd, .dsd, .adf, .ads, .adm, .adl or .mmb\n", path.c_str());
        return kExitBadArguments;
    }
    if (const kestrove::Status made = kestrove::MakeBlankDisc(path); !made) {
        std::fprintf(stderr, "mkdisc: %s: %s\n", path.c_str(), made.reason().c_str());
        return kExitFailed;
    }
    std::printf("%s: a blank %s disc\n", path.c_str(), std::string(kestrove::DiscFormatName(*format)).c_str());
    return 0;
}
