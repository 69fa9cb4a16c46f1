// The monitor's commands, its trace file and its reports of why the machine stopped.
#include "debug/Monitor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "debug/TextFields.h"

namespace kestrove {
namespace {

// StepOver compares the byte at PC with this to decide whether to step over a subroutine call.
constexpr std::uint8_t kOpcodeJsr = 0x20;
constexpr std::uint32_t kDefaultDumpLength = 0x80;
constexpr std::uint32_t kDefaultListingLength = 0x10;
// This is given to setvbuf so trace lines are written in 64 KiB blocks rather than one call per
// instruction.
constexpr std::size_t kTraceBufferSize = 1 << 16;

// snprintf truncates anything longer than 95 characters rather than overrunning the buffer.
std::string Format(const char* format, auto... values) {
    char text[96];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// "A=00 X=00 Y=00 S=FD P=nv-bdIzc": a capital for each flag set; bit 5 has no flag.
std::string RegisterText(const CpuRegisters& r) {
    char flags[9] = "nv-bdizc";
    for (int bit = 0; bit < 8; ++bit) {
        char& letter = flags[7 - bit];
        if (bit != 5 && (r.p >> bit & 1)) letter = static_cast<char>(letter - 'a' + 'A');
    }
    return Format("A=%02X X=%02X Y=%02X S=%02X P=%s", r.a, r.x, r.y, r.s, flags);
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Text with one of these prefixes is always parsed as a number and never looked up as a symbol.
bool HasNumberPrefix(std::string_view text) {
    return text.starts_with('&') || text.starts_with('$') || text.starts_with("0x") || text.starts_with("0X");
}

// Lets unique_ptr close a FILE when the pointer is reset or destroyed.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// Prints the instructions a run executes: the first few as step lines, and all of them to the
// trace file while one is open.
class Monitor::Printer final : public InstructionObserver {
public:
    // Holds references only, so the target, the symbol table and the stream must outlive the
    // printer.
    Printer(const DebugTarget& target, const SymbolTable& symbols, std::ostream& out)
        : target_(target), symbols_(symbols), out_(out) {}

    // Returns before disassembling when neither step lines nor a trace are wanted, so an observed
    // run does no extra work per instruction. Step lines count `echo` down to zero. Trace lines
    // pad the listing to 36 columns so the register and cycle fields line up.
    void BeforeInstruction(const CpuRegisters& registers, std::uint64_t cycles) override {
        if (echo == 0 && !trace) return;
        const std::string listing = FormatListingLine(
            Disassemble(registers.pc, [this](std::uint16_t a) { return target_.Peek(a); }, &symbols_));
        if (echo != 0) {
            out_ << listing << '\n';
            --echo;
        }
        if (trace) {
            std::fprintf(trace.get(), "%-36s %s CYC=%llu\n", listing.c_str(), RegisterText(registers).c_str(),
                         static_cast<unsigned long long>(cycles));
        }
    }

    // RunTarget sets this before a run and zeroes it after, so a count left over from a run that
    // stopped early never carries into the next run.
    std::uint64_t echo = 0;  // step lines still to print
    std::vector<char> traceBuffer;  // outlives `trace`, which closes through it
    // This is destroyed before `traceBuffer` because members are destroyed in reverse order, so
    // the final flush still has its buffer.
    std::unique_ptr<std::FILE, FileCloser> trace;
    // Kept for the messages CloseTrace prints.
    std::string traceName;

private:
    const DebugTarget& target_;
    const SymbolTable& symbols_;
    std::ostream& out_;
};

// One monitor command. Execute matches `name` against the lowercased first word and checks the
// argument count against the two bounds before calling `run`. `usage` is printed when the count is
// out of range, and `help` is printed by Help.
struct Monitor::CommandEntry {
    std::string_view name;
    void (Monitor::*run)(const Arguments&, std::string_view rest);
    std::size_t minArguments;
    std::size_t maxArguments;
    std::string_view usage;
    std::string_view help;
};

// A line passed to a command has at most kMaxCommandLine characters, so it cannot hold more words
// than this; as an upper bound it means no limit.
constexpr std::size_t kAny = kMaxCommandLine;

// Searched in order by name. This order is also the order of the help listing; "h" and "?" share
// one handler, and Help prints only the "h" entry.
const Monitor::CommandEntry Monitor::kCommands[] = {
    {"r", &Monitor::Registers, 0, 0, "r", "registers and the next instruction"},
    {"s", &Monitor::Step, 0, 1, "s [N]", "step N instructions (1)"},
    {"n", &Monitor::StepOver, 0, 0, "n", "step, running a JSR's subroutine through to its return"},
    {"c", &Monitor::Continue, 0, 0, "c", "continue until a breakpoint or watchpoint"},
    {"f", &Monitor::Frames, 0, 1, "f [N]", "run N frames (1)"},
    {"b", &Monitor::SetBreakpoint, 1, 1, "b ADDR", "set a breakpoint"},
    {"bd", &Monitor::DeleteBreakpoint, 1, 1, "bd ADDR", "delete a breakpoint"},
    {"bl", &Monitor::ListBreakpoints, 0, 0, "bl", "list the breakpoints"},
    {"w", &Monitor::WatchWrites, 1, 2, "w ADDR [LEN]", "stop after writes to LEN bytes (1)"},
    {"wr", &Monitor::WatchReads, 1, 2, "wr ADDR [LEN]", "stop after reads of LEN bytes (1)"},
    {"wd", &Monitor::DeleteWatchpoint, 1, 2, "wd ADDR [LEN]", "delete the watchpoints on LEN bytes (1)"},
    {"wl", &Monitor::ListWatchpoints, 0, 0, "wl", "list the watchpoints"},
    {"m", &Monitor::DumpMemory, 1, 2, "m ADDR [LEN]", "show LEN bytes of memory (&80)"},
    {"e", &Monitor::EnterMemory, 2, kAny, "e ADDR BYTE...", "write bytes to memory"},
    {"d", &Monitor::DisassembleRange, 0, 2, "d [ADDR] [N]", "disassemble N instructions (&10) from ADDR (PC)"},
    {"reg", &Monitor::SetRegister, 2, 2, "reg NAME VALUE", "set A, X, Y, S, P or PC"},
    {"ula", &Monitor::ShowUla, 0, 0, "ula", "the ULA's mode, screen, interrupts, ROM and palette"},
    {"trace", &Monitor::Trace, 1, kAny, "trace on FILE | trace off", "write every instruction run to FILE"},
    {"sym", &Monitor::LoadSymbols, 1, kAny, "sym FILE", "load symbols from name = &ADDR lines"},
    {"q", &Monitor::Quit, 0, 0, "q", "quit the program"},
    {"h", &Monitor::Help, 0, 0, "h or ?", "this help"},
    {"?", &Monitor::Help, 0, 0, "h or ?", "this help"},
};

// The printer shares the monitor's symbol table and output stream, so symbols loaded later show up
// in step and trace lines.
Monitor::Monitor(DebugTarget& target, std::istream& input, std::ostream& output)
    : target_(target), input_(input), out_(output), printer_(std::make_unique<Printer>(target, symbols_, output)) {}

Monitor::~Monitor() = default;

// Loops until a command or a reported stop sets `exit_`: q sets it, and a run that ends in kQuit
// sets it in ReportStop. If input ends, the monitor also ends the machine, as q does. Any open
// trace is closed on every way out.
MonitorExit Monitor::Session() {
    exit_.reset();
    PrintRegisters();
    while (!exit_) {
        out_ << "> " << std::flush;
        const std::optional<std::string> line = ReadLine();
        if (!line) {
            out_ << '\n';
            target_.Quit();
            exit_ = MonitorExit::kEndOfInput;
            break;
        }
        Execute(*line);
    }
    CloseTrace();
    out_.flush();
    return *exit_;
}

// Returns nullopt only when input ends before any character is read, so a last line without a
// newline is still run. At most kMaxCommandLine + 1 characters are kept, which lets Execute tell
// that an overlong line was cut.
std::optional<std::string> Monitor::ReadLine() {
    std::string line;
    char c;
    bool any = false;
    while (input_.get(c)) {
        any = true;
        if (c == '\n') return line;
        // Past the limit the rest of the line is read and dropped; one character more marks it.
        if (line.size() <= kMaxCommandLine) line += c;
    }
    if (!any) return std::nullopt;
    return line;
}

void Monitor::Execute(std::string_view line) {
    // An overlong line clears the repeat, so pressing Enter next does not rerun an earlier step.
    if (line.size() > kMaxCommandLine) {
        out_ << "line longer than " << kMaxCommandLine << " characters\n";
        repeat_.clear();
        return;
    }
    line = Trim(line);
    if (line.empty()) {
        // The repeat is copied first because the nested call reassigns `repeat_`. Reassigning it
        // would free the buffer that `line` and the argument views point into.
        if (!repeat_.empty()) Execute(std::string(repeat_));
        return;
    }
    const Arguments words = SplitWords(line);
    const std::string name = Lower(words[0]);
    const Arguments arguments(words.begin() + 1, words.end());
    // This is the text after the command word. The trace and sym commands take file names from it
    // so that names containing spaces survive word splitting.
    const std::string_view rest = Trim(line.substr(words[0].size()));
    // Only s and n are remembered for the empty-line repeat; any other command clears it.
    repeat_ = (name == "s" || name == "n") ? std::string(line) : std::string();

    const auto* entry = std::find_if(std::begin(kCommands), std::end(kCommands),
                                     [&](const CommandEntry& e) { return e.name == name; });
    if (entry == std::end(kCommands)) {
        out_ << "unknown command '" << Printable(words[0]) << "' (h for help)\n";
        return;
    }
    if (arguments.size() < entry->minArguments || arguments.size() > entry->maxArguments) {
        out_ << "usage: " << entry->usage << '\n';
        return;
    }
    (this->*entry->run)(arguments, rest);
}

// A symbol is tried first unless the text has a number prefix. So a symbol named "ff" wins over
// the number &FF, while "&FF" is always the number. The error message says "no symbol" when the
// text could have been a symbol name.
std::optional<std::uint16_t> Monitor::ParseAddress(std::string_view text) {
    if (!HasNumberPrefix(text)) {
        if (const auto address = symbols_.Find(text)) return address;
    }
    const auto number = ParseHexNumber(text);
    if (!number) {
        out_ << (IsSymbolName(text) ? "no symbol or address '" : "bad address '") << Printable(text) << "'\n";
        return std::nullopt;
    }
    if (*number > 0xFFFF) {
        out_ << Format("address &%X is past &FFFF", *number) << '\n';
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*number);
}

// Accepts values from 1 to `max`, so a count of zero is rejected rather than meaning "none".
std::optional<std::uint32_t> Monitor::ParseCount(std::string_view text, std::uint32_t max) {
    const auto number = ParseHexNumber(text);
    if (!number) {
        out_ << "bad number '" << Printable(text) << "'\n";
        return std::nullopt;
    }
    if (*number == 0 || *number > max) {
        out_ << "'" << Printable(text) << "' is not in &1-" << Format("&%X", max) << '\n';
        return std::nullopt;
    }
    return number;
}

// The length is either the default or a parsed count up to &10000, then clipped so the range ends
// by &FFFF. For "m FFF0 40", the length is min(&40, &10000 - &FFF0) = &10 bytes.
std::optional<std::pair<std::uint16_t, std::uint32_t>> Monitor::ParseRange(const Arguments& arguments,
                                                                              std::uint32_t length) {
    const auto address = ParseAddress(arguments[0]);
    if (!address) return std::nullopt;
    if (arguments.size() > 1) {
        const auto count = ParseCount(arguments[1], 0x10000);
        if (!count) return std::nullopt;
        length = *count;
    }
    return std::pair{*address, std::min<std::uint32_t>(length, 0x10000 - *address)};
}

// Reads through Peek, so listing I/O addresses does not trigger their read side effects.
Disassembly Monitor::DisassembleAt(std::uint16_t address) const {
    return Disassemble(address, [this](std::uint16_t a) { return target_.Peek(a); }, &symbols_);
}

// Gives "&1234" alone, or "&1234 (name)" when a symbol names the address.
std::string Monitor::AddressName(std::uint16_t address) const {
    const std::string* name = symbols_.NameAt(address);
    return Format("&%04X", address) + (name ? " (" + *name + ")" : std::string());
}

void Monitor::PrintRegisters() {
    const CpuRegisters r = target_.Registers();
    out_ << Format("PC=%04X ", r.pc) << RegisterText(r) << '\n' << FormatListingLine(DisassembleAt(r.pc)) << '\n';
}

// Every run honours the monitor's breakpoints and watchpoints. The observer is attached only while
// echoing or tracing, so a plain run makes no call per instruction. The first `echo` instructions
// are printed as step lines.
RunOutcome Monitor::RunTarget(RunRequest request, std::uint64_t echo) {
    printer_->echo = echo;
    request.hooks = &hooks_;
    if (echo != 0 || printer_->trace) request.observer = printer_.get();
    const RunOutcome outcome = target_.Run(request);
    printer_->echo = 0;
    return outcome;
}

// Nothing is printed for an instruction limit, because the steps were already echoed. A frame
// limit just shows the registers. kQuit records why the session ends and returns, so the loop in
// Session stops.
void Monitor::ReportStop(const RunOutcome& outcome) {
    switch (outcome.reason) {
    case StopReason::kInstructionLimit:
        return;
    case StopReason::kFrameLimit:
        break;
    case StopReason::kBreakpoint:
        out_ << "break at " << AddressName(outcome.address) << '\n';
        break;
    case StopReason::kWatchRead:
        out_ << "watch: read " << AddressName(outcome.address) << Format(": &%02X", outcome.newValue) << '\n';
        break;
    case StopReason::kWatchWrite:
        out_ << "watch: write " << AddressName(outcome.address)
             << Format(": &%02X -> &%02X", outcome.oldValue, outcome.newValue) << '\n';
        break;
    case StopReason::kInterrupted:
        out_ << "stopped\n";
        break;
    case StopReason::kQuit:
        exit_ = MonitorExit::kMachineQuit;
        return;
    }
    PrintRegisters();
}

void Monitor::Registers(const Arguments&, std::string_view) { PrintRegisters(); }

// Each stepped instruction is echoed, up to &FFFF per command.
void Monitor::Step(const Arguments& arguments, std::string_view) {
    std::uint32_t count = 1;
    if (!arguments.empty()) {
        const auto parsed = ParseCount(arguments[0], 0xFFFF);
        if (!parsed) return;
        count = *parsed;
    }
    ReportStop(RunTarget({.maxInstructions = count}, count));
}

// JSR is three bytes, so the subroutine returns to PC + 3. The first run echoes the JSR itself.
// Further runs with no echo are made only while the return address is reached with S below its
// starting value, meaning a deeper call is returning. Arriving back prints nothing more; any other
// stop is reported.
void Monitor::StepOver(const Arguments&, std::string_view) {
    const CpuRegisters start = target_.Registers();
    if (target_.Peek(start.pc) != kOpcodeJsr) {
        ReportStop(RunTarget({.maxInstructions = 1}, 1));
        return;
    }
    // A temporary breakpoint on the instruction after the JSR, unless the user has one there.
    const auto back = static_cast<std::uint16_t>(start.pc + 3);
    // If the user already has a breakpoint there, it is left alone, and the loop never reruns past
    // it.
    const bool temporary = !hooks_.Has(back, kHookExecute);
    if (temporary) hooks_.Set(back, kHookExecute);
    RunOutcome outcome = RunTarget({}, 1);
    // Reaching it with more on the stack is a recursive call of the same subroutine returning.
    while (temporary && outcome.reason == StopReason::kBreakpoint && outcome.address == back &&
           target_.Registers().s < start.s) {
        outcome = RunTarget({}, 0);
    }
    if (temporary) hooks_.Clear(back, kHookExecute);
    if (outcome.reason != StopReason::kBreakpoint || outcome.address != back) ReportStop(outcome);
}

void Monitor::Continue(const Arguments&, std::string_view) { ReportStop(RunTarget({}, 0)); }

// Runs without echo; the count may be as large as &FFFFFFFF frames.
void Monitor::Frames(const Arguments& arguments, std::string_view) {
    std::uint32_t count = 1;
    if (!arguments.empty()) {
        const auto parsed = ParseCount(arguments[0], 0xFFFFFFFF);
        if (!parsed) return;
        count = *parsed;
    }
    ReportStop(RunTarget({.maxFrames = count}, 0));
}

void Monitor::SetBreakpoint(const Arguments& arguments, std::string_view) {
    const auto address = ParseAddress(arguments[0]);
    if (!address) return;
    hooks_.Set(*address, kHookExecute);
    out_ << "breakpoint at " << AddressName(*address) << '\n';
}

void Monitor::DeleteBreakpoint(const Arguments& arguments, std::string_view) {
    const auto address = ParseAddress(arguments[0]);
    if (!address) return;
    if (!hooks_.Has(*address, kHookExecute)) {
        out_ << "no breakpoint at " << AddressName(*address) << '\n';
        return;
    }
    hooks_.Clear(*address, kHookExecute);
    out_ << "deleted breakpoint at " << AddressName(*address) << '\n';
}

// A uint32 counter lets the scan cover &FFFF and still end; a uint16 counter would wrap to 0
// forever. The output comes out in ascending address order.
void Monitor::ListBreakpoints(const Arguments&, std::string_view) {
    if (!hooks_.Any(kHookExecute)) {
        out_ << "no breakpoints\n";
        return;
    }
    for (std::uint32_t address = 0; address <= 0xFFFF; ++address) {
        if (hooks_.Has(static_cast<std::uint16_t>(address), kHookExecute)) {
            out_ << "breakpoint at " << AddressName(static_cast<std::uint16_t>(address)) << '\n';
        }
    }
}

// Sets the flag on each byte of the clipped range. For example, "w 70 4" watches &70 to &73 and
// prints "watching writes to &0070-&0073".
void Monitor::WatchRange(const Arguments& arguments, std::uint8_t flag) {
    const auto range = ParseRange(arguments, 1);
    if (!range) return;
    const auto [start, length] = *range;
    for (std::uint32_t i = 0; i < length; ++i) hooks_.Set(static_cast<std::uint16_t>(start + i), flag);
    out_ << (flag == kHookWrite ? "watching writes to " : "watching reads of ") << AddressName(start);
    if (length > 1) out_ << Format("-&%04X", start + length - 1);
    out_ << '\n';
}

void Monitor::WatchWrites(const Arguments& arguments, std::string_view) { WatchRange(arguments, kHookWrite); }

void Monitor::WatchReads(const Arguments& arguments, std::string_view) { WatchRange(arguments, kHookRead); }

// Clears both read and write watches on every byte in the range. It reports "deleted" if any byte
// had either flag.
void Monitor::DeleteWatchpoint(const Arguments& arguments, std::string_view) {
    const auto range = ParseRange(arguments, 1);
    if (!range) return;
    const auto [start, length] = *range;
    bool any = false;
    for (std::uint32_t i = 0; i < length; ++i) {
        const auto address = static_cast<std::uint16_t>(start + i);
        any = any || (hooks_.At(address) & (kHookRead | kHookWrite)) != 0;
        hooks_.Clear(address, kHookRead | kHookWrite);
    }
    out_ << (any ? "deleted watchpoints at " : "no watchpoint at ") << AddressName(start);
    if (length > 1) out_ << Format("-&%04X", start + length - 1);
    out_ << '\n';
}

// For example, write watches on &70 to &73 and on &80 print two lines. The `last < 0xFFFF` test
// stops `last + 1` from wrapping to &0000. Setting `address` to `last` lets the loop's increment
// skip past the run just printed.
void Monitor::ListHooks(std::uint8_t flag, std::string_view kind) {
    // Adjacent watched bytes are listed as one range.
    for (std::uint32_t address = 0; address <= 0xFFFF; ++address) {
        if (!hooks_.Has(static_cast<std::uint16_t>(address), flag)) continue;
        std::uint32_t last = address;
        while (last < 0xFFFF && hooks_.Has(static_cast<std::uint16_t>(last + 1), flag)) ++last;
        out_ << kind << AddressName(static_cast<std::uint16_t>(address));
        if (last != address) out_ << Format("-&%04X", last);
        out_ << '\n';
        address = last;
    }
}

void Monitor::ListWatchpoints(const Arguments&, std::string_view) {
    if (!hooks_.Any(kHookRead | kHookWrite)) {
        out_ << "no watchpoints\n";
        return;
    }
    ListHooks(kHookWrite, "watching writes to ");
    ListHooks(kHookRead, "watching reads of ");
}

// Prints 16 bytes per line. A short last line is padded with blanks so the character column still
// lines up. Bytes from &20 to &7E are shown as ASCII, and all others as '.'.
void Monitor::DumpMemory(const Arguments& arguments, std::string_view) {
    const auto range = ParseRange(arguments, kDefaultDumpLength);
    if (!range) return;
    const auto [start, length] = *range;
    for (std::uint32_t line = 0; line < length; line += 16) {
        std::string hex = Format("%04X ", start + line);
        std::string text;
        for (std::uint32_t i = line; i < line + 16; ++i) {
            if (i >= length) {
                hex += "   ";
                continue;
            }
            const std::uint8_t byte = target_.Peek(static_cast<std::uint16_t>(start + i));
            hex += Format(" %02X", byte);
            text += (byte >= 0x20 && byte < 0x7F) ? static_cast<char>(byte) : '.';
        }
        out_ << hex << "  " << text << '\n';
    }
}

// Every byte is parsed and the range is checked before anything is written, so a bad byte or an
// overrun writes nothing. For example, "e FFFF 1 2" is refused because &FFFF + 2 > &10000.
void Monitor::EnterMemory(const Arguments& arguments, std::string_view) {
    const auto address = ParseAddress(arguments[0]);
    if (!address) return;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const auto value = ParseHexNumber(arguments[i]);
        if (!value || *value > 0xFF) {
            out_ << "bad byte '" << Printable(arguments[i]) << "'\n";
            return;
        }
        bytes.push_back(static_cast<std::uint8_t>(*value));
    }
    if (*address + bytes.size() > 0x10000) {
        out_ << "the bytes run past &FFFF\n";
        return;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) target_.Poke(static_cast<std::uint16_t>(*address + i), bytes[i]);
}

// Lists from PC unless an address is given. A named address gets a ".name" label line first. The
// address wraps past &FFFF to &0000.
void Monitor::DisassembleRange(const Arguments& arguments, std::string_view) {
    std::uint16_t address = target_.Registers().pc;
    std::uint32_t count = kDefaultListingLength;
    if (!arguments.empty()) {
        const auto parsed = ParseAddress(arguments[0]);
        if (!parsed) return;
        address = *parsed;
    }
    if (arguments.size() > 1) {
        const auto parsed = ParseCount(arguments[1], 0xFFFF);
        if (!parsed) return;
        count = *parsed;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        if (const std::string* name = symbols_.NameAt(address)) out_ << '.' << *name << '\n';
        const Disassembly instruction = DisassembleAt(address);
        out_ << FormatListingLine(instruction) << '\n';
        address = static_cast<std::uint16_t>(address + instruction.length);
    }
}

// PC accepts a symbol, while the byte registers take a hex number up to &FF. The position of the
// name in "axysp" indexes `byRegister`, so the two must stay in the same order.
void Monitor::SetRegister(const Arguments& arguments, std::string_view) {
    const std::string name = Lower(arguments[0]);
    CpuRegisters r = target_.Registers();
    if (name == "pc") {
        const auto address = ParseAddress(arguments[1]);
        if (!address) return;
        r.pc = *address;
    } else {
        std::uint8_t* const byRegister[] = {&r.a, &r.x, &r.y, &r.s, &r.p};
        const auto index = std::string_view("axysp").find(name);
        // The size test is needed because find matches substrings: "xy" would be found at index 1
        // and set Y, and "" would be found at index 0.
        if (name.size() != 1 || index == std::string_view::npos) {
            out_ << "unknown register '" << Printable(arguments[0]) << "' (A, X, Y, S, P or PC)\n";
            return;
        }
        const auto value = ParseHexNumber(arguments[1]);
        if (!value || *value > 0xFF) {
            out_ << "bad byte '" << Printable(arguments[1]) << "'\n";
            return;
        }
        *byRegister[index] = static_cast<std::uint8_t>(*value);
    }
    target_.SetRegisters(r);
}

void Monitor::ShowUla(const Arguments&, std::string_view) {
    const UlaView ula = target_.UlaRegisters();
    out_ << "mode " << ula.mode << Format("  screen &%04X  rom %d", ula.screenStart, ula.romNumber) << '\n'
         << Format("irq status &%02X  enable &%02X", ula.irqStatus, ula.irqEnable) << '\n'
         << "palette &FE08-&FE0F:";
    for (const std::uint8_t value : ula.paletteRegisters) out_ << Format(" %02X", value);
    out_ << '\n';
}

// "trace off" with anything after it falls through to the usage message. The file name is taken
// from `rest`, so it keeps its spaces.
void Monitor::Trace(const Arguments& arguments, std::string_view rest) {
    const std::string mode = Lower(arguments[0]);
    if (mode == "off" && arguments.size() == 1) {
        if (!printer_->trace) {
            out_ << "no trace is open\n";
            return;
        }
        CloseTrace();
        return;
    }
    if (mode != "on" || arguments.size() < 2) {
        out_ << "usage: trace on FILE | trace off\n";
        return;
    }
    const std::string file(Trim(rest.substr(arguments[0].size())));
    // Opening a named pipe for writing would wait for a reader; only regular files are traced to.
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        out_ << "trace: " << file << ": not a regular file\n";
        return;
    }
    // The new file is opened before the old trace is closed, so a failed open leaves the current
    // trace running.
    std::unique_ptr<std::FILE, FileCloser> stream(std::fopen(file.c_str(), "w"));
    if (!stream) {
        out_ << "trace: " << file << ": " << std::strerror(errno) << '\n';
        return;
    }
    // The old stream must be closed before the buffer is resized, because resizing may move memory
    // the old stream is still writing through.
    CloseTrace();
    printer_->traceBuffer.resize(kTraceBufferSize);
    std::setvbuf(stream.get(), printer_->traceBuffer.data(), _IOFBF, printer_->traceBuffer.size());
    printer_->trace = std::move(stream);
    printer_->traceName = file;
    out_ << "tracing to " << file << '\n';
}

// ferror is read before fclose because the FILE cannot be queried once closed. release() stops the
// unique_ptr from closing the file a second time.
void Monitor::CloseTrace() {
    if (!printer_->trace) return;
    const bool failed = std::ferror(printer_->trace.get()) != 0;
    // fclose writes out what is buffered; it fails if that write does.
    if (std::fclose(printer_->trace.release()) != 0 || failed) {
        out_ << "trace: writing " << printer_->traceName << " failed\n";
    } else {
        out_ << "trace " << printer_->traceName << " closed\n";
    }
}

// The whole rest of the line is the file name. A string result is a reason the load failed;
// otherwise any per-line messages are printed, then the count of symbols defined.
void Monitor::LoadSymbols(const Arguments&, std::string_view rest) {
    const std::string file(rest);
    const auto loaded = LoadSymbolFile(file, symbols_);
    if (const auto* why = std::get_if<std::string>(&loaded)) {
        out_ << "sym: " << *why << '\n';
        return;
    }
    const SymbolLoad& load = std::get<SymbolLoad>(loaded);
    for (const std::string& message : load.messages) out_ << "sym: " << message << '\n';
    out_ << "sym: " << load.defined << " symbols from " << file << '\n';
}

void Monitor::Quit(const Arguments&, std::string_view) {
    target_.Quit();
    exit_ = MonitorExit::kQuitCommand;
}

// "?" is skipped because the "h" entry's usage already shows "h or ?". Usage is padded to 26
// columns so the help text lines up.
void Monitor::Help(const Arguments&, std::string_view) {
    for (const CommandEntry& entry : kCommands) {
        if (entry.name == "?") continue;
        out_ << Format("%-26s ", std::string(entry.usage).c_str()) << entry.help << '\n';
    }
    out_ << "Numbers are hex, & optional; a symbol's name stands for its address (&ADDR is always a number).\n"
            "An empty line repeats s or n.\n";
}

}  // namespace kestrove
