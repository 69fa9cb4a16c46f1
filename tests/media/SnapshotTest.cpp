// State snapshots: the file written, what a load restores and what it leaves, snapshots that
// are missing parts, saves that fail, and a BASIC program that carries on after a reload.
#include "media/Snapshot.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <random>

#include "media/UefFile.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;

// The part of a machine that a snapshot covers, for comparing before and after.
struct MachineState {
    std::uint8_t a, x, y, p, s;
    std::uint16_t pc;
    std::uint8_t irqEnable, irqStatus, irqLine, romNumber;
    std::array<std::uint8_t, 16> ulaRegs;
    // The whole RAM is copied, so == compares every byte.
    std::vector<std::uint8_t> ram;
    std::uint16_t screenStart;
    std::array<std::uint8_t, 16> colourMap;
    std::ptrdiff_t mode;  // index of the geometry in force in the mode table
    // The defaulted == compares all fields, which lets IncompleteSnapshots check that nothing at
    // all changed.
    bool operator==(const MachineState&) const = default;
};

// Besides the raw ULA registers, this records what the display derived from them (screen start,
// palette and mode), so a restore must also reach the display.
MachineState StateOf(Emulator& emu) {
    const Machine& m = emu.machine;
    const CpuRegisters r = m.Registers();
    const UlaState u = m.ula().State();
    return {r.a, r.x, r.y, r.p, r.s, r.pc, u.irqEnable, u.irqStatus, u.irqLine, u.romNumber, u.registers,
            std::vector<std::uint8_t>(m.Ram().begin(), m.Ram().end()), emu.display.ScreenStart(),
            emu.display.ColourMap(), emu.display.Mode()};
}

// An emulator with its display set up (the ULA's display registers need it), no ROMs.
struct DisplayEmulator : TestEmulator {
    // The GUI resources file is written before SetUpDisplay, which the ULA's display registers
    // need.
    DisplayEmulator() {
        WriteMinimalGuiResources("data.uef");
        EXPECT_TRUE(emu.SetUpDisplay());
    }
};

void SetA(Machine& m, std::uint8_t a) {
    // Read, modify, write, so that every other register keeps its value.
    CpuRegisters r = m.Registers();
    r.a = a;
    m.SetRegisters(r);
}

// Puts the machine in a recognisable state: registers, RAM, mode 1 at &3000, a palette.
void MakeDistinctive(Machine& m, std::uint32_t seed) {
    // Seeding makes the random RAM repeatable for a given seed, and seeds differ between tests.
    std::mt19937 random(seed);
    m.SetRegisters({0xBEEF, 0x12, 0x34, 0x56, 0xD1, 0xE5});
    for (std::uint8_t& byte : m.Ram()) byte = static_cast<std::uint8_t>(random());
    // &FE02 and &FE03 give the screen start, here &3000.
    m.WriteByte(0xFE02, 0x00);
    m.WriteByte(0xFE03, 0x30);
    m.WriteByte(0xFE07, 1 << 3);  // mode 1
    // Palette registers &FE08-&FE0F get 0x11 × r, so &88 up to &FF, each value distinct.
    for (int r = 8; r <= 15; ++r) m.WriteByte(static_cast<std::uint16_t>(0xFE00 + r), static_cast<std::uint8_t>(0x11 * r));
    // &0C goes to &FE00 as the enable mask.
    m.WriteByte(0xFE00, 0x0C);
    // The interrupt status is set through the ULA state instead of a bus write, then restored into
    // the ULA.
    UlaState ula = m.ula().State();
    ula.irqStatus = 0x0C;
    m.ula().Restore(ula);
}

