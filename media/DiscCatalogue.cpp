/*
 * Lists the files of a disc image the way *INFO shows them, and picks the filing system from the
 * disc itself. ReadDiscCatalogue first tests for ADFS, which needs a 16-sector, 256-byte MFM
 * layout whose root directory carries "Hugo". It then checks the free-space map's two checksums
 * and hands the walk to AdfsReader, which follows every directory depth first from the root. Any
 * other disc must have 10 sectors of 256 bytes a track, and is read as DFS one side's catalogue at
 * a time through ReadDfsSide. Both paths append to one DiscCatalogue, and the first broken
 * structure met ends the read with its reason.
 */
#include "media/DiscCatalogue.h"

#include <cstring>
#include <set>

#include "media/AdfsMap.h"
#include "media/DfsCatalogue.h"
#include "media/UefFile.h"

namespace kestrove {

namespace {

constexpr std::size_t kSectorBytes = 256;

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

// Formats a number as ampersand-prefixed hex with no leading zeros, walking the eight nibbles from
// the top. A zero prints only once a non-zero digit has printed, or at the last nibble, so 0x1900
// gives "&1900" and 0 gives "&0".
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

// Only 7-bit printable ASCII counts, space to tilde; names and titles replace anything else with
// '?'.
bool Printable(std::uint8_t c) { return c >= 0x20 && c < 0x7F; }

// Reads one side's catalogue (track 0, sectors 0 and 1, joined into one buffer) and appends its
// files, each tagged with the side. Only side 0 sets the disc's title and boot option, so a second
// side never overwrites them.
Status ReadDfsSide(const DiscImage& disc, int side, DiscCatalogue& catalogue) {
    std::vector<std::uint8_t> bytes;
    for (int sector = 0; sector < kDfsCatalogueSectors; ++sector) {
        const std::span<const std::uint8_t> s = disc.Sector(side, 0, sector);
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    const Result<DfsCatalogueContents> contents = ParseDfsCatalogue(bytes);
    // The side is named in the reason only when the disc has more than one, so a single-sided
    // disc's error is the bare reason.
    if (!contents) return Error{contents.reason() + (disc.sides() > 1 ? " (side " + std::to_string(side) + ")" : "")};
    if (side == 0) {
        catalogue.title = contents->title;
        catalogue.bootOption = contents->bootOption;
    }
    for (const DfsFile& file : contents->files) {
        DiscCatalogueEntry entry;
        entry.name = file.name;
        entry.locked = file.locked;
        // DFS has only the lock bit, so access is "L" or empty, the same letter ADFS uses for that
        // bit.
        entry.access = file.locked ? "L" : "";
        entry.load = file.load;
        entry.exec = file.exec;
        entry.length = file.length;
        entry.startSector = file.startSector;
        entry.side = side;
        catalogue.entries.push_back(entry);
    }
    return Ok();
}

// Reads an ADFS leaf name from up to 10 bytes, clearing bit 7 of each because those bits hold
// access flags, not name characters. A CR or NUL ends the name early and trailing spaces are
// trimmed. Unprintable bytes become '?', which the caller then refuses.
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

// Walks an ADFS directory tree, appending each entry to the catalogue. total_ is the disc's sector
// count from the free-space map and bounds every entry. visited_ holds each directory's start
// sector, so a tree that loops back on itself, or lists one directory twice, is refused instead of
// being followed for ever.
class AdfsReader {
public:
    AdfsReader(const DiscImage& disc, DiscCatalogue& catalogue)
        : disc_(disc), catalogue_(catalogue), total_(AdfsMapTotalSectors(disc.AdfsSector(0))) {}

    // Reads the directory at sector under the name path, at depth levels below the root (which is
    // 0). The depth test comes before the sector is recorded as visited, so a chain that is too
    // deep fails first.
    Status Directory(std::uint32_t sector, const std::string& path, int depth) {
        const std::string where = "directory " + path + " at sector " + Hex(sector);
        if (depth > kAdfsMaxDepth) return Error{where + " nests deeper than ADFS allows"};
        if (!visited_.insert(sector).second) return Error{where + " appears twice in the tree"};
        std::vector<std::uint8_t> bytes;
        // A directory spans several whole sectors, and each must be a full 256 bytes, so a span
        // cut short by the image's end is refused.
        for (std::uint32_t i = 0; i < kAdfsDirectoryBytes / kSectorBytes; ++i) {
            const std::span<const std::uint8_t> s = disc_.AdfsSector(sector + i);
            if (s.size() < kSectorBytes) return Error{where + " lies past the end of the disc"};
            bytes.insert(bytes.end(), s.begin(), s.end());
        }
        // A sound directory carries "Hugo" at both its start and its tail. Its first byte, a
        // sequence number, must also equal the tail's copy.
        if (std::memcmp(bytes.data() + kAdfsDirectoryIdentity, "Hugo", 4) != 0 ||
            std::memcmp(bytes.data() + kAdfsDirectoryTailIdentity, "Hugo", 4) != 0)
            return Error{where + " is broken (no \"Hugo\" at its start and end)"};
        if (bytes[0] != bytes[kAdfsTailSequenceOffset])
            return Error{where + " is broken (its two sequence numbers differ)"};
        // Only the root's title is taken: 19 bytes from &4D9, ending at CR or NUL, with bit 7
        // cleared as in names.
        if (depth == 0) {
            for (std::size_t i = 0; i < kAdfsTitleBytes; ++i) {
                const std::uint8_t c = bytes[kAdfsTitleOffset + i] & 0x7F;
                if (c == 0x0D || c == 0) break;
                catalogue_.title += Printable(c) ? static_cast<char>(c) : '?';
            }
        }
        for (std::size_t i = 0; i < kAdfsMaxEntries; ++i) {
            const std::uint8_t* p = bytes.data() + kAdfsEntriesOffset + i * kAdfsEntryBytes;
            // A zero first byte ends the list; otherwise up to 47 entries are read.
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
            // The start sector is a 24-bit little-endian number.
            entry.startSector = static_cast<std::uint32_t>(p[kAdfsStartOffset] | p[kAdfsStartOffset + 1] << 8 |
                                                           p[kAdfsStartOffset + 2] << 16);
            // Counts the sectors the entry occupies, rounded up: a length of &1234 (4660 bytes)
            // uses (4660 + 255) / 256 = 19. Working in 64 bits keeps the rounding and the sum with
            // startSector from wrapping for lengths near 2^32. For example, starting at &100 on a
            // disc of &110 sectors, &100 + 19 exceeds &110 and the entry is refused.
            const std::uint64_t used = (static_cast<std::uint64_t>(entry.length) + kSectorBytes - 1) / kSectorBytes;
            if (entry.startSector + used > total_)
                return Error{entry.name + " lies past the end of the disc (" + Hex(total_) + " sectors)"};
            // The entry is appended before a directory is descended into, so a directory always
            // precedes what it holds.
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
    // Map sectors 0 and 1 and the root sector must each be present in full before their bytes are
    // compared, since AdfsSector gives an empty span for a sector outside the image.
    if (adfsLayout && map0.size() == kSectorBytes && map1.size() == kSectorBytes && root.size() == kSectorBytes &&
        std::memcmp(root.data() + kAdfsDirectoryIdentity, "Hugo", 4) == 0) {
        catalogue.filingSystem = DiscCatalogue::FilingSystem::kAdfs;
        // Once the root is recognised the disc counts as ADFS, so a bad map checksum refuses it
        // outright instead of falling back to DFS.
        if (AdfsMapChecksum(map0) != map0[kAdfsChecksumOffset] || AdfsMapChecksum(map1) != map1[kAdfsChecksumOffset])
            return Error{"the ADFS free-space map is broken (its checksums do not match)"};
        // The boot option offset counts from the start of the two-sector map, so subtracting 256
        // finds it within sector 1; only its low two bits are kept.
        catalogue.bootOption = map1[kAdfsBootOptionOffset - kSectorBytes] & 3;
        AdfsReader reader(disc, catalogue);
        if (Status status = reader.Directory(kAdfsRootSector, "$", 0); !status) return status.error();
        return catalogue;
    }
    // A disc with the ADFS layout but no "Hugo" also ends here, since it has 16 sectors a track.
    if (g.sectorsPerTrack != 10 || g.sectorBytes != 256) return Error{"neither a DFS nor an ADFS disc"};
    for (int side = 0; side < disc.sides(); ++side) {
        // A second side never catalogued (all zeros) is simply empty.
        if (side > 0) {
            const std::span<const std::uint8_t> s1 = disc.Sector(side, 0, 1);
            bool blank = true;
            // Any non-zero byte in sector 1 of track 0 makes the side count as catalogued, and it
            // is then read in full.
            for (const std::uint8_t b : s1) blank = blank && b == 0;
            if (blank) continue;
        }
        if (Status status = ReadDfsSide(disc, side, catalogue); !status) return status.error();
    }
    return catalogue;
}

}  // namespace kestrove
