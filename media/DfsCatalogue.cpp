/*
 * Reads and writes the two-sector Acorn DFS catalogue. DfsSectorCount decodes the disc size, and
 * DfsHeaderValid checks it along with the file count. ParseDfsCatalogue runs that check before
 * walking the 8-byte entries in both sectors. For each file it joins the name from sector 0 with
 * the addresses, length and start sector from sector 1, and rejects bad names and files outside
 * the disc. WriteEmptyDfsCatalogue zeroes the catalogue and records only the sector count.
 */
#include "media/DfsCatalogue.h"

#include "media/UefFile.h"

namespace kestrove {

namespace {

constexpr std::size_t kSectorBytes = 256;
// Sector 0: the title's first 8 characters, then per file 7 name characters and the directory
// (bit 7: locked). Sector 1: the title's last 4, the cycle number, the file count times 8, the
// boot option (bits 4-5) with the sector count's bits 8-9, its low byte, then per file the
// addresses, the length, a byte of their high bits and the start sector.
constexpr std::size_t kEntryBytes = 8;
constexpr std::size_t kNameBytes = 7;
constexpr std::size_t kTitleFirst = 8;
constexpr std::size_t kTitleLast = 4;
// Holds the file count times 8, not the count itself.
constexpr std::size_t kFileCountOffset = kSectorBytes + 5;
constexpr std::size_t kOptionOffset = kSectorBytes + 6;
constexpr std::size_t kSectorsLowOffset = kSectorBytes + 7;
// Entries start at byte 8 of each sector, so 31 of 8 bytes fill the rest of 256.
constexpr std::size_t kMaxFiles = 31;
constexpr std::uint8_t kLockedBit = 0x80;
constexpr std::uint32_t kHostAddress = 0x30000;  // address bits 16-17 both set

bool Printable(std::uint8_t c) { return c >= 0x20 && c < 0x7F; }

// Characters up to a zero, trailing spaces dropped; '?' for any that does not print.
std::string Text(const std::uint8_t* p, std::size_t count, bool maskTopBit) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t c = maskTopBit ? p[i] & 0x7F : p[i];
        if (c == 0) break;
        text += Printable(c) ? static_cast<char>(c) : '?';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Low 0x1900 with high 3 gives 0x31900, which has both bits set and so becomes 0xFFFF1900; high 1
// stays 0x11900.
std::uint32_t Address(std::uint32_t low, std::uint32_t high) {
    const std::uint32_t value = low | high << 16;
    return (value & kHostAddress) == kHostAddress ? 0xFFFF0000 | low : value;
}

}  // namespace

int DfsSectorCount(std::span<const std::uint8_t> catalogue) {
    if (catalogue.size() < kDfsCatalogueBytes) return 0;
    // Ten bits: option byte 0x03 with low byte 0x20 gives 0x320, 800 sectors.
    return (catalogue[kOptionOffset] & 3) << 8 | catalogue[kSectorsLowOffset];
}

bool DfsHeaderValid(std::span<const std::uint8_t> catalogue) {
    if (catalogue.size() < kDfsCatalogueBytes) return false;
    const std::size_t fileBytes = catalogue[kFileCountOffset];
    const int sectors = DfsSectorCount(catalogue);
    // Needs whole 8-byte entries, at most 31 files, and a nonzero sector count that is a multiple
    // of 10 and within kDfsMaxSectors.
    return fileBytes % kEntryBytes == 0 && fileBytes / kEntryBytes <= kMaxFiles && sectors > 0 && sectors % 10 == 0 &&
           sectors <= kDfsMaxSectors;
}

Result<DfsCatalogueContents> ParseDfsCatalogue(std::span<const std::uint8_t> catalogue) {
    if (catalogue.size() < kDfsCatalogueBytes) return Error{"no DFS catalogue"};
    if (!DfsHeaderValid(catalogue))
        return Error{"the DFS catalogue's header is not one (" + std::to_string(catalogue[kFileCountOffset]) +
                     " at byte &105, a disc of " + std::to_string(DfsSectorCount(catalogue)) + " sectors)"};
    const std::uint8_t* s0 = catalogue.data();
    const std::uint8_t* s1 = s0 + kSectorBytes;
    DfsCatalogueContents contents;
    contents.title = Text(s0, kTitleFirst, false);
    // The last four title characters are read only when the first eight are full and not ended by
    // a zero or trailing spaces.
    if (contents.title.size() == kTitleFirst) contents.title += Text(s1, kTitleLast, false);
    contents.bootOption = (catalogue[kOptionOffset] >> 4) & 3;
    contents.sectors = DfsSectorCount(catalogue);
    const std::size_t files = catalogue[kFileCountOffset] / kEntryBytes;
    for (std::size_t i = 0; i < files; ++i) {
        // Entry i sits at i + 1 because each sector's first 8 bytes hold header fields.
        const std::uint8_t* name = s0 + kEntryBytes * (i + 1);
        const std::uint8_t* info = s1 + kEntryBytes * (i + 1);
        const std::uint8_t directory = name[kNameBytes] & 0x7F;
        const std::string leaf = Text(name, kNameBytes, true);
        // Text turns unprintable characters into '?', so a '?' here rejects the name.
        if (leaf.empty() || !Printable(directory) || leaf.find('?') != std::string::npos)
            return Error{"file " + std::to_string(i + 1) + " of the DFS catalogue has no proper name"};
        DfsFile file;
        file.name = std::string(1, static_cast<char>(directory)) + "." + leaf;
        file.locked = (name[kNameBytes] & kLockedBit) != 0;
        // Bits 0-1 hold the start sector's high bits, 2-3 the load address's, 4-5 the length's and
        // 6-7 the exec address's.
        const std::uint8_t high = info[6];
        file.load = Address(LoadLe16(info), (high >> 2) & 3);
        file.exec = Address(LoadLe16(info + 2), (high >> 6) & 3);
        file.length = LoadLe16(info + 4) | static_cast<std::uint32_t>((high >> 4) & 3) << 16;
        file.startSector = static_cast<std::uint32_t>((high & 3) << 8 | info[7]);
        // Rounded up: a length of 0x301 uses 4 sectors.
        const std::uint32_t used = (file.length + kSectorBytes - 1) / kSectorBytes;
        // A file must start after the catalogue and end within the disc.
        if (file.startSector < kDfsCatalogueSectors || file.startSector + used > static_cast<std::uint32_t>(contents.sectors))
            return Error{"file " + file.name + " lies outside the disc's " + std::to_string(contents.sectors) + " sectors"};
        contents.files.push_back(std::move(file));
    }
    return contents;
}

void WriteEmptyDfsCatalogue(std::span<std::uint8_t> catalogue, int sectors) {
    // Zeroes whatever fits even when the span is short, but then records no size.
    for (std::size_t i = 0; i < kDfsCatalogueBytes && i < catalogue.size(); ++i) catalogue[i] = 0;
    if (catalogue.size() < kDfsCatalogueBytes) return;
    // Only bits 8-9 of the count are kept, and the boot option is left at 0.
    catalogue[kOptionOffset] = static_cast<std::uint8_t>((sectors >> 8) & 3);
    catalogue[kSectorsLowOffset] = static_cast<std::uint8_t>(sectors);
}

}  // namespace kestrove