std::vector<std::string> DirectoryNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::current_path())) names.push_back(entry.path().filename().string());
    // Sorting makes listings taken before and after a save comparable, whatever order the
    // directory iterator yields.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Snapshot, FileHoldsTheStateChunksInOrderThenTheConfiguration) {
    DisplayEmulator t;
    Machine& m = t.emu.machine;
    MakeDistinctive(m, 1);
    m.PageRom(10);
    ASSERT_TRUE(SaveSnapshot(m, "snap.uef"));
    const UlaState u = m.ula().State();

    const std::vector<std::uint8_t> raw = ReadPlainFile("snap.uef");
    ASSERT_GE(raw.size(), 2u);
    // 1F 8B is the gzip magic number.
    EXPECT_TRUE(raw[0] == 0x1F && raw[1] == 0x8B) << "snapshots are gzip streams";
    // Expected ULA chunk layout: byte 1 the enable mask, byte 2 the status, bytes 3-6 registers
    // 2-5, byte 7 the paged ROM, and bytes 8-16 registers 6-14. Register 15 (&FE0F) is not stored,
    // and byte 0 stays 0.
    std::vector<std::uint8_t> ula(kSnapshotUlaSize, 0);
    ula[1] = u.irqEnable;
    ula[2] = u.irqStatus;
    std::copy(&u.registers[2], &u.registers[6], ula.begin() + 3);
    ula[7] = 10;
    std::copy(&u.registers[6], &u.registers[15], ula.begin() + 8);
    std::vector<std::uint8_t> ram = {0, 0};
    ram.insert(ram.end(), m.Ram().begin(), m.Ram().end());
    const std::vector<std::uint8_t> expected = UefStream({{kChunkTargetMachine, {0x11}},
                                                          {kChunkSnapshotCpu, {0, 0x12, 0xE5, 0x34, 0x56, 0xD1, 0xEF, 0xBE}},
                                                          {kChunkSnapshotUla, ula},
                                                          {kChunkSnapshotRam, ram},
                                                          {kChunkSnapshotConfiguration, {'e', 'l', 'e', 'c', 't', 'r', 'o', 'n'}}});
    // The whole decompressed stream is compared, header included, so chunk order, lengths and the
    // trailing configuration chunk all count.
    EXPECT_TRUE(ReadDecompressed("snap.uef") == expected) << "the decompressed file differs from the layout";
}

TEST(Snapshot, LoadRestoresRegistersRamAndTheDisplayInAnotherMachine) {
    ScratchDirectory shared;  // outlives both machines, each of which works in a directory of its own
    const std::string file = (shared.path() / "snap.uef").string();
    MachineState saved;
    {
        // The inner scope destroys the saving machine before the loading one is built, so nothing
        // is shared between them but the file.
        DisplayEmulator t;
        MakeDistinctive(t.emu.machine, 2);
        ASSERT_TRUE(SaveSnapshot(t.emu.machine, file));
        saved = StateOf(t.emu);
    }
    DisplayEmulator t;
    Machine& m = t.emu.machine;
    // The running machine's own &FE0F value survives: the file does not hold it.
    m.WriteByte(0xFE0F, saved.ulaRegs[15]);
    ASSERT_TRUE(LoadSnapshot(m, file));
    MachineState loaded = StateOf(t.emu);
    // Fields are compared one by one for clear failure messages. The irq fields are left to the
    // tests that follow.
    EXPECT_EQ(loaded.a, saved.a);
    EXPECT_EQ(loaded.x, saved.x);
    EXPECT_EQ(loaded.y, saved.y);
    EXPECT_EQ(loaded.p, saved.p);
    EXPECT_EQ(loaded.s, saved.s);
    EXPECT_EQ(loaded.pc, saved.pc);
    EXPECT_TRUE(loaded.ram == saved.ram) << "RAM differs";
    EXPECT_EQ(loaded.ulaRegs, saved.ulaRegs);
    EXPECT_EQ(loaded.screenStart, saved.screenStart) << "screen start from &FE02/&FE03";
    EXPECT_EQ(loaded.mode, saved.mode) << "mode from &FE07";
    EXPECT_EQ(loaded.colourMap, saved.colourMap) << "palette from &FE08-&FE0F";
}

TEST(Snapshot, PaletteRegisterFE0FStaysAsTheRunningMachineHasIt) {
    DisplayEmulator t;
    Machine& m = t.emu.machine;
    MakeDistinctive(m, 3);
    m.WriteByte(0xFE0F, 0x77);
    ASSERT_TRUE(SaveSnapshot(m, "snap.uef"));
    // The register is changed after saving, so only a value taken from the file could bring back
    // &77.
    m.WriteByte(0xFE0F, 0x22);
    ASSERT_TRUE(LoadSnapshot(m, "snap.uef"));
    EXPECT_EQ(m.ula().State().registers[15], 0x22) << "&FE0F is not in the snapshot";
}

