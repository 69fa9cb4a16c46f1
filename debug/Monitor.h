// The monitor: a line-at-a-time command interpreter over a DebugTarget, for a terminal or a script.
//
// The monitor drives the machine itself. The program, once the machine is stopped (at start, or
// because a key in the window asked for the monitor), calls Session(), which shows the registers
// and then reads commands until the user quits, the input ends or the machine quits. Commands that
// let the machine go (c, f, s, n) call DebugTarget::Run synchronously, with the monitor's own
// breakpoints and watchpoints, and report why it stopped when it returns. The target's Run does
// the per-frame work of the program's frame loop (keys, host messages, pacing) while it runs, and
// returns StopReason::kInterrupted when the user asks for the monitor from the window.
#pragma once

#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "debug/DebugTarget.h"
#include "debug/Disassembler.h"
#include "debug/Symbols.h"

namespace kestrove {

enum class MonitorExit {
    kQuitCommand,  // q: the target has been told to quit
    kEndOfInput,   // the input ended: the target has been told to quit
    kMachineQuit,  // the machine ended the program while it ran (F12, the window closed)
};

inline constexpr std::size_t kMaxCommandLine = 1024;

class Monitor {
public:
    Monitor(DebugTarget& target, std::istream& input, std::ostream& output);
    ~Monitor();
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    // Shows the registers and the next instruction, then prompts with "> " and executes commands
    // one a line until the session ends.
    MonitorExit Session();

    // The names used in and accepted by every command; the program may load some before Session.
    SymbolTable& Symbols() { return symbols_; }

private:
    using Arguments = std::vector<std::string_view>;
    struct CommandEntry;
    static const CommandEntry kCommands[];
    class Printer;

    // Reads one line of at most kMaxCommandLine characters; nothing at the end of the input.
    std::optional<std::string> ReadLine();
    void Execute(std::string_view line);

    void Registers(const Arguments&, std::string_view);
    void Step(const Arguments&, std::string_view);
    void StepOver(const Arguments&, std::string_view);
    void Continue(const Arguments&, std::string_view);
    void Frames(const Arguments&, std::string_view);
    void SetBreakpoint(const Arguments&, std::string_view);
    void DeleteBreakpoint(const Arguments&, std::string_view);
    void ListBreakpoints(const Arguments&, std::string_view);
    void WatchWrites(const Arguments&, std::string_view);
    void WatchReads(const Arguments&, std::string_view);
    void DeleteWatchpoint(const Arguments&, std::string_view);
    void ListWatchpoints(const Arguments&, std::string_view);
    void DumpMemory(const Arguments&, std::string_view);
    void EnterMemory(const Arguments&, std::string_view);
    void DisassembleRange(const Arguments&, std::string_view);
    void SetRegister(const Arguments&, std::string_view);
    void ShowUla(const Arguments&, std::string_view);
    void Trace(const Arguments&, std::string_view);
    void LoadSymbols(const Arguments&, std::string_view);
    void Quit(const Arguments&, std::string_view);
    void Help(const Arguments&, std::string_view);

    // Parsers for arguments: each prints one line and gives nothing when the argument is bad.
    std::optional<std::uint16_t> ParseAddress(std::string_view text);
    std::optional<std::uint32_t> ParseCount(std::string_view text, std::uint32_t max);
    // An address and an optional length (default `length`), the range clipped at &FFFF.
    std::optional<std::pair<std::uint16_t, std::uint32_t>> ParseRange(const Arguments& arguments, std::uint32_t length);

    // Runs the target, echoing the first `echo` instructions as step lines, and reports the stop.
    RunOutcome RunTarget(RunRequest request, std::uint64_t echo);
    void ReportStop(const RunOutcome& outcome);
    void WatchRange(const Arguments& arguments, std::uint8_t flag);
    void ListHooks(std::uint8_t flag, std::string_view kind);
    void PrintRegisters();
    void CloseTrace();
    Disassembly DisassembleAt(std::uint16_t address) const;
    std::string AddressName(std::uint16_t address) const;

    DebugTarget& target_;
    std::istream& input_;
    std::ostream& out_;
    SymbolTable symbols_;
    DebugHooks hooks_;
    std::unique_ptr<Printer> printer_;
    std::string repeat_;  // the last s or n command, which an empty line repeats
    std::optional<MonitorExit> exit_;
};

}  // namespace kestrove
