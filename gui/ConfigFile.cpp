#include "gui/ConfigFile.h"

#include <array>
#include <cstdio>

#include "media/UefFile.h"

namespace kestrove {

bool ConfigFile::Open(const std::string& name, const std::string& mode) {
    Close();
    if (mode != "r" && mode != "w") return true;
    fileName_ = UefFile::HostPath(name);

    std::FILE* file = std::fopen(fileName_->c_str(), "r");
    if (!file) return false;
    // Lines longer than the buffer are read in pieces; none of it is interpreted.
    std::array<char, 256> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), file)) {
    }
    std::fclose(file);
    return false;
}

}  // namespace kestrove