// The file's enable mask is the one that counts, even in a machine that has never written &FE00.
TEST(Snapshot, TheEnableMaskComesFromTheFile) {
    DisplayEmulator t;
    Machine& m = t.emu.machine;
    MakeDistinctive(m, 3);
    m.WriteByte(0xFE00, 0x70);
    ASSERT_TRUE(SaveSnapshot(m, "snap.uef"));
    DisplayEmulator fresh;
    // The fresh machine starts with &FE00 at 0, so the 0x70 can come only from the file.
    ASSERT_EQ(fresh.emu.machine.ula().State().registers[0], 0);
    // The file is named by full path because each emulator works in a directory of its own.
    ASSERT_TRUE(LoadSnapshot(fresh.emu.machine, (t.directory.path() / "snap.uef").string()));
    EXPECT_EQ(fresh.emu.machine.ula().State().irqEnable, 0x70);
    EXPECT_EQ(fresh.emu.machine.ula().State().registers[0], 0x70) << "as if the program had written it";
}

TEST(Snapshot, PendingInterruptRaisesTheLineUnlessTheReplayedFE05ClearsIt) {
    const struct {
        std::uint8_t status, fe05;
        bool line;
    } cases[] = {{0x05, 0x00, true}, {0x05, 0x10, false}, {0x44, 0x00, false}, {0x41, 0x40, false}, {0x41, 0x20, true}};
    for (const auto& c : cases) {
        DisplayEmulator t;
        Machine& m = t.emu.machine;
        std::vector<std::uint8_t> ula(kSnapshotUlaSize, 0);
        ula[2] = c.status;
        ula[6] = c.fe05;  // ulaRegs entry 5
        // A minimal file with no target or configuration chunk. The {0, 1} RAM chunk leaves RAM
        // untouched.
        WritePlainFile("s.uef", UefStream({{kChunkSnapshotCpu, std::vector<std::uint8_t>(8, 0)},
                                           {kChunkSnapshotUla, ula},
                                           {kChunkSnapshotRam, {0, 1}}}));
        ASSERT_TRUE(LoadSnapshot(m, "s.uef"));
        EXPECT_EQ(m.ula().State().irqLine, c.line) << std::hex << "status &" << int{c.status} << ", &FE05 = &" << int{c.fe05};
    }
}

TEST(Snapshot, OtherChunksAndAnyChunkOrderStillLoad) {
    DisplayEmulator t;
    Machine& m = t.emu.machine;
    std::vector<std::uint8_t> ram(kSnapshotRamSize, 0x3C);
    ram[0] = ram[1] = 0;
    // Unknown chunk ids are interleaved and the snapshot chunks come in reverse order; all of it
    // must still load.
    WritePlainFile("s.uef", UefStream({{0x0100, {1, 2, 3}},
                                       {kChunkSnapshotRam, ram},
                                       {0xFF00, {}},
                                       {kChunkSnapshotUla, std::vector<std::uint8_t>(kSnapshotUlaSize, 0)},
                                       {0x0200, {9}},
                                       {kChunkSnapshotCpu, {0, 0xA1, 0, 0, 0, 0, 0x34, 0x12}}}));
    ASSERT_TRUE(LoadSnapshot(m, "s.uef"));
    EXPECT_EQ(m.Registers().a, 0xA1);
    EXPECT_EQ(m.Registers().pc, 0x1234);
    // &7FFF is the last byte of the 32 KB RAM, so the chunk was copied to its end.
    EXPECT_EQ(m.Peek(0x7FFF), 0x3C);
}

TEST(Snapshot, ARamChunkNotMarkedAsRamLeavesRamAlone) {
    DisplayEmulator t;
    Machine& m = t.emu.machine;
    m.Poke(0x1000, 0x99);
    WritePlainFile("s.uef", UefStream({{kChunkSnapshotCpu, {0, 0xA1, 0, 0, 0, 0, 0, 0}},
                                       {kChunkSnapshotUla, std::vector<std::uint8_t>(kSnapshotUlaSize, 0)},
                                       {kChunkSnapshotRam, {0, 1}}}));
    ASSERT_TRUE(LoadSnapshot(m, "s.uef"));
    EXPECT_EQ(m.Registers().a, 0xA1) << "registers are loaded";
    EXPECT_EQ(m.Peek(0x1000), 0x99) << "RAM is not";
}

