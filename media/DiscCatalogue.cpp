#include "media/DiscCatalogue.h"

#include <cstring>
#include <set>

#include "media/AdfsMap.h"
#include "media/UefFile.h"

namespace kestrove {

namespace {

constexpr std::size_t kSectorBytes = 256;

// DFS catalogue: sector 0 has the title's first 8 characters and the names (7 characters and
// the directory, whose bit 7 locks the file); sector 1 the title's last 4, the cycle number,
// the file count times 8, the boot option and sector count, and the addresses.
constexpr std::size_t kDfsEntryBytes = 8;
constexpr std::size_t kDfsNameBytes = 7;
constexpr std::size_t kDfsTitleFirst = 8;
constexpr std::size_t kDfsTitleLast = 4;
constexpr std::size_t kDfsFileCountOffset = 5;
constexpr std::size_t kDfsOptionOffset = 6;
constexpr std::size_t kDfsSectorsLowOffset = 7;
constexpr std::size_t kDfsMaxFiles = 31;
constexpr std::uint32_t kDfsCatalogueSectors = 2;
constexpr std::uint8_t kLockedBit = 0x80;
constexpr std::uint32_t kHostAddress = 0x30000;  // address bits 16-17 both set: the I/O processor

// ADFS directory entries: 26 bytes from byte 5, at most 47; the access bits are bit 7 of the
// first five name bytes: R, W, L, D, E.
constexpr std::size_t kAdfsEntriesOffset = 5;
constexpr std::size_t kAdfsEntryBytes = 26;
constexpr std::size_t kAdfsMaxEntries = 47;
constexpr std::size_t kAdfsNameBytes = 10;
constexpr std::size_t kAdfsLoadOffset = 10;
constexpr std::size_t kAdfsExecOffset = 14;
constexpr std::size_t kAdfsLengthOffset = 18;
constexpr std::size_t kAdfsStartOffset = 22;
constexpr std::size_t kAdfsTitleOffset = 0x4D9;
constexpr std::size_t kAdfsTitleBytes = 19;
constexpr std::size_t kAdfsTailSequenceOffset = 0x4FA;
constexpr char kAdfsAccessLetters[] = "RWLDE";
constexpr int kAdfsDirectoryBit = 3;  // D
constexpr int kAdfsLockedBit = 2;     // L
// Directories nest no deeper than a path ADFS can name in 255 characters would allow.
constexpr int kAdfsMaxDepth = 32;

constexpr char kHexDigits[] = "0123456789ABCDEF";

std::string Hex(std::uint32_t value) {
    std::string text = "&";
    bool started = false;
    for (int shift = 28; shift >= 0; shift -= 4) {
        const unsigned digit = (value >> shift) & 0xF;
        if (digit || started || shift == 0) {
            text += kHexDigits[digit];
            started = true;
        }
    }
    return text;
}

bool Printable(std::uint8_t c) { return c >= 0x20 && c < 0x7F; }

// A DFS name's characters, trailing spaces dropped.
std::string DfsText(const std::uint8_t* p, std::size_t count, bool maskTopBit) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t c = maskTopBit ? p[i] & 0x7F : p[i];
        if (c == 0) break;
        text += Printable(c) ? static_cast<char>(c) : '?';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// An 18-bit DFS address; &3xxxx is the I/O processor's, shown as &FFFFxxxx.
std::uint32_t DfsAddress(std::uint32_t low, std::uint32_t high) {
    const std::uint32_t value = low | high << 16;
    return (value & kHostAddress) == kHostAddress ? 0xFFFF0000 | low : value;
}

Status ReadDfsSide(const DiscImage& disc, int side, DiscCatalogue& catalogue) {
    const std::span<const std::uint8_t> s0 = disc.Sector(side, 0, 0);
    const std::span<const std::uint8_t> s1 = disc.Sector(side, 0, 1);
    const std::string where = disc.sides() > 1 ? " of side " + std::to_string(side) : "";
    if (s0.size() < kSectorBytes || s1.size() < kSectorBytes) return Error{"no DFS catalogue" + where};
    const std::size_t fileBytes = s1[kDfsFileCountOffset];
    const std::uint32_t sectors = static_cast<std::uint32_t>((s1[kDfsOptionOffset] & 3) << 8 | s1[kDfsSectorsLowOffset]);
    if (fileBytes % kDfsEntryBytes != 0 || fileBytes / kDfsEntryBytes > kDfsMaxFiles)
        return Error{"the DFS catalogue" + where + " gives a file count that is not one (byte &105 is " + Hex(static_cast<std::uint32_t>(fileBytes)) + ")"};
    if (sectors < kDfsCatalogueSectors) return Error{"the DFS catalogue" + where + " gives a disc of " + std::to_string(sectors) + " sectors"};
    if (side == 0) {
        catalogue.title = DfsText(s0.data(), kDfsTitleFirst, false);
        const std::string rest = DfsText(s1.data(), kDfsTitleLast, false);
        if (catalogue.title.size() == kDfsTitleFirst) catalogue.title += rest;
        catalogue.bootOption = (s1[kDfsOptionOffset] >> 4) & 3;
    }
    const std::size_t files = fileBytes / kDfsEntryBytes;
    for (std::size_t i = 0; i < files; ++i) {
        const std::uint8_t* name = s0.data() + kDfsEntryBytes * (i + 1);
        const std::uint8_t* info = s1.data() + kDfsEntryBytes * (i + 1);
        DiscCatalogueEntry entry;
        const std::uint8_t directory = name[kDfsNameBytes] & 0x7F;
        const std::string leaf = DfsText(name, kDfsNameBytes, true);
        if (leaf.empty() || !Printable(directory) || leaf.find('?') != std::string::npos)
            return Error{"file " + std::to_string(i + 1) + " of the DFS catalogue" + where + " has no proper name"};
        entry.name = std::string(1, static_cast<char>(directory)) + "." + leaf;
        entry.locked = (name[kDfsNameBytes] & kLockedBit) != 0;
        entry.access = entry.locked ? "L" : "";
        const std::uint8_t high = info[6];
        entry.load = DfsAddress(LoadLe16(info), (high >> 2) & 3);
        entry.exec = DfsAddress(LoadLe16(info + 2), (high >> 6) & 3);
        entry.length = LoadLe16(info + 4) | static_cast<std::uint32_t>((high >> 4) & 3) << 16;
        entry.startSector = static_cast<std::uint32_t>((high & 3) << 8 | info[7]);
        entry.side = side;
        const std::uint32_t used = (entry.length + kSectorBytes - 1) / kSectorBytes;
        if (entry.startSector < kDfsCatalogueSectors || entry.startSector + used > sectors)
            return Error{"file " + entry.name + where + " lies outside the disc's " + std::to_string(sectors) + " sectors"};
        catalogue.entries.push_back(entry);
    }
    return Ok();
}

std::string AdfsName(const std::uint8_t* p) {
    std::string name;
    for (std::size_t i = 0; i < kAdfsNameBytes; ++i) {
        const std::uint8_t c = p[i] & 0x7F;
        if (c == 0x0D || c == 0) break;
        name += Printable(c) ? static_cast<char>(c) : '?';
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

class AdfsReader {
public:
    AdfsReader(const DiscImage& disc, DiscCatalogue& catalogue)
        : disc_(disc), catalogue_(catalogue), total_(AdfsMapTotalSectors(disc.AdfsSector(0))) {}

    Status Directory(std::uint32_t sector, const std::string& path, int depth) {
        const std::string where = "directory " + path + " at sector " + Hex(sector);
        if (depth > kAdfsMaxDepth) return Error{where + " nests deeper than ADFS allows"};
        if (!visited_.insert(sector).second) return Error{where + " appears twice in the tree"};
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t i = 0; i < kAdfsDirectoryBytes / kSectorBytes; ++i) {
            const std::span<const std::uint8_t> s = disc_.AdfsSector(sector + i);
            if (s.size() < kSectorBytes) return Error{where + " lies past the end of the disc"};
            bytes.insert(bytes.end(), s.begin(), s.end());
        }
        if (std::memcmp(bytes.data() + kAdfsDirectoryIdentity, "Hugo", 4) != 0 ||
            std::memcmp(bytes.data() + kAdfsDirectoryTailIdentity, "Hugo", 4) != 0)
            return Error{where + " is broken (no \"Hugo\" at its start and end)"};
        if (bytes[0] != bytes[kAdfsTailSequenceOffset])
            return Error{where + " is broken (its two sequence numbers differ)"};
        if (depth == 0) {
            for (std::size_t i = 0; i < kAdfsTitleBytes; ++i) {
                const std::uint8_t c = bytes[kAdfsTitleOffset + i] & 0x7F;
                if (c == 0x0D || c == 0) break;
                catalogue_.title += Printable(c) ? static_cast<char>(c) : '?';
            }
        }
        for (std::size_t i = 0; i < kAdfsMaxEntries; ++i) {
            const std::uint8_t* p = bytes.data() + kAdfsEntriesOffset + i * kAdfsEntryBytes;
            if (p[0] == 0) break;
            DiscCatalogueEntry entry;
            const std::string leaf = AdfsName(p);
            if (leaf.empty() || leaf.find('?') != std::string::npos)
                return Error{where + " holds an entry with no proper name (entry " + std::to_string(i + 1) + ")"};
            entry.name = path + "." + leaf;
            for (int bit = 0; bit < 5; ++bit)
                if (p[bit] & 0x80) entry.access += kAdfsAccessLetters[bit];
            entry.directory = (p[kAdfsDirectoryBit] & 0x80) != 0;
            entry.locked = (p[kAdfsLockedBit] & 0x80) != 0;
            entry.load = LoadLe32(p + kAdfsLoadOffset);
            entry.exec = LoadLe32(p + kAdfsExecOffset);
            entry.length = LoadLe32(p + kAdfsLengthOffset);
            entry.startSector = static_cast<std::uint32_t>(p[kAdfsStartOffset] | p[kAdfsStartOffset + 1] << 8 |
                                                           p[kAdfsStartOffset + 2] << 16);
            const std::uint64_t used = (static_cast<std::uint64_t>(entry.length) + kSectorBytes - 1) / kSectorBytes;
            if (entry.startSector + used > total_)
                return Error{entry.name + " lies past the end of the disc (" + Hex(total_) + " sectors)"};
            catalogue_.entries.push_back(entry);
            if (entry.directory)
                if (Status status = Directory(entry.startSector, entry.name, depth + 1); !status) return status;
        }
        return Ok();
    }

private:
    const DiscImage& disc_;
    DiscCatalogue& catalogue_;
    std::uint32_t total_;
    std::set<std::uint32_t> visited_;
};

}  // namespace

Result<DiscCatalogue> ReadDiscCatalogue(const DiscImage& disc) {
    DiscCatalogue catalogue;
    const DiscGeometry& g = disc.geometry();
    const bool adfsLayout = g.encoding == DiscEncoding::kMfm && g.sectorsPerTrack == 16 && g.sectorBytes == 256;
    const std::span<const std::uint8_t> map0 = disc.AdfsSector(0);
    const std::span<const std::uint8_t> map1 = disc.AdfsSector(1);
    const std::span<const std::uint8_t> root = disc.AdfsSector(kAdfsRootSector);
    if (adfsLayout && map0.size() == kSectorBytes && map1.size() == kSectorBytes && root.size() == kSectorBytes &&
        std::memcmp(root.data() + kAdfsDirectoryIdentity, "Hugo", 4) == 0) {
        catalogue.filingSystem = DiscCatalogue::FilingSystem::kAdfs;
        if (AdfsMapChecksum(map0) != map0[kAdfsChecksumOffset] || AdfsMapChecksum(map1) != map1[kAdfsChecksumOffset])
            return Error{"the ADFS free-space map is broken (its checksums do not match)"};
        catalogue.bootOption = map1[kAdfsBootOptionOffset - kSectorBytes] & 3;
        AdfsReader reader(disc, catalogue);
        if (Status status = reader.Directory(kAdfsRootSector, "$", 0); !status) return status.error();
        return catalogue;
    }
    if (g.sectorsPerTrack != 10 || g.sectorBytes != 256) return Error{"neither a DFS nor an ADFS disc"};
    for (int side = 0; side < disc.sides(); ++side) {
        // A second side never catalogued (all zeros) is simply empty.
        if (side > 0) {
            const std::span<const std::uint8_t> s1 = disc.Sector(side, 0, 1);
            bool blank = true;
            for (const std::uint8_t b : s1) blank = blank && b == 0;
            if (blank) continue;
        }
        if (Status status = ReadDfsSide(disc, side, catalogue); !status) return status.error();
    }
    return catalogue;
}

}  // namespace kestrove
