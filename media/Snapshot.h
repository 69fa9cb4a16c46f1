#pragma once

#include <cstdint>
#include <string>

#include "core/Result.h"

namespace kestrove {

class Machine;

// State snapshot chunks: the target machine, then class &04.
inline constexpr std::uint16_t kChunkTargetMachine = 0x0005;
inline constexpr std::uint16_t kChunkSnapshotCpu = 0x0400;
inline constexpr std::uint16_t kChunkSnapshotUla = 0x0401;
inline constexpr std::uint16_t kChunkSnapshotRam = 0x0410;

inline constexpr std::uint8_t kTargetElectron = 0x11;
inline constexpr std::uint32_t kSnapshotCpuSize = 8;
inline constexpr std::uint32_t kSnapshotUlaSize = 21;
inline constexpr std::uint32_t kSnapshotRamSize = 2 + 0x8000;

// The quick save and quick load file, in the current directory.
inline constexpr char kQuickSnapshotName[] = "kwiksave.uef";

// Writes the 6502 registers, the ULA state and the 32 KB of RAM as a UEF snapshot. The file is
// written beside the target under a temporary name and renamed over it only once it is
// complete, so a failed save leaves the previous snapshot as it was.
[[nodiscard]] Status SaveSnapshot(const Machine& machine, const std::string& path);

// Restores a snapshot: registers, ULA state (replayed through the ULA's registers) and RAM. A
// file that cannot be opened, lacks one of the three state chunks or has one shorter than its
// layout leaves the machine as it was.
[[nodiscard]] Status LoadSnapshot(Machine& machine, const std::string& path);

}  // namespace kestrove
