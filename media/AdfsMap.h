#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kestrove {

// The ADFS old map (S, M and L discs): the free-space map in logical sectors 0 and 1, the root
// directory "$" in sectors 2-6.
inline constexpr std::uint32_t kAdfsSSectors = 0x280;  // 40 tracks of 16
inline constexpr std::uint32_t kAdfsMSectors = 0x500;  // 80 tracks
inline constexpr std::uint32_t kAdfsLSectors = 0xA00;  // 80 tracks, two sides
inline constexpr std::uint32_t kAdfsRootSector = 2;
inline constexpr std::size_t kAdfsDirectoryBytes = 0x500;  // 5 sectors
inline constexpr std::size_t kAdfsMapTotalOffset = 0xFC;   // sector 0: total sectors, 3 bytes
inline constexpr std::size_t kAdfsChecksumOffset = 0xFF;   // each map sector's last byte
inline constexpr std::size_t kAdfsBootOptionOffset = 0x1FD;  // sector 1
inline constexpr std::size_t kAdfsFreeEndOffset = 0x1FE;     // sector 1: bytes of free list used
inline constexpr std::size_t kAdfsDirectoryIdentity = 1;     // "Hugo" at the start of a directory
inline constexpr std::size_t kAdfsDirectoryTailIdentity = 0x4FB;  // and near its end

// A map sector's checksum, as ADFS computes it: bytes &FE down to 0 added with carry, from &FF.
std::uint8_t AdfsMapChecksum(std::span<const std::uint8_t> sector);
// The total sector count the map gives (sector 0 bytes &FC-&FE).
std::uint32_t AdfsMapTotalSectors(std::span<const std::uint8_t> disc);
// Whether a disc's first sectors hold an old-map root directory ("Hugo" at &201).
bool LooksLikeAdfs(std::span<const std::uint8_t> disc);
// An empty formatted ADFS disc of `sectors` sectors in logical order (which, for the first
// track, is also an .adl file's order): the map with one free region after the root
// directory, and an empty root.
std::vector<std::uint8_t> BlankAdfsDisc(std::uint32_t sectors);

}  // namespace kestrove
