// Monitor sessions against a toy machine: the command output, stops at breakpoints and
// watchpoints, memory and register edits, traces, symbols, and bad input.
#include "debug/Monitor.h"

#include <fstream>
#include <sstream>

#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {
namespace {

// 64 KB of RAM and a handful of 6502 instructions, enough to run the test program; anything else
// is skipped over as a NOP of its length. It keeps the run semantics the monitor relies on.
class ToyTarget final : public DebugTarget {
public:
    // An unbounded run, such as "c" with no breakpoint, reaches this count and returns kQuit
    // without calling Quit. That is how a session sees the machine end the program.
    static constexpr std::uint64_t kRunaway = 100000;  // a run this long ends the program
    // Every 50 executed instructions close one frame, and each instruction costs 2 cycles, so "f
    // 2" runs 100 instructions and 200 cycles.
    static constexpr int kInstructionsPerFrame = 50;

    // A full 64 KB, so every 16-bit address from Peek, Poke, Fetch or the stack indexes inside the
    // vector.
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x10000);
    // PC starts where the fixture copies the program, and P=&24 prints as nv-bdIzc in kStart.
    CpuRegisters registers{.pc = 0x0200, .s = 0xFD, .p = 0x24};
    UlaView ula{.mode = 6, .screenStart = 0x6000, .irqStatus = 0xB0, .irqEnable = 0x0C, .romNumber = 11,
                .paletteRegisters = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    // Grows by 2 for each executed instruction and is never reset, so it shows how much ran across
    // all sessions in one test.
    std::uint64_t cycles = 0;
    // Counts Quit calls; once it is non-zero, every later Run returns kQuit before executing
    // anything.
    int quitCalls = 0;

    CpuRegisters Registers() const override { return registers; }
    void SetRegisters(const CpuRegisters& r) override { registers = r; }
    std::uint8_t Peek(std::uint16_t address) const override { return memory[address]; }
    void Poke(std::uint16_t address, std::uint8_t value) override { memory[address] = value; }
    UlaView UlaRegisters() const override { return ula; }
    std::uint64_t Cycles() const override { return cycles; }
    void Quit() override { ++quitCalls; }

    // Before each instruction the stop conditions are checked in a fixed order: quit or runaway,
    // instruction limit, frame limit, then an execute hook at PC, where a limit of 0 means none.
    // Watchpoints are checked after the instruction instead, so a breakpoint stops before its
    // instruction runs while a watch stop reports the state just past the access.
    RunOutcome Run(const RunRequest& request) override {
        RunOutcome outcome;
        // Read and Write consult these hooks during Execute, so they are stored before the first
        // instruction.
        hooks_ = request.hooks;
        std::uint32_t frames = 0;
        while (true) {
            if (quitCalls != 0 || outcome.instructions == kRunaway) return Stop(outcome, StopReason::kQuit);
            if (outcome.instructions == request.maxInstructions && request.maxInstructions != 0) {
                return Stop(outcome, StopReason::kInstructionLimit);
            }
            if (frames == request.maxFrames && request.maxFrames != 0) return Stop(outcome, StopReason::kFrameLimit);
            // The instructions != 0 test lets a run that starts on a breakpoint execute that
            // instruction first; without it a second "c" at &0210 would stop at once instead of
            // going round the loop.
            if (hooks_ && outcome.instructions != 0 && hooks_->Has(registers.pc, kHookExecute)) {
                outcome.address = registers.pc;
                return Stop(outcome, StopReason::kBreakpoint);
            }
            // The observer sees registers and cycles before the instruction runs, which is why
            // trace lines show each instruction's starting state.
            if (request.observer) request.observer->BeforeInstruction(registers, cycles);
            // Cleared for each instruction, so only an access made by this instruction can stop
            // the run.
            watch_.reset();
            Execute();
            ++outcome.instructions;
            cycles += 2;
            // sinceFrame_ is a member, so a partial frame left by one run carries into the next.
            if (++sinceFrame_ == kInstructionsPerFrame) {
                sinceFrame_ = 0;
                ++frames;
            }
            // The instruction has completed here, so PC already points past it: the watchpoint
            // test expects PC=0204 after STA &70.
            if (watch_) {
                outcome.address = watch_->address;
                outcome.oldValue = watch_->oldValue;
                outcome.newValue = watch_->newValue;
                return Stop(outcome, watch_->reason);
            }
        }
    }

private:
    // Takes the outcome by value and returns it with the reason filled in, keeping the counts
    // gathered so far.
    static RunOutcome Stop(RunOutcome outcome, StopReason reason) {
        outcome.reason = reason;
        return outcome;
    }

    // Only the first hooked access in an instruction is recorded; a read reports the current byte
    // as both old and new value.
    std::uint8_t Read(std::uint16_t address) {
        if (hooks_ && hooks_->Has(address, kHookRead) && !watch_) {
            watch_ = RunOutcome{StopReason::kWatchRead, address, memory[address], memory[address]};
        }
        return memory[address];
    }
    // Records the old byte before the store overwrites it, e.g. &11 -> &2A at &0070.
    void Write(std::uint16_t address, std::uint8_t value) {
        if (hooks_ && hooks_->Has(address, kHookWrite) && !watch_) {
            watch_ = RunOutcome{StopReason::kWatchWrite, address, memory[address], value};
        }
        memory[address] = value;
    }
    // PC is 16 bits, so fetching at &FFFF wraps to &0000.
    std::uint8_t Fetch() { return memory[registers.pc++]; }
    std::uint16_t FetchWord() {
        // The low byte is fetched in its own statement because the order of two Fetch calls inside
        // one expression is unspecified.
        const std::uint8_t low = Fetch();
        return static_cast<std::uint16_t>(low | Fetch() << 8);
    }
    // Only the Z bit (&02) changes and N keeps its value, so DEX from 0 gives &FF and just clears
    // Z.
    std::uint8_t SetZ(std::uint8_t value) {
        registers.p = static_cast<std::uint8_t>((registers.p & ~0x02) | (value == 0 ? 0x02 : 0));
        return value;
    }
    // Stack accesses go through Write and Read, so hooks on page &01 see them; Push stores and
    // then decrements S, while Pull increments S and then loads.
    void Push(std::uint8_t value) { Write(0x0100 | registers.s--, value); }
    std::uint8_t Pull() { return Read(0x0100 | ++registers.s); }

    // `at` keeps the opcode's address for the default case, which skips from there by the
    // described length.
    void Execute() {
        const std::uint16_t at = registers.pc;
        const std::uint8_t opcode = Fetch();
        switch (opcode) {
        case 0xA9: registers.a = SetZ(Fetch()); break;                            // LDA #
        case 0xAD: registers.a = SetZ(Read(FetchWord())); break;                  // LDA abs
        case 0x85: Write(Fetch(), registers.a); break;                            // STA zp
        case 0xE8: registers.x = SetZ(static_cast<std::uint8_t>(registers.x + 1)); break;  // INX
        case 0xCA: registers.x = SetZ(static_cast<std::uint8_t>(registers.x - 1)); break;  // DEX
        case 0x4C: registers.pc = FetchWord(); break;                             // JMP abs
        case 0xD0: {                                                              // BNE
            // The signed offset is added to PC after the operand: BNE at &0301 with &01 goes from
            // &0303 to &0304.
            const auto offset = static_cast<std::int8_t>(Fetch());
            if (!(registers.p & 0x02)) registers.pc = static_cast<std::uint16_t>(registers.pc + offset);
            break;
        }
        case 0x20: {                                                              // JSR abs
            const std::uint16_t target = FetchWord();
            // Pushes the address of the last operand byte, high byte first, and RTS adds 1 back.
            // JSR at &0205 pushes &02 then &07, S goes from &FD to &FB, and RTS returns to &0208.
            const auto back = static_cast<std::uint16_t>(registers.pc - 1);
            Push(static_cast<std::uint8_t>(back >> 8));
            Push(static_cast<std::uint8_t>(back));
            registers.pc = target;
            break;
        }
        case 0x60: {                                                              // RTS
            // The two Pull calls are in separate statements so the low byte comes off the stack
            // first.
            const std::uint8_t low = Pull();
            registers.pc = static_cast<std::uint16_t>((low | Pull() << 8) + 1);
            break;
        }
        // Any other opcode changes no register other than PC and no memory; PC moves on by the
        // length DescribeOpcode gives.
        default: registers.pc = static_cast<std::uint16_t>(at + DescribeOpcode(opcode).length);
        }
    }

    // Set by each Run from its request and left in place after Run returns.
    const DebugHooks* hooks_ = nullptr;
    // The first watched access of the current instruction, if there is one.
    std::optional<RunOutcome> watch_;
    int sinceFrame_ = 0;
};

// The test program at &0200: a loop that stores to &70, calls a subroutine and reads &70 back.
constexpr std::uint8_t kProgram[] = {
    0xA9, 0x2A,        // 0200 LDA #&2A
    0x85, 0x70,        // 0202 STA &70
    0xE8,              // 0204 INX
    0x20, 0x10, 0x02,  // 0205 JSR &0210
    0xAD, 0x70, 0x00,  // 0208 LDA &0070
    0x4C, 0x00, 0x02,  // 020B JMP &0200
    0xEA, 0xEA,        // 020E
    0xCA,              // 0210 DEX
    0x60,              // 0211 RTS
};

// What every session prints first for the fixture's starting state: the registers and the
// instruction at PC.
constexpr char kStart[] =
    "PC=0200 A=00 X=00 Y=00 S=FD P=nv-bdIzc\n"
    "0200  A9 2A     LDA #&2A\n";

class MonitorSession : public ::testing::Test {
protected:
    // Loads kProgram at &0200, where the target's PC starts.
    MonitorSession() { std::copy(std::begin(kProgram), std::end(kProgram), target.memory.begin() + 0x0200); }