// A snapshot that cannot be applied whole is not applied at all.
TEST(Snapshot, IncompleteSnapshotsLeaveTheMachineUnchanged) {
    const std::vector<std::uint8_t> cpu = {0, 0xA1, 0, 0, 0, 0, 0x34, 0x12};
    const std::vector<std::uint8_t> ula(kSnapshotUlaSize, 0);
    std::vector<std::uint8_t> ram(kSnapshotRamSize, 0x3C);
    ram[0] = ram[1] = 0;
    // without(0) leaves out nothing, because no chunk has id 0.
    const auto without = [&](std::uint16_t missing) {
        std::vector<TapeChunk> chunks;
        if (missing != kChunkSnapshotCpu) chunks.push_back({kChunkSnapshotCpu, cpu});
        if (missing != kChunkSnapshotUla) chunks.push_back({kChunkSnapshotUla, ula});
        if (missing != kChunkSnapshotRam) chunks.push_back({kChunkSnapshotRam, ram});
        return UefStream(chunks);
    };
    const auto shortened = [&](std::uint16_t id, std::size_t size) {
        std::vector<TapeChunk> chunks = {{kChunkSnapshotCpu, cpu}, {kChunkSnapshotUla, ula}, {kChunkSnapshotRam, ram}};
        for (TapeChunk& c : chunks)
            if (c.id == id) c.data.resize(size);
        return UefStream(chunks);
    };
    std::vector<std::uint8_t> cutFile = without(0);
    // Cutting 100 bytes off the end truncates the RAM chunk, which comes last.
    cutFile.resize(cutFile.size() - 100);
    std::vector<std::uint8_t> newer = without(0);
    // A UEF header is the 10-byte "UEF File!" tag followed by the minor and then the major
    // version, so byte 11 is the major version. With the default minor of 5, this reads as 1.5.
    newer[11] = 1;

    const struct {
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {without(kChunkSnapshotCpu), "no processor state (chunk &0400)"},
        {without(kChunkSnapshotUla), "no ULA state (chunk &0401)"},
        {without(kChunkSnapshotRam), "no memory (chunk &0410)"},
        {shortened(kChunkSnapshotCpu, 7), "processor state (chunk &0400) too short"},
        {shortened(kChunkSnapshotCpu, 0), "processor state (chunk &0400) too short"},
        {shortened(kChunkSnapshotUla, 16), "ULA state (chunk &0401) too short"},
        {shortened(kChunkSnapshotRam, 1), "memory (chunk &0410) too short"},
        {shortened(kChunkSnapshotRam, 100), "memory (chunk &0410) too short"},
        {cutFile, "file ends inside chunk &0410"},
        {newer, "UEF version 1.5 is newer than this program reads"},
        {{'h', 'e', 'l', 'l', 'o'}, "not a UEF file"},
    };
    for (const auto& c : cases) {
        DisplayEmulator t;
        MakeDistinctive(t.emu.machine, 4);
        const MachineState before = StateOf(t.emu);
        // Every case is gzip-compressed, "hello" included, so each failure comes from the content,
        // not the compression.
        WriteGzipFile("s.uef", c.bytes);
        const Status loaded = LoadSnapshot(t.emu.machine, "s.uef");
        ASSERT_FALSE(loaded) << c.reason;
        EXPECT_EQ(loaded.reason(), c.reason);
        // Whatever check fails, no part of the snapshot may have been applied before it.
        EXPECT_TRUE(StateOf(t.emu) == before) << c.reason << ": the machine changed";
    }
    DisplayEmulator t;
    EXPECT_EQ(LoadSnapshot(t.emu.machine, "missing.uef").reason(), "No such file or directory");
}

TEST(Snapshot, ASuccessfulSaveReplacesTheOldFileAndLeavesNothingElse) {
    DisplayEmulator t;
    Machine& m = t.emu.machine;
    const std::vector<std::string> before = DirectoryNames();
    MakeDistinctive(m, 5);
    ASSERT_TRUE(SaveSnapshot(m, "kwiksave.uef"));
    SetA(m, 0x99);
    // The expected listing gains only kwiksave.uef, so this save under kQuickSnapshotName must
    // land on the same file.
    ASSERT_TRUE(SaveSnapshot(m, kQuickSnapshotName));
    std::vector<std::string> expected = before;
    expected.push_back("kwiksave.uef");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(DirectoryNames(), expected) << "no temporary file is left behind";
    SetA(m, 0);
    ASSERT_TRUE(LoadSnapshot(m, "kwiksave.uef"));
    EXPECT_EQ(m.Registers().a, 0x99) << "the second save replaced the first";

    // umask has no pure getter, so it is set and immediately restored to read it.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat info {};
    ASSERT_EQ(stat("kwiksave.uef", &info), 0);
    // With the usual mask of 022, this expects 0644.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << "a snapshot has the permissions of any new file";
}

