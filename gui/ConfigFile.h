#pragma once

#include <optional>
#include <string>

#include "core/Result.h"

namespace kestrove {

// The settings file. Nothing is taken from it yet: it is read to its end and its lines are
// discarded, so a missing, empty or malformed file changes nothing.
class ConfigFile {
public:
    // mode "r" or "w" (both only read). A missing file is no error: it holds no settings.
    [[nodiscard]] Status Open(const std::string& path, const std::string& mode);
    void Close() { fileName_.reset(); }

private:
    std::optional<std::string> fileName_;
};

}  // namespace kestrove
