#include "media/Snapshot.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/AtomicFile.h"
#include "core/Machine.h"
#include "media/UefFile.h"

namespace kestrove {

namespace {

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

std::string ChunkNamed(std::uint16_t id) {
    char text[8];
    std::snprintf(text, sizeof text, "&%04X", id);
    return text;
}

// Reads the first `count` bytes of chunk `id`.
Status ReadChunk(UefFile& file, std::uint16_t id, const char* what, std::uint8_t* destination, std::uint32_t count) {
    if (!file.FindChunk(id)) return Error{std::string("no ") + what + " (chunk " + ChunkNamed(id) + ")"};
    if (file.Read(destination, count) != count) return Error{std::string(what) + " (chunk " + ChunkNamed(id) + ") too short"};
    return Ok();
}

// Device chunks are small (a controller's registers, a drive's file name, a bank of RAM); these
// bounds keep a hostile file from making us hold more.
constexpr std::uint32_t kMaxDeviceChunkBytes = 1u << 20;
constexpr std::size_t kMaxDeviceChunks = 64;

bool IsDeviceChunk(std::uint16_t id) { return id >> 8 == kUefClassSnapshot && id >= kFirstDeviceChunk; }

Result<std::vector<StateChunk>> DeviceChunks(UefFile& file) {
    std::vector<StateChunk> devices;
    for (const UefFile::Chunk& chunk : file.Chunks()) {
        if (!IsDeviceChunk(chunk.id)) continue;
        if (chunk.length > kMaxDeviceChunkBytes || devices.size() == kMaxDeviceChunks)
            return Error{"device state (chunk " + ChunkNamed(chunk.id) + ") larger than any device keeps"};
        const std::uint8_t* data = file.ChunkData(chunk);
        devices.push_back({chunk.id, std::vector<std::uint8_t>(data, data + chunk.length)});
    }
    return devices;
}

Status WriteSnapshotFile(const Machine& m, const std::string& path) {
    const std::string_view configuration = m.Configuration().name;
    UefFile file;
    if (Status opened = file.OpenForWriting(path); !opened) return opened;

    const CpuRegisters r = m.Registers();
    const UlaState u = m.ula().State();
    const std::uint8_t target = kTargetElectron;
    const std::array<std::uint8_t, kSnapshotCpuSize> cpu{
        0, r.a, r.p, r.x, r.y, r.s, static_cast<std::uint8_t>(r.pc & 0xFF), static_cast<std::uint8_t>(r.pc >> 8)};
    std::array<std::uint8_t, kSnapshotUlaSize> ula{};
    ula[kUlaEnable] = u.irqEnable;
    ula[kUlaStatus] = u.irqStatus;
    std::memcpy(&ula[kUlaRegs2To5], &u.registers[2], 4);
    ula[kUlaRomNumber] = u.romNumber;
    std::memcpy(&ula[kUlaRegs6To14], &u.registers[6], 9);
    std::vector<std::uint8_t> ram(kSnapshotRamSize, 0);
    std::memcpy(ram.data() + kRamHeaderSize, m.Ram().data(), kRamSize);

    // A failed chunk fails the file; closing completes the gzip stream, and only then is it whole.
    Status written = file.WriteChunk(kChunkTargetMachine, 1, &target);
    if (written) written = file.WriteChunk(kChunkSnapshotCpu, kSnapshotCpuSize, cpu.data());
    if (written) written = file.WriteChunk(kChunkSnapshotUla, kSnapshotUlaSize, ula.data());
    if (written) written = file.WriteChunk(kChunkSnapshotRam, kSnapshotRamSize, ram.data());
    if (written)
        written = file.WriteChunk(kChunkSnapshotConfiguration, static_cast<std::uint32_t>(configuration.size()),
                                  configuration.data());
    std::vector<StateChunk> devices;
    for (const ExpansionDevice* device : m.expansion().Devices()) device->SaveState(devices);
    for (const StateChunk& chunk : devices)
        if (written) written = file.WriteChunk(chunk.id, static_cast<std::uint32_t>(chunk.bytes.size()), chunk.bytes.data());
    Status closed = file.Close();
    return written ? closed : written;
}

}  // namespace

Status SaveSnapshot(const Machine& machine, const std::string& path) {
    return WriteFileAtomically(path, [&machine](const std::string& temporary) { return WriteSnapshotFile(machine, temporary); });
}

Status LoadSnapshot(Machine& m, const std::string& path, std::string* madeOn) {
    UefFile file;
    if (Status opened = file.OpenForReading(path); !opened) return opened;

    // Everything is read before anything is applied: half a state is worse than none.
    std::array<std::uint8_t, kSnapshotCpuSize> cpu{};
    std::array<std::uint8_t, kUlaBytesUsed> ula{};
    std::vector<std::uint8_t> ram(kSnapshotRamSize);
    if (Status s = ReadChunk(file, kChunkSnapshotCpu, "processor state", cpu.data(), kSnapshotCpuSize); !s) return s;
    if (Status s = ReadChunk(file, kChunkSnapshotUla, "ULA state", ula.data(), kUlaBytesUsed); !s) return s;
    if (Status s = ReadChunk(file, kChunkSnapshotRam, "memory", ram.data(), kRamHeaderSize); !s) return s;
    const bool holdsRam = ram[1] == 0;
    if (holdsRam && file.Read(ram.data() + kRamHeaderSize, kRamSize) != kRamSize)
        return Error{"memory (chunk " + ChunkNamed(kChunkSnapshotRam) + ") too short"};

    std::string configuration;
    for (const UefFile::Chunk& chunk : file.Chunks())
        if (chunk.id == kChunkSnapshotConfiguration)
            configuration.assign(reinterpret_cast<const char*>(file.ChunkData(chunk)), std::min<std::uint32_t>(chunk.length, 64));
    Result<std::vector<StateChunk>> gathered = DeviceChunks(file);
    (void)file.Close();
    if (!gathered) return gathered.error();
    const std::vector<StateChunk>& devices = *gathered;
    // Each device checks its chunks before it changes; the first that cannot use them stops the
    // load before the processor, the ULA or the RAM change.
    for (ExpansionDevice* device : m.expansion().Devices())
        if (Status loaded = device->LoadState(devices); !loaded) return Error{std::string(device->Name()) + ": " + loaded.reason()};

    m.SetRegisters({LoadLe16(&cpu[6]), cpu[1], cpu[3], cpu[4], cpu[5], cpu[2]});

    UlaState state = m.ula().State();
    state.irqEnable = ula[kUlaEnable];
    state.irqStatus = ula[kUlaStatus];
    std::memcpy(&state.registers[2], &ula[kUlaRegs2To5], 4);
    state.romNumber = ula[kUlaRomNumber] & 0x0F;  // the replayed &FE05 write sets it again
    std::memcpy(&state.registers[6], &ula[kUlaRegs6To14], 9);
    // &FE00's last value is the enable mask, which the file holds: the replay must restore the
    // program's interrupts, not keep whatever mask the running machine had (none at all in a
    // machine that has not run yet, which would leave the restored program deaf to its timers
    // and keyboard).
    state.registers[0] = state.irqEnable;
    m.ula().Restore(state);

    // A RAM chunk whose second byte is not 0 does not hold the RAM.
    if (holdsRam) std::memcpy(m.Ram().data(), ram.data() + kRamHeaderSize, kRamSize);
    if (madeOn) *madeOn = std::move(configuration);
    return Ok();
}

Result<std::vector<StateChunk>> ReadSnapshotDeviceChunks(const std::string& path) {
    UefFile file;
    if (Status opened = file.OpenForReading(path); !opened) return opened.error();
    Result<std::vector<StateChunk>> chunks = DeviceChunks(file);
    (void)file.Close();
    return chunks;
}

}  // namespace kestrove
