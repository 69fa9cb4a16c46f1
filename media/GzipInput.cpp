/*
 * Opens a host file through zlib only after checking that it is a regular file, then reads it
 * whole into memory, decompressing as it goes. ReadGzipFile opens the file with OpenGzipForReading
 * and grows a byte vector one 64 KB block at a time. After the last read it asks zlib for its
 * error state, to tell a stream that was cut short from one that ended.
 */
#include "media/GzipInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kestrove {

Result<gzFile> OpenGzipForReading(const std::string& hostPath) {
    if (hostPath.empty()) return Error{ErrnoReason(ENOENT)};
    // Opened without waiting, so a pipe cannot block us before we see what it is.
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Error{ErrnoReason(errno)};
    struct stat info {};
    // info starts zeroed, so if fstat fails its mode is 0 and the error is "not a regular file".
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const bool directory = S_ISDIR(info.st_mode);
        ::close(fd);
        return Error{directory ? ErrnoReason(EISDIR) : "not a regular file"};
    }
    // Reads block again from here on.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the gzFile owns fd and gzclose closes it.
    gzFile file = gzdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return Error{ErrnoReason(ENOMEM)};
    }
    return file;
}

Result<std::vector<std::uint8_t>> ReadGzipFile(const std::string& hostPath, std::size_t maxBytes) {
    Result<gzFile> opened = OpenGzipForReading(hostPath);
    if (!opened) return opened.error();
    gzFile stream = opened.value();
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t kBlock = 64 * 1024;
    for (;;) {
        const std::size_t at = bytes.size();
        if (at > maxBytes) break;
        bytes.resize(at + kBlock);
        const int got = gzread(stream, bytes.data() + at, kBlock);
        if (got < 0) {
            gzclose(stream);
            return Error{"damaged compressed data"};
        }
        bytes.resize(at + static_cast<std::size_t>(got));
        if (got == 0) break;
    }
    // A compressed stream that stops before its end reads as far as it goes, then says so.
    int status = Z_OK;
    gzerror(stream, &status);
    gzclose(stream);
    if (status == Z_BUF_ERROR) return Error{"the compressed data is cut short"};
    // maxBytes >> 20 gives whole megabytes, rounded down.
    if (bytes.size() > maxBytes) return Error{"more than " + std::to_string(maxBytes >> 20) + " MB when decompressed"};
    return bytes;
}

}  // namespace kestrove
