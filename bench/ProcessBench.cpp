// The headless program as a whole process: start-up, boot and a BASIC loop, as a script would
// run it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "bench/BenchSupport.h"

extern char** environ;

namespace kestrove::bench {

namespace {

constexpr int kFrames = 3150;  // 100 to boot and type, then about 60 s of the loop

}  // namespace

Result HeadlessProcess() {
#ifndef KESTROVE_PROGRAM
    return {0, 0, "the kestrove program is not built"};
#else
    namespace fs = std::filesystem;
    Session session;  // a scratch directory with roms/ and data.uef
    if (!session.Prepare()) return {};
    const std::string frames = std::to_string(kFrames);
    std::vector<std::string> arguments{KESTROVE_PROGRAM, "--headless", "--frames", frames,
                                       "--type", "10 A=A+1:GOTO 10\\nRUN\\n"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return {0, 0, "cannot start the program"};
    int status = 0;
    waitpid(pid, &status, 0);
    Result result{FramesToSeconds(kFrames), SecondsSince(start), {}};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result.note = "the program failed";
    return result;
#endif
}

}  // namespace kestrove::bench
