// mkdisc: makes an empty formatted disc image of the kind its name's extension gives.
//
//   mkdisc FILE
//
// .ssd and .dsd: DFS, an empty catalogue of 80 tracks on each side; .adf and .ads: ADFS S (40
// tracks); .adm: ADFS M (80 tracks); .adl: ADFS L (80 tracks, two sides). An existing file is
// never replaced. Exit status: 0 made, 1 the file could not be made, 2 bad arguments.
#include <cstdio>
#include <string>

#include "media/DiscImage.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitBadArguments = 2;
constexpr char kUsage[] =
    "usage: mkdisc FILE  (FILE ends in .ssd, .dsd, .adf, .ads, .adm or .adl; it must not exist)";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]).empty() || argv[1][0] == '-') {
        std::fprintf(stderr, "%s\n", kUsage);
        return kExitBadArguments;
    }
    const std::string path = argv[1];
    const std::optional<kestrove::DiscFormat> format = kestrove::DiscFormatForName(path);
    if (!format || *format == kestrove::DiscFormat::kUef) {
        std::fprintf(stderr, "mkdisc: %s: the name must end in .ssd, .dsd, .adf, .ads, .adm or .adl\n", path.c_str());
        return kExitBadArguments;
    }
    if (const kestrove::Status made = kestrove::MakeBlankDisc(path); !made) {
        std::fprintf(stderr, "mkdisc: %s: %s\n", path.c_str(), made.reason().c_str());
        return kExitFailed;
    }
    std::printf("%s: a blank %s disc\n", path.c_str(), std::string(kestrove::DiscFormatName(*format)).c_str());
    return 0;
}