    // The whole output of a session fed `script`.
    std::string Run(const std::string& script) {
        std::istringstream in(script);
        std::ostringstream out;
        Monitor monitor(target, in, out);
        exit = monitor.Session();
        return out.str();
    }

    ToyTarget target;
    // Every Run overwrites this, so the initial value only matters before the first call.
    MonitorExit exit = MonitorExit::kQuitCommand;
};

TEST_F(MonitorSession, StartsWithTheRegistersAndEndsCleanlyAtTheEndOfInput) {
    // With no input the session prints one prompt, then a newline at end of input, and still calls
    // Quit once.
    EXPECT_EQ(Run(""), std::string(kStart) + "> \n");
    EXPECT_EQ(exit, MonitorExit::kEndOfInput);
    EXPECT_EQ(target.quitCalls, 1);
}

TEST_F(MonitorSession, QuitStopsReadingAndEndsTheProgram) {
    // The "r" after "q" is never read, so the output stops at the first prompt.
    EXPECT_EQ(Run("q\nr\n"), std::string(kStart) + "> ");
    EXPECT_EQ(exit, MonitorExit::kQuitCommand);
    EXPECT_EQ(target.quitCalls, 1);
}

// Each case decodes P bit by bit. For example, &5A = &40+&10+&08+&02 gives capital V, B, D and Z,
// and bit 5 always prints as '-'. Memory at &1234 is zero and shows as BRK.
TEST_F(MonitorSession, RegistersShowEachFlagAsACapitalWhenSet) {
    const struct {
        std::uint8_t p;
        const char* line;
    } cases[] = {
        {0x00, "PC=1234 A=01 X=02 Y=03 S=04 P=nv-bdizc"},
        {0xFF, "PC=1234 A=01 X=02 Y=03 S=04 P=NV-BDIZC"},
        {0x24, "PC=1234 A=01 X=02 Y=03 S=04 P=nv-bdIzc"},
        {0x81, "PC=1234 A=01 X=02 Y=03 S=04 P=Nv-bdizC"},
        {0x5A, "PC=1234 A=01 X=02 Y=03 S=04 P=nV-BDiZc"},
    };
    for (const auto& c : cases) {
        target.registers = {.pc = 0x1234, .a = 1, .x = 2, .y = 3, .s = 4, .p = c.p};
        // Each Run is a fresh session, so the register line appears twice: once at the start and
        // once for "r".
        EXPECT_EQ(Run("r\n"), std::string(c.line) + "\n1234  00        BRK\n> " + c.line + "\n1234  00        BRK\n> \n");
    }
}

TEST_F(MonitorSession, StepPrintsEachInstructionItExecutesAndAnEmptyLineRepeatsIt) {
    // "s 3" lists the three instructions it ran, leaving PC at &0205 with X=01 after INX. The
    // final empty line repeats "s" and runs DEX inside the subroutine.
    EXPECT_EQ(Run("s 3\nr\ns\n\n"), std::string(kStart) +
                                        "> 0200  A9 2A     LDA #&2A\n"
                                        "0202  85 70     STA &70\n"
                                        "0204  E8        INX\n"
                                        "> PC=0205 A=2A X=01 Y=00 S=FD P=nv-bdIzc\n"
                                        "0205  20 10 02  JSR &0210\n"
                                        "> 0205  20 10 02  JSR &0210\n"
                                        "> 0210  CA        DEX\n"
                                        "> \n");
}

TEST_F(MonitorSession, NextRunsASubroutineThroughToItsReturn) {
    target.registers.pc = 0x0205;
    // The first n runs the whole subroutine (JSR, DEX, RTS) but shows only the JSR, and the second
    // n meets no call so it acts like a step. X=FF comes from DEX on 0, and Z is set because LDA
    // loaded the untouched &00 at &0070.
    EXPECT_EQ(Run("n\nn\nr\n"), std::string() +
                                    "PC=0205 A=00 X=00 Y=00 S=FD P=nv-bdIzc\n0205  20 10 02  JSR &0210\n"
                                    "> 0205  20 10 02  JSR &0210\n"
                                    "> 0208  AD 70 00  LDA &0070\n"
                                    "> PC=020B A=00 X=FF Y=00 S=FD P=nv-bdIZc\n"
                                    "020B  4C 00 02  JMP &0200\n"
                                    "> \n");
}

TEST_F(MonitorSession, NextOverARecursiveCallStopsOnlyWhenTheOutermostCallReturns) {
    // 0300 DEX; BNE &0304; RTS; 0304 JSR &0300; 0307 RTS: calls itself until X is 0.
    const std::uint8_t routine[] = {0xCA, 0xD0, 0x01, 0x60, 0x20, 0x00, 0x03, 0x60};
    std::copy(std::begin(routine), std::end(routine), target.memory.begin() + 0x0300);
    // Return address &0307 is reached three times. The inner RTS at &0303 pops to &0307 with S=F9,
    // then the RTS at &0307 runs twice more, leaving S=FB and then S=FD. Only the last, with the
    // stack back at FD, ends the outer call.
    target.registers.pc = 0x0304;
    target.registers.x = 3;
    const std::string out = Run("n\nr\n");
    EXPECT_NE(out.find("> PC=0307 A=00 X=00 Y=00 S=FD "), std::string::npos) << out;
}

TEST_F(MonitorSession, NextStopsAtABreakpointInsideTheSubroutineAndLeavesNoBreakpointBehind) {
    target.registers.pc = 0x0205;
    // The user's breakpoint at &0211 stops n before the subroutine returns, and bl afterwards
    // lists only &0211, so n leaves no breakpoint of its own.
    const std::string out = Run("b 211\nn\nbl\n");
    EXPECT_NE(out.find("> 0205  20 10 02  JSR &0210\nbreak at &0211\nPC=0211 "), std::string::npos) << out;
    EXPECT_NE(out.find("> breakpoint at &0211\n> \n"), std::string::npos) << "only the user's breakpoint is left:\n"
                                                                         << out;
}

TEST_F(MonitorSession, ContinueStopsBeforeABreakpointAndLeavesIt) {
    // The first c stops before DEX after JSR pushed two bytes (S=FB). The second c starts on the
    // breakpoint, so it runs DEX, RTS and the loop back, then stops at the same place with the
    // same registers.
    EXPECT_EQ(Run("b 210\nc\nc\nbd 210\nbl\n"), std::string(kStart) +
                                                     "> breakpoint at &0210\n"
                                                     "> break at &0210\n"
                                                     "PC=0210 A=2A X=01 Y=00 S=FB P=nv-bdIzc\n"
                                                     "0210  CA        DEX\n"
                                                     "> break at &0210\n"
                                                     "PC=0210 A=2A X=01 Y=00 S=FB P=nv-bdIzc\n"
                                                     "0210  CA        DEX\n"
                                                     "> deleted breakpoint at &0210\n"
                                                     "> no breakpoints\n"
                                                     "> \n");
}

TEST_F(MonitorSession, WatchpointsStopAfterTheAccessWithOldAndNewValues) {
    target.memory[0x70] = 0x11;
    // "w 6F 4" covers the four bytes &006F-&0072. The first c stops after STA &70 writes &2A over
    // &11, with PC at &0204. The second runs INX, JSR, DEX and RTS, whose stack accesses at
    // &01FC-&01FD are unwatched, and stops after LDA &0070 reads the byte.
    EXPECT_EQ(Run("w 6F 4\nwr 70\nwl\nc\nc\nwd 6F 4\nwl\n"),
              std::string(kStart) +
                  "> watching writes to &006F-&0072\n"
                  "> watching reads of &0070\n"
                  "> watching writes to &006F-&0072\n"
                  "watching reads of &0070\n"
                  "> watch: write &0070: &11 -> &2A\n"
                  "PC=0204 A=2A X=00 Y=00 S=FD P=nv-bdIzc\n"
                  "0204  E8        INX\n"
                  "> watch: read &0070: &2A\n"
                  "PC=020B A=2A X=00 Y=00 S=FD P=nv-bdIzc\n"
                  "020B  4C 00 02  JMP &0200\n"
                  "> deleted watchpoints at &006F-&0072\n"
                  "> no watchpoints\n"
                  "> \n");
}

TEST_F(MonitorSession, FramesRunAndShowWhereTheMachineStopped) {
    const std::string out = Run("f 2\n");
    // 2 frames of 50 instructions at 2 cycles each makes 200 cycles.
    EXPECT_EQ(target.cycles, 2u * 2 * ToyTarget::kInstructionsPerFrame);
    EXPECT_NE(out.find("> PC="), std::string::npos) << out;
}

TEST_F(MonitorSession, FrameCountsAreHexadecimalLikeEveryNumber) {
    // Both arguments read as hex &10, giving two runs of 16 frames at 800 instructions and 1600
    // cycles each.
    Run("f 10\nf &10\n");
    EXPECT_EQ(target.cycles, 2u * 0x10 * 2 * ToyTarget::kInstructionsPerFrame) << "two runs of &10 frames";
}

TEST_F(MonitorSession, TheMachineEndingTheProgramEndsTheSession) {
    // With no breakpoints c runs until kRunaway. The monitor ends with kMachineQuit without
    // calling Quit itself, and "r" is never read.
    Run("c\nr\n");
    EXPECT_EQ(exit, MonitorExit::kMachineQuit);
    EXPECT_EQ(target.quitCalls, 0);
}

TEST_F(MonitorSession, MemoryIsWrittenAndDumpedSixteenBytesALineWithText) {
    target.memory[0xFFFF] = 0x58;
    // "e" prints nothing, hence "> > ". LEN &18 is 24 bytes, a full line plus eight at &0080, with
    // &00 and &7F shown as '.' and &20 as a space. The default-length dump from &FFF8 stops at
    // &FFFF after eight bytes.
    EXPECT_EQ(Run("e 70 41 42 43 0 7F 20\nm 70 18\nm FFF8\n"),
              std::string(kStart) +
                  "> > 0070  41 42 43 00 7F 20 00 00 00 00 00 00 00 00 00 00  ABC.. ..........\n"
                  "0080  00 00 00 00 00 00 00 00                          ........\n"
                  "> FFF8  00 00 00 00 00 00 00 58                          .......X\n"
                  "> \n");
}

TEST_F(MonitorSession, RegistersAreSetByName) {
    // Register names are case-insensitive, and values are hex with or without &.
    Run("reg a 12\nreg X 34\nreg y &56\nreg s 78\nreg P FF\nreg pc 1234\n");
    EXPECT_EQ(target.registers, (CpuRegisters{.pc = 0x1234, .a = 0x12, .x = 0x34, .y = 0x56, .s = 0x78, .p = 0xFF}));
}

TEST_F(MonitorSession, DisassemblesFromPcOrAnAddress) {
    // With no address, d starts at PC and lists 16 instructions, through &0217.
    EXPECT_EQ(Run("d\n"), std::string(kStart) + "> 0200  A9 2A     LDA #&2A\n"
                          "0202  85 70     STA &70\n"
                          "0204  E8        INX\n"
                          "0205  20 10 02  JSR &0210\n"
                          "0208  AD 70 00  LDA &0070\n"
                          "020B  4C 00 02  JMP &0200\n"
                          "020E  EA        NOP\n"
                          "020F  EA        NOP\n"
                          "0210  CA        DEX\n"
                          "0211  60        RTS\n"
                          "0212  00        BRK\n"
                          "0213  00        BRK\n"
                          "0214  00        BRK\n"
                          "0215  00        BRK\n"
                          "0216  00        BRK\n"
                          "0217  00        BRK\n"
                          "> \n");
    target.memory[0xFFFF] = 0xEA;
    // The listing wraps from &FFFF to &0000 instead of ending.
    EXPECT_EQ(Run("d FFFF 2\n"), std::string(kStart) + "> FFFF  EA        NOP\n0000  00        BRK\n> \n");
}

TEST_F(MonitorSession, SymbolsNameAddressesInOutputAndStandForThemInCommands) {
    ScratchDirectory directory;
    // The malformed third line is reported with its line number while the other two still load,
    // and "ptr = 70" needs no prefix.
    std::ofstream("game.sym") << "sub = &0210\nptr = 70\nnot a line\n";
    // Operand addresses print as their symbol names, and "b sub" takes a name in place of an
    // address.
    EXPECT_EQ(Run("sym game.sym\nd 205 2\nb sub\nc\n"), std::string(kStart) +
                                                           "> sym: game.sym:3: not a definition (name = &ADDR)\n"
                                                           "sym: 2 symbols from game.sym\n"
                                                           "> 0205  20 10 02  JSR sub\n"
                                                           "0208  AD 70 00  LDA ptr\n"
                                                           "> breakpoint at &0210 (sub)\n"
                                                           "> break at &0210 (sub)\n"
                                                           "PC=0210 A=2A X=01 Y=00 S=FB P=nv-bdIzc\n"
                                                           "0210  CA        DEX\n"
                                                           "> \n");
}

TEST_F(MonitorSession, UlaShowsModeScreenInterruptsRomAndPalette) {
    // Each field comes straight from ToyTarget::ula.
    EXPECT_EQ(Run("ula\n"), std::string(kStart) +
                                "> mode 6  screen &6000  rom 11\n"
                                "irq status &B0  enable &0C\n"
                                "palette &FE08-&FE0F: 01 23 45 67 89 AB CD EF\n"
                                "> \n");
}

TEST_F(MonitorSession, TraceWritesEveryInstructionRunWithRegistersAndCycles) {
    ScratchDirectory directory;
    // Only instructions run while tracing is on are written: LDA from s, then STA, INX and JSR
    // from c, which stops at the breakpoint before DEX. The final s after "trace off" is not
    // written.
    const std::string out = Run("trace on run.trace\ns\nb 210\nc\ntrace off\ns\n");
    EXPECT_NE(out.find("> tracing to run.trace\n"), std::string::npos) << out;
    EXPECT_NE(out.find("> trace run.trace closed\n"), std::string::npos) << out;
    std::ifstream file("run.trace");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    // Each line shows the registers and CYC before that instruction runs, with CYC rising by 2
    // each time.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "0200  A9 2A     LDA #&2A             A=00 X=00 Y=00 S=FD P=nv-bdIzc CYC=0",
                         "0202  85 70     STA &70              A=2A X=00 Y=00 S=FD P=nv-bdIzc CYC=2",
                         "0204  E8        INX                  A=2A X=00 Y=00 S=FD P=nv-bdIzc CYC=4",
                         "0205  20 10 02  JSR &0210            A=2A X=01 Y=00 S=FD P=nv-bdIzc CYC=6",
                     }));
}

