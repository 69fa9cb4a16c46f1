#pragma once

#include <zlib.h>

#include <string>

namespace kestrove {

// Opens a file for reading through zlib (gzip-compressed or plain), but only a regular file: a
// directory opens and reads nothing, and a named pipe would wait for a writer for ever. Null when
// the file is missing, unreadable or not a regular file.
gzFile OpenGzipForReading(const std::string& hostPath);

}  // namespace kestrove
