#include "media/GzipInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kestrove {

Result<gzFile> OpenGzipForReading(const std::string& hostPath) {
    if (hostPath.empty()) return Error{ErrnoReason(ENOENT)};
    // Opened without waiting, so a pipe cannot block us before we see what it is.
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Error{ErrnoReason(errno)};
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const bool directory = S_ISDIR(info.st_mode);
        ::close(fd);
        return Error{directory ? ErrnoReason(EISDIR) : "not a regular file"};
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    gzFile file = gzdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return Error{ErrnoReason(ENOMEM)};
    }
    return file;
}

}  // namespace kestrove
