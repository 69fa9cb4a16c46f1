#pragma once

#include <zlib.h>

#include <string>

#include "core/Result.h"

namespace kestrove {

// Opens a file for reading through zlib (gzip-compressed or plain), but only a regular file: a
// directory opens and reads nothing, and a named pipe would wait for a writer for ever. The
// error is the system's reason ("No such file or directory", "Is a directory") or "not a
// regular file".
[[nodiscard]] Result<gzFile> OpenGzipForReading(const std::string& hostPath);

}  // namespace kestrove
