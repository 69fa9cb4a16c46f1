#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Result.h"

namespace kestrove {

// Opens a file for reading through zlib (gzip-compressed or plain), but only a regular file: a
// directory opens and reads nothing, and a named pipe would wait for a writer for ever. The
// error is the system's reason ("No such file or directory", "Is a directory") or "not a
// regular file".
[[nodiscard]] Result<gzFile> OpenGzipForReading(const std::string& hostPath);

// The whole of such a file, decompressed; more than `maxBytes` is refused ("more than N MB when
// decompressed", reading no further than one block past the limit), and so is a compressed
// stream that is damaged or cut short.
[[nodiscard]] Result<std::vector<std::uint8_t>> ReadGzipFile(const std::string& hostPath, std::size_t maxBytes);

}  // namespace kestrove
