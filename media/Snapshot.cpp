#include "media/Snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Machine.h"
#include "media/UefFile.h"

namespace kestrove {

namespace {

constexpr std::uint16_t kUlaBase = 0xFE00;
constexpr int kUlaRegisterCount = 16;

// &0401: byte 0 unused, irqEnable, irqStatus, ulaRegs 2-5, romNumber, ulaRegs 6-14; bytes 17-20
// are written as 0 and never read, so a chunk of 17 bytes is enough to load.
constexpr std::uint32_t kUlaBytesUsed = 17;
constexpr int kUlaEnable = 1;
constexpr int kUlaStatus = 2;
constexpr int kUlaRegs2To5 = 3;
constexpr int kUlaRomNumber = 7;
constexpr int kUlaRegs6To14 = 8;

// &0410: two header bytes, then RAM &0000-&7FFF. RAM is restored only when byte 1 is 0.
constexpr std::uint32_t kRamHeaderSize = 2;

// Reads the first `count` bytes of chunk `id`; false when the file has no such chunk or it is
// shorter than that.
bool ReadChunk(UefFile& file, std::uint16_t id, std::uint8_t* destination, std::uint32_t count) {
    return file.FindChunk(id) && file.Read(destination, count) == count;
}

// Forces a completed file to the disc, so that the rename never replaces the old snapshot with
// one that a crash could still lose.
bool SyncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool WriteSnapshotFile(Machine& m, const std::string& path) {
    UefFile file;
    if (file.OpenHostPath(path, "w", kUefMinorVersion, kUefMajorVersion) != 0) return false;

    const std::uint8_t target = kTargetElectron;
    file.WriteChunk(kChunkTargetMachine, 1, &target);

    const std::array<std::uint8_t, kSnapshotCpuSize> cpu{
        0, m.a, m.p, m.x, m.y, m.s, static_cast<std::uint8_t>(m.pc & 0xFF), static_cast<std::uint8_t>(m.pc >> 8)};
    file.WriteChunk(kChunkSnapshotCpu, kSnapshotCpuSize, cpu.data());

    std::array<std::uint8_t, kSnapshotUlaSize> ula{};
    ula[kUlaEnable] = m.irqEnable;
    ula[kUlaStatus] = m.irqStatus;
    std::memcpy(&ula[kUlaRegs2To5], &m.ulaRegs[2], 4);
    ula[kUlaRomNumber] = m.romNumber;
    std::memcpy(&ula[kUlaRegs6To14], &m.ulaRegs[6], 9);
    file.WriteChunk(kChunkSnapshotUla, kSnapshotUlaSize, ula.data());

    std::vector<std::uint8_t> ram(kSnapshotRamSize, 0);
    std::memcpy(ram.data() + kRamHeaderSize, m.HostPointer(0), kRamSize);
    file.WriteChunk(kChunkSnapshotRam, kSnapshotRamSize, ram.data());

    // Closing completes the gzip stream; only then is the file whole.
    file.Close();
    return !file.WriteFailed();
}

}  // namespace

int SaveSnapshot(Machine& machine, const std::string& name) {
    const std::string target = UefFile::HostPath(name);
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return 1;
    // mkstemp makes the file private; a snapshot gets the permissions of any new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);

    if (!WriteSnapshotFile(machine, temporary) || !SyncFile(temporary) ||
        std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}

int LoadSnapshot(Machine& m, const std::string& name) {
    UefFile file;
    if (file.Open(name, "r", kUefMinorVersion, kUefMajorVersion) != 0) return 1;

    // Everything is read before anything is applied: half a state is worse than none.
    std::array<std::uint8_t, kSnapshotCpuSize> cpu{};
    std::array<std::uint8_t, kUlaBytesUsed> ula{};
    std::vector<std::uint8_t> ram(kSnapshotRamSize);
    if (!ReadChunk(file, kChunkSnapshotCpu, cpu.data(), kSnapshotCpuSize)) return 1;
    if (!ReadChunk(file, kChunkSnapshotUla, ula.data(), kUlaBytesUsed)) return 1;
    if (!ReadChunk(file, kChunkSnapshotRam, ram.data(), kRamHeaderSize)) return 1;
    const bool holdsRam = ram[1] == 0;
    if (holdsRam && file.Read(ram.data() + kRamHeaderSize, kRamSize) != kRamSize) return 1;
    file.Close();

    m.a = cpu[1];
    m.p = cpu[2];
    m.x = cpu[3];
    m.y = cpu[4];
    m.s = cpu[5];
    m.pc = LoadLe16(&cpu[6]);

    m.irqEnable = ula[kUlaEnable];
    m.irqStatus = ula[kUlaStatus];
    std::memcpy(&m.ulaRegs[2], &ula[kUlaRegs2To5], 4);
    m.romNumber = ula[kUlaRomNumber] & 0x0F;  // the replayed &FE05 write sets it again
    std::memcpy(&m.ulaRegs[6], &ula[kUlaRegs6To14], 9);
    // &FE00's last value is the enable mask, which the file holds: the replay must restore the
    // program's interrupts, not keep whatever mask the running machine had (none at all in a
    // machine that has not run yet, which would leave the restored program deaf to its timers
    // and keyboard).
    m.ulaRegs[0] = m.irqEnable;
    ApplyUlaState(m);

    // A RAM chunk whose second byte is not 0 does not hold the RAM.
    if (holdsRam) std::memcpy(m.HostPointer(0), ram.data() + kRamHeaderSize, kRamSize);
    return 0;
}

void ApplyUlaState(Machine& m) {
    // Each replayed write has its full effect: palette, mode, motor, sound, cassette byte,
    // interrupt clearing, paging, screen start; the enable mask last.
    for (int r = kUlaRegisterCount - 1; r >= 0; --r)
        m.WriteIo(static_cast<std::uint16_t>(kUlaBase + r), m.ulaRegs[r]);
    if (m.irqStatus & kIrqMaster) m.irqLine = 1;
    m.PageRom(m.romNumber & 0x0F);
}

}  // namespace kestrove