TEST_F(MonitorSession, EachBadLineGivesOneMessageAndChangesNothing) {
    // Each line is fed in turn. Control bytes such as ESC print as '?', and the over-long line of
    // 's' characters is refused instead of being run as a step.
    const struct {
        std::string line;
        const char* message;
    } cases[] = {
        {"zz", "unknown command 'zz' (h for help)"},
        {"\x1b[2J", "unknown command '?[2J' (h for help)"},
        {"r r", "usage: r"},
        {"m", "usage: m ADDR [LEN]"},
        {"b", "usage: b ADDR"},
        {"reg a", "usage: reg NAME VALUE"},
        {"m 10000", "address &10000 is past &FFFF"},
        {"m &G", "bad address '&G'"},
        {"m nosuch", "no symbol or address 'nosuch'"},
        {"m 10 0", "'0' is not in &1-&10000"},
        {"m 10 10001", "'10001' is not in &1-&10000"},
        {"s 10000", "'10000' is not in &1-&FFFF"},
        {"s x", "bad number 'x'"},
        {"f 100000000", "bad number '100000000'"},
        {"e 70 100", "bad byte '100'"},
        {"e FFFF 1 2", "the bytes run past &FFFF"},
        {"reg q 1", "unknown register 'q' (A, X, Y, S, P or PC)"},
        {"reg a 100", "bad byte '100'"},
        {"reg pc 10000", "address &10000 is past &FFFF"},
        {"bd 300", "no breakpoint at &0300"},
        {"wd 70", "no watchpoint at &0070"},
        {"trace", "usage: trace on FILE | trace off"},
        {"trace off", "no trace is open"},
        {"trace on /nonexistent-kestrove-dir/t", "trace: /nonexistent-kestrove-dir/t: No such file or directory"},
        {"trace on /", "trace: /: not a regular file"},
        {"sym /nonexistent-kestrove.sym", "sym: /nonexistent-kestrove.sym: No such file or directory"},
        {std::string(kMaxCommandLine + 1, 's'), "line longer than 1024 characters"},
    };
    // One script holds every bad line followed by "r", which shows the starting state again.
    // Unchanged memory and registers and a cycle count of 0 show that no line ran anything.
    std::string script;
    std::string expected = kStart;
    for (const auto& c : cases) {
        script += c.line + "\n";
        expected += std::string("> ") + c.message + "\n";
    }
    const std::vector<std::uint8_t> memoryBefore = target.memory;
    const CpuRegisters registersBefore = target.registers;
    EXPECT_EQ(Run(script + "r\n"), expected + "> " + kStart + "> \n");
    EXPECT_EQ(target.memory, memoryBefore);
    EXPECT_EQ(target.registers, registersBefore);
    EXPECT_EQ(target.cycles, 0u);
}

}  // namespace
}  // namespace kestrove::test
