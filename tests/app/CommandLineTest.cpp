// The command line: parsing, and whole runs of the real program without a window.
#include <sys/stat.h>

#include <fstream>

#include "app/CommandLine.h"
#include "media/Snapshot.h"
#include "tests/host/ElectronPicture.h"
#include "tests/host/ProgramRunner.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::variant<CommandLine, std::string> Parse(std::vector<const char*> arguments) {
    return ParseCommandLine(std::span<const char* const>(arguments.data(), arguments.size()));
}

TEST(CommandLine, ReadsEveryOption) {
    const auto parsed = Parse({"--headless", "--frames", "150", "--type", "PRINT 6*7\\n", "--grab", "out.pcx", "--timing", "hardware",
                               "game.uef"});
    ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed)) << std::get<std::string>(parsed);
    const CommandLine& line = std::get<CommandLine>(parsed);
    EXPECT_TRUE(line.headless);
    EXPECT_EQ(line.frames, 150u);
    EXPECT_EQ(line.type, "PRINT 6*7\n") << "backslash n is RETURN";
    EXPECT_EQ(line.grab, "out.pcx");
    EXPECT_EQ(line.file, "game.uef");
    EXPECT_EQ(line.timing, TimingModel::kHardware);
    EXPECT_FALSE(line.windowed);
}

TEST(CommandLine, RefusesBadOptionsNamingThem) {
    const struct {
        std::vector<const char*> arguments;
        const char* mentioned;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--frames"}, "--frames"},
        {{"--frames", "ten"}, "ten"},
        {{"--frames", "0"}, "--frames"},
        {{"--frames", "12x"}, "12x"},
        {{"--type"}, "--type"},
        {{"--grab"}, "--grab"},
        {{"--timing"}, "--timing"},
        {{"--timing", "fast"}, "fast"},
        {{"a.uef", "b.uef"}, "b.uef"},
    };
    for (const auto& c : cases) {
        const auto parsed = Parse(c.arguments);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << "accepted " << c.arguments[0];
        EXPECT_NE(std::get<std::string>(parsed).find(c.mentioned), std::string::npos) << std::get<std::string>(parsed);
    }
}

// The real program run headless in a working directory of its own.
class HeadlessProgram : public ::testing::Test {
protected:
    void SetUp() override {
        KESTROVE_REQUIRE_ROMS();
        ASSERT_TRUE(fs::exists(KESTROVE_PROGRAM)) << "the program is not built";
        PrepareProgramDirectory(fs::current_path());
    }

    // Runs the program to its end; its exit code, its output in `output`.
    int Run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), KESTROVE_PROGRAM);
        SpawnOptions options;
        options.directory = fs::current_path();
        options.output = "output.txt";
        ChildProcess child = Spawn(arguments, options);
        const std::optional<int> code = child.Wait(120s);
        output = ReadFile("output.txt");
        return code.value_or(-999);
    }

    std::vector<std::string> GrabText(const fs::path& grab) {
        std::string error;
        const std::optional<LitPicture> picture = ReadPcxGrab(grab, error);
        EXPECT_TRUE(picture) << error;
        return picture ? ReadMode6Text(*picture) : std::vector<std::string>{};
    }

    ScratchDirectory directory;
    std::string output;
};

TEST_F(HeadlessProgram, TypesAndGrabsTheScreen) {
    ASSERT_EQ(Run({"--headless", "--frames", "150", "--type", "PRINT 6*7\\n", "--grab", "out.pcx"}), 0) << output;
    const std::vector<std::string> lines = GrabText("out.pcx");
    EXPECT_TRUE(HasLine(lines, "42")) << Joined(lines);
}

TEST_F(HeadlessProgram, RunsTheProgramOfATapeGivenAsFile) {
    std::ofstream("prog.bin", std::ios::binary) << [] {
        const std::vector<std::uint8_t> program = TokenisedBasic("10 PRINT \"FROM TAPE \";6*7\n");
        return std::string(program.begin(), program.end());
    }();
    ASSERT_EQ(RunUefmaketape("tape.uef PROG:FFFF0E00:FFFF8023:prog.bin"), 0);
    ASSERT_EQ(Run({"--headless", "--frames", "2000", "--type", "CHAIN \"\"\\n", "--grab", "tape.pcx", "tape.uef"}), 0)
        << output;
    const std::vector<std::string> lines = GrabText("tape.pcx");
    EXPECT_TRUE(HasLine(lines, "FROM TAPE 42")) << Joined(lines);
}

TEST_F(HeadlessProgram, ResumesASnapshotGivenAsFile) {
    {
        TestEmulator machine;
        ASSERT_TRUE(machine.Boot());
        RunFrames(machine.emu, 100);
        RunFrames(machine.emu, TypeText(machine.host, "X%=1234\n") + 10);
        // The machine works in a directory of its own.
        ASSERT_TRUE(SaveSnapshot(machine.emu.machine, (directory.path() / "state.uef").string()));
    }
    ASSERT_EQ(Run({"--headless", "--frames", "150", "--type", "PRINT X%\\n", "--grab", "state.pcx", "state.uef"}), 0)
        << output;
    const std::vector<std::string> lines = GrabText("state.pcx");
    EXPECT_TRUE(HasLine(lines, "1234")) << Joined(lines);
}

TEST_F(HeadlessProgram, RefusesWhatItCannotDoBeforeStarting) {
    std::ofstream("notes.txt") << "not a UEF";
    ASSERT_EQ(mkfifo("pipe.uef", 0600), 0) << "a named pipe must be refused, not waited on";
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--frames", "x"}, "--frames"},
        {{"--headless", "--type", "~"}, "no key for '~'"},
        {{"--headless", "notes.txt"}, "cannot open 'notes.txt': not a UEF file"},
        {{"--headless", "missing.uef"}, "cannot open 'missing.uef': No such file or directory"},
        {{"--headless", "pipe.uef"}, "cannot open 'pipe.uef': not a regular file"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.arguments), 2) << c.arguments[0];
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        EXPECT_FALSE(fs::exists("6502.log")) << "nothing may start: " << c.arguments[0];
    }
    EXPECT_EQ(Run({"--version"}), 0);
    EXPECT_NE(output.find("Kestrove"), std::string::npos);
}

}  // namespace
}  // namespace kestrove::test
