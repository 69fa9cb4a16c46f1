#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "core/Result.h"

namespace kestrove {

// Writes a file so that it is either whole or not there at all: `write` fills a temporary file
// beside `path`, which is forced to the disc and then renamed over `path`. A failure at any step
// leaves the previous file as it was and no temporary file behind. The new file gets the
// permissions of any file the user creates.
[[nodiscard]] Status WriteFileAtomically(const std::string& path,
                                         const std::function<Status(const std::string& temporaryPath)>& write);

// The same for a file whose bytes are all at hand.
[[nodiscard]] Status WriteBytesAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace kestrove
