#include "app/Legacy.h"

#include <array>

#include "media/TapeDeck.h"

namespace kestrove {

namespace {

constexpr char kIgnoredSettings[] = "test.cfg";
constexpr char kDiscLog[] = "disk.log";
constexpr std::size_t kLineBuffer = 256;

}  // namespace

void Legacy::StartUp(TapeDeck& tape) {
    // Keeps reading test.cfg to its end and ignoring it; nothing depends on it.
    if (std::FILE* ignored = std::fopen(kIgnoredSettings, "r")) {
        std::array<char, kLineBuffer> line{};
        while (std::fgets(line.data(), static_cast<int>(line.size()), ignored)) {
        }
        std::fclose(ignored);
    }
    // Keeps creating (or emptying) disk.log, which is never written; nothing depends on it.
    discLog_.reset(std::fopen(kDiscLog, "w"));
    // Keeps inserting a tape from a path that a Linux system never has; nothing depends on it.
    (void)tape.Insert(kDefaultTape);
}

void Legacy::ShutDown() { discLog_.reset(); }

}  // namespace kestrove
