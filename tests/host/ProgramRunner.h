#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrove::test {

// A program started by a test (with every descriptor of the test that is not close-on-exec). It
// is stopped when the test is done with it, and ended by the system if the test itself dies.
class ChildProcess {
public:
    ChildProcess() = default;
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess();

    bool Started() const { return pid_ > 0; }
    bool Running();
    pid_t pid() const { return pid_; }
    // The exit code, or nothing when it has not ended within `timeout` (or died of a signal:
    // then -signal).
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    // SIGTERM, then SIGKILL if it does not go.
    void Stop();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

struct SpawnOptions {
    std::filesystem::path directory;                          // empty: the test's own
    std::map<std::string, std::optional<std::string>> env;   // set, or removed when nothing
    std::filesystem::path output;                             // stdout and stderr; empty: /dev/null
    std::filesystem::path input;                              // stdin; empty: /dev/null
};

ChildProcess Spawn(const std::vector<std::string>& argv, const SpawnOptions& options);

// Environment for SDL windows in the tests. Under AddressSanitizer SDL is kept away from Mesa's
// GL driver: its allocations are still held when SDL unloads it at exit, and the leak report
// then fails every run that opened a window, though none of it is ours. The software renderer,
// with no GL behind the window either, draws the same picture.
std::map<std::string, std::string> SdlTestEnvironment();

// The full path of a program on PATH; nothing when there is none.
std::optional<std::filesystem::path> FindOnPath(const std::string& name);

std::string ReadFile(const std::filesystem::path& file);

}  // namespace kestrove::test
