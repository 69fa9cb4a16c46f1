/*
 * Starts test programs with fork and execve, using the environment, working directory and standard
 * streams the caller chooses, and tracks each one through a ChildProcess. Spawn builds every
 * string and pointer array before forking, so the child only makes system calls before execve.
 * ChildProcess polls with waitpid and records the result once: the exit code, or -signal. Stop
 * escalates from SIGTERM to SIGKILL. Destroying a ChildProcess, or move-assigning over it, stops
 * its program first. FindOnPath resolves bare program names for Spawn, and ReadFile reads a whole
 * file as bytes.
 */
#include "tests/host/ProgramRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace kestrove::test {

namespace fs = std::filesystem;

// The program this object holds is stopped before it takes the other's pid. The other is left with
// -1, so its destructor and Stop do nothing.
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        Stop();
        pid_ = other.pid_;
        status_ = other.status_;
        other.pid_ = -1;
    }
    return *this;
}

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::Running() {
    // Once status_ is set the child has been reaped, so waitpid is never called on that pid again.
    if (pid_ <= 0 || status_) return false;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs. Any result other than the pid, -1
    // included, counts as still running.
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    // A child that calls exit(3) gives 3; one killed by SIGTERM (15) gives -15.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return false;
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Polls every 20 ms. A never-started process is not Running, so Wait returns the empty status_
    // at once.
    while (Running()) {
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

void ChildProcess::Stop() {
    if (!Running()) return;
    kill(pid_, SIGTERM);
    // Wait has a value only once the child has ended; then SIGKILL is not needed.
    if (Wait(std::chrono::seconds(5))) return;
    kill(pid_, SIGKILL);
    Wait(std::chrono::seconds(5));
}

ChildProcess Spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
    // An empty argv gives an unstarted ChildProcess, whose Started() is false.
    if (argv.empty()) return ChildProcess();
    // Everything the child needs is made before the fork: after it, only system calls.
    std::map<std::string, std::string> env;
    // The test's own environment is the base; an entry without '=' is dropped.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto equals = entry.find('=');
        if (equals != std::string::npos) env[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    // Caller entries override inherited ones; an empty optional removes the variable.
    for (const auto& [name, value] : options.env) {
        if (value) env[name] = *value;
        else env.erase(name);
    }
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);
    std::vector<char*> envp;
    // envp and argp point into envStrings and args, which stay alive on this stack through fork
    // and execve.
    for (std::string& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    // execve does not search PATH, so a bare name is resolved here. A name not found gives an
    // unstarted ChildProcess.
    if (args[0].find('/') == std::string::npos) {
        const auto found = FindOnPath(args[0]);
        if (!found) return ChildProcess();
        args[0] = found->string();
    }
    std::vector<char*> argp;
    for (std::string& s : args) argp.push_back(s.data());
    argp.push_back(nullptr);
    const std::string output = options.output.empty() ? "/dev/null" : options.output.string();
    const std::string directory = options.directory.string();
    // Taken before fork so the child can tell whether the parent died before PR_SET_PDEATHSIG was
    // in place.
    const pid_t parent = getpid();

    const pid_t pid = fork();
    // In the parent, a failed fork (-1) becomes an unstarted ChildProcess.
    if (pid != 0) return ChildProcess(pid > 0 ? pid : -1);

    // A test that dies takes its programs and X servers with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    const int in = open(options.input.empty() ? "/dev/null" : options.input.c_str(), O_RDONLY);
    // stdout and stderr share this one truncated file, so their output interleaves in order.
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
        dup2(out, STDERR_FILENO) < 0)
        _exit(127);
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
    execve(argp[0], argp.data(), envp.data());
    // Reached only if execve failed. _exit skips the parent's atexit handlers and buffered output
    // copied into the child.
    _exit(127);
}

std::map<std::string, std::string> SdlTestEnvironment() {
#if defined(__SANITIZE_ADDRESS__)
    return {{"SDL_RENDER_DRIVER", "software"}, {"SDL_FRAMEBUFFER_ACCELERATION", "0"}};
#else
    return {};
#endif
}

std::optional<fs::path> FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::stringstream directories(path);
    std::string directory;
    // An empty PATH entry yields the bare name, which access checks relative to the current
    // directory.
    while (std::getline(directories, directory, ':')) {
        const fs::path candidate = fs::path(directory) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace kestrove::test
