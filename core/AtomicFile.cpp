#include "core/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kestrove {

namespace {

// Forces a completed file to the disc, so that the rename never replaces the old file with one
// that a crash could still lose.
bool SyncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

Status WriteFileAtomically(const std::string& path, const std::function<Status(const std::string&)>& write) {
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return Error{ErrnoReason(errno)};
    // mkstemp makes the file private; the result gets the permissions of any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);

    Status written = write(temporary);
    if (written && !SyncFile(temporary)) written = Error{ErrnoReason(errno)};
    if (written && std::rename(temporary.c_str(), path.c_str()) != 0) written = Error{ErrnoReason(errno)};
    if (!written) std::remove(temporary.c_str());
    return written;
}

Status WriteBytesAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    return WriteFileAtomically(path, [bytes](const std::string& temporary) -> Status {
        std::FILE* file = std::fopen(temporary.c_str(), "wb");
        if (!file) return Error{ErrnoReason(errno)};
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        const int writeError = errno;
        if (std::fclose(file) != 0 || !written) return Error{ErrnoReason(written ? errno : writeError)};
        return Ok();
    });
}

}  // namespace kestrove
