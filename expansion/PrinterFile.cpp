#include "expansion/PrinterFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kestrove {

Status PrinterFile::Open(const std::string& path) {
    if (path.empty()) return Error{ErrnoReason(ENOENT)};
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return Error{path + ": " + (S_ISDIR(info.st_mode) ? ErrnoReason(EISDIR) : std::string("not a regular file"))};
    // Opened without waiting, so that a pipe with no reader cannot block us before we see what
    // it is.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return Error{path + ": " + ErrnoReason(errno)};
    // Checked again on what was opened, in case the file changed in between.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Error{path + ": not a regular file"};
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    Close();
    fd_ = fd;
    path_ = path;
    failure_ = Ok();
    return Ok();
}

void PrinterFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void PrinterFile::Print(std::uint8_t byte) {
    if (fd_ < 0) return;
    for (;;) {
        const ssize_t written = ::write(fd_, &byte, 1);
        if (written == 1) return;
        if (written < 0 && errno == EINTR) continue;
        failure_ = Error{path_ + ": " + (written < 0 ? ErrnoReason(errno) : std::string("the file takes no more"))};
        Close();
        return;
    }
}

}  // namespace kestrove