// However a save fails, the previous snapshot stays as it was and no temporary file remains.
TEST(Snapshot, AFailedSaveKeepsThePreviousSnapshot) {
    DisplayEmulator t;
    Machine& m = t.emu.machine;
    MakeDistinctive(m, 6);  // random RAM: the file cannot be compressed below 32 KB
    ASSERT_TRUE(SaveSnapshot(m, "kwiksave.uef"));
    const std::vector<std::uint8_t> previous = ReadPlainFile("kwiksave.uef");
    // The directory is made before the listing is taken, so it belongs to the expected names.
    fs::create_directory("adirectory");
    const std::vector<std::string> names = DirectoryNames();
    SetA(m, 0x99);

    EXPECT_EQ(SaveSnapshot(m, "nodir/kwiksave.uef").reason(), "No such file or directory");
    EXPECT_EQ(SaveSnapshot(m, "adirectory").reason(), "Is a directory") << "a directory in the way of the file";
    EXPECT_TRUE(fs::is_directory("adirectory"));

    // A full disc: files may not grow beyond 4 KB while saving.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 4096;
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG ("File too large") instead of
    // killing the test process.
    const sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const Status result = SaveSnapshot(m, "kwiksave.uef");
    // The limit and handler are restored before any assertion, because a failing ASSERT would
    // return with the small limit still in force.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    ASSERT_FALSE(result) << "a write that fails half way";
    EXPECT_EQ(result.reason(), "File too large");

    EXPECT_TRUE(ReadPlainFile("kwiksave.uef") == previous) << "the previous snapshot was damaged";
    EXPECT_EQ(DirectoryNames(), names) << "a temporary file was left behind";
    SetA(m, 0);
    ASSERT_TRUE(LoadSnapshot(m, "kwiksave.uef"));
    // 0x12 is A as MakeDistinctive set it, so the load read the first save, not the half-written
    // one.
    EXPECT_EQ(m.Registers().a, 0x12);
}

bool ScreenHas(Emulator& emu, const std::string& text) { return ScreenText(emu).find(text) != std::string::npos; }

TEST(Snapshot, ARunningBasicProgramCarriesOnAfterReloading) {
    KESTROVE_REQUIRE_ROMS();
    ScratchDirectory shared;
    const std::string file = (shared.path() / "basic.uef").string();
    {
        TestEmulator t;
        ASSERT_TRUE(t.Boot());
        RunFrames(t.emu, 100);
        // Waits three seconds, then prints.
        RunFrames(t.emu, TypeText(t.emu, "10 T%=TIME:REPEAT UNTIL TIME>T%+300:PRINT \"DONE \";6*7\nRUN\n") + 20);
        // The program must still be waiting when saved, otherwise the reload could not show it
        // finishing.
        ASSERT_FALSE(ScreenHas(t.emu, "DONE 42")) << ScreenText(t.emu);
        ASSERT_TRUE(SaveSnapshot(t.emu.machine, file));
    }
    // Loaded straight after start-up, before the OS has run an instruction, as a snapshot named
    // on the command line is.
    TestEmulator t;
    ASSERT_TRUE(t.Boot());
    ASSERT_TRUE(LoadSnapshot(t.emu.machine, file));
    EXPECT_TRUE(ScreenHas(t.emu, "RUN")) << "the screen memory came back\n" << ScreenText(t.emu);
    // This gives time for the rest of the three-second wait to run out in the reloaded machine.
    RunFrames(t.emu, 250);
    EXPECT_TRUE(ScreenHas(t.emu, "DONE 42")) << ScreenText(t.emu);
    // TIME was well past 100 centiseconds when the program started; in a machine that only
    // booted, T% would be 0.
    RunFrames(t.emu, TypeText(t.emu, "PRINT T%>100\n") + 10);
    // In BBC BASIC a true comparison prints -1.
    EXPECT_TRUE(ScreenHas(t.emu, "-1")) << "the program's variables came back\n" << ScreenText(t.emu);
}

}  // namespace
}  // namespace kestrove::test
