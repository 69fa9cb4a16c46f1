#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ExpansionPort.h"
#include "core/Result.h"

namespace kestrove {

class Machine;

// State snapshot chunks: the target machine, then class &04.
inline constexpr std::uint16_t kChunkTargetMachine = 0x0005;
inline constexpr std::uint16_t kChunkSnapshotCpu = 0x0400;
inline constexpr std::uint16_t kChunkSnapshotUla = 0x0401;
inline constexpr std::uint16_t kChunkSnapshotRam = 0x0410;
// The machine's configuration by name ("plus1+plus3"), as text without a terminator.
inline constexpr std::uint16_t kChunkSnapshotConfiguration = 0x0450;
// From here on, class &04 chunks belong to the expansion devices (the Plus 3 &0470-&0472, the
// Plus 1 &0480-&0481, sideways RAM &0490).
inline constexpr std::uint16_t kFirstDeviceChunk = 0x0460;

inline constexpr std::uint8_t kTargetElectron = 0x11;
inline constexpr std::uint32_t kSnapshotCpuSize = 8;
inline constexpr std::uint32_t kSnapshotUlaSize = 21;
inline constexpr std::uint32_t kSnapshotRamSize = 2 + 0x8000;

// The quick save and quick load file, in the current directory.
inline constexpr char kQuickSnapshotName[] = "kwiksave.uef";

// Writes the 6502 registers, the ULA state, the 32 KB of RAM, the configuration's name and each
// expansion device's state as a UEF snapshot. The file is written beside the target under a
// temporary name and renamed over it only once it is complete, so a failed save leaves the
// previous snapshot as it was.
[[nodiscard]] Status SaveSnapshot(const Machine& machine, const std::string& path);

// Restores a snapshot: registers, ULA state (replayed through the ULA's registers), RAM, and
// the state of each plugged-in device that the file holds. A file that cannot be opened, lacks
// one of the three state chunks or has one shorter than its layout leaves the machine as it
// was; so does a device's chunk that the device cannot use. `madeOn` (when given) receives the
// name of the configuration the snapshot was made on (empty when the file does not say).
[[nodiscard]] Status LoadSnapshot(Machine& machine, const std::string& path, std::string* madeOn = nullptr);

// The expansion devices' chunks a snapshot file holds, read within the bounds LoadSnapshot keeps:
// what a program looks at to plug in the devices a snapshot needs before it loads it.
[[nodiscard]] Result<std::vector<StateChunk>> ReadSnapshotDeviceChunks(const std::string& path);

}  // namespace kestrove
