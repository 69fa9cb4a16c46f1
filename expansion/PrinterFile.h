#pragma once

#include <cstdint>
#include <string>

#include "core/Result.h"

namespace kestrove {

// The printer on a Centronics port, as a file: each byte printed is added to the end of the
// file as it comes, so what was printed is there even if the program stops without closing it.
// An existing file is added to, never emptied.
class PrinterFile {
public:
    PrinterFile() = default;
    ~PrinterFile() { Close(); }
    PrinterFile(const PrinterFile&) = delete;
    PrinterFile& operator=(const PrinterFile&) = delete;

    // Prints into `path` from now on. Only a regular file (or a new one) is taken: a pipe or a
    // device could hold the emulator up. On failure the file printed to so far stays open.
    [[nodiscard]] Status Open(const std::string& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

    // One byte printed. When the file cannot take it (the disc is full) the file is closed, and
    // Failure says why, until the next Open.
    void Print(std::uint8_t byte);
    const Status& Failure() const { return failure_; }

private:
    int fd_ = -1;
    std::string path_;
    Status failure_;
};

}  // namespace kestrove
