#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Result.h"
#include "media/DiscImage.h"

namespace kestrove {

// One file (or ADFS directory) of a disc, as *INFO shows it.
struct DiscCatalogueEntry {
    std::string name;  // with its directory: "$.ELITE", "G.GAME", "$.GAMES.ELITE"
    std::uint32_t load = 0;
    std::uint32_t exec = 0;
    std::uint32_t length = 0;
    std::uint32_t startSector = 0;  // DFS: on its side; ADFS: logical
    int side = 0;                   // DFS: the side whose catalogue lists it
    bool locked = false;
    bool directory = false;
    std::string access;  // ADFS: "WR", "DLR" ...; DFS: "L" when locked
};

struct DiscCatalogue {
    enum class FilingSystem : std::uint8_t { kDfs, kAdfs };
    FilingSystem filingSystem = FilingSystem::kDfs;
    std::string title;  // side 0's (DFS) or the root directory's (ADFS)
    int bootOption = 0;
    std::vector<DiscCatalogueEntry> entries;  // catalogue order; an ADFS directory before what it holds
};

// The files of a disc: a DFS disc's catalogue (both sides of a two-sided one), or an ADFS
// disc's root directory and every directory under it. A broken catalogue is refused with the
// reason ("file 3 runs past the end of the disc", "directory $.GAMES at sector 900 is broken").
[[nodiscard]] Result<DiscCatalogue> ReadDiscCatalogue(const DiscImage& disc);

}  // namespace kestrove
