#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/Result.h"

namespace kestrove {

// The catalogue of a DFS disc side: its track 0 sectors 0 and 1.
inline constexpr std::size_t kDfsCatalogueBytes = 512;
inline constexpr int kDfsCatalogueSectors = 2;
inline constexpr int kDfsMaxSectors = 800;  // 80 tracks of 10

struct DfsFile {
    std::string name;  // "D.NAME": the directory, a dot and up to 7 characters
    bool locked = false;
    std::uint32_t load = 0;  // &3xxxx, the I/O processor's addresses, become &FFFFxxxx
    std::uint32_t exec = 0;
    std::uint32_t length = 0;
    std::uint32_t startSector = 0;
};

struct DfsCatalogueContents {
    std::string title;
    int bootOption = 0;
    int sectors = 0;
    std::vector<DfsFile> files;
};

// The disc's sector count (sector 1 bytes 6-7).
int DfsSectorCount(std::span<const std::uint8_t> catalogue);
// Whether the header could be a DFS disc's: a whole number of 8-byte entries, at most 31 files,
// and a sector count that is a non-zero multiple of 10 no larger than 80 tracks hold.
bool DfsHeaderValid(std::span<const std::uint8_t> catalogue);
// The catalogue read, or why it is broken: a header that is not one, a file with no proper
// name, a file lying outside the disc.
[[nodiscard]] Result<DfsCatalogueContents> ParseDfsCatalogue(std::span<const std::uint8_t> catalogue);
// An empty catalogue of a side of `sectors` sectors.
void WriteEmptyDfsCatalogue(std::span<std::uint8_t> catalogue, int sectors);

}  // namespace kestrove
