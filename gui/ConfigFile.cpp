#include "gui/ConfigFile.h"

#include <array>
#include <cstdio>


namespace kestrove {

Status ConfigFile::Open(const std::string& path, const std::string& mode) {
    Close();
    if (mode != "r" && mode != "w") return Error{"mode '" + mode + "' is neither r nor w"};
    fileName_ = path;

    std::FILE* file = std::fopen(fileName_->c_str(), "r");
    if (!file) return Ok();
    // Lines longer than the buffer are read in pieces; none of it is interpreted.
    std::array<char, 256> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), file)) {
    }
    std::fclose(file);
    return Ok();
}

}  // namespace kestrove
