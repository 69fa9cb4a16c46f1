/*
 * Loads disc images into memory and keeps them in step with what the emulated drive writes. Open
 * reads the file and passes UEF files to OpenUef, which keeps every chunk for writing back. Raw
 * images go to FromBytes, which picks DFS or ADFS from the name and the contents and fixes a
 * DiscGeometry. Sectors are then served by side, track and sector, or by ADFS logical number.
 * Track builds each drive track from the bytes on first use, TrackWritten decodes a written one
 * back into them, and Flush saves the changed bytes whole through an atomic write, then reports
 * any track it could not hold.
 */
#include "media/DiscImage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "core/AtomicFile.h"
#include "media/AdfsMap.h"
#include "media/DfsCatalogue.h"
#include "media/GzipInput.h"
#include "media/UefFile.h"

namespace kestrove {

namespace {

constexpr int kSectorBytes = 256;
constexpr int kDfsSectorsPerTrack = 10;
constexpr int kAdfsSectorsPerTrack = 16;
// This is one side of the drive's tracks in each layout; a raw image larger than one such side is
// taken as two-sided.
constexpr std::size_t kDfsSideBytes = static_cast<std::size_t>(DiscGeometry::kDriveTracks) * kDfsSectorsPerTrack * kSectorBytes;
constexpr std::size_t kAdfsSideBytes = static_cast<std::size_t>(DiscGeometry::kDriveTracks) * kAdfsSectorsPerTrack * kSectorBytes;

// UEF chunk &0200: bytes 1-2 bytes per sector, byte 3 sectors per track, byte 5 format (0 plain,
// 3 ADFS). Chunk &0201: byte 0 flags (bit 7 side 1), then the side's sectors.
constexpr std::size_t kUefGeometryBytes = 6;
constexpr std::uint8_t kUefFormatPlain = 0;
constexpr std::uint8_t kUefFormatAdfs = 3;
constexpr std::uint8_t kUefSideOne = 0x80;
// sizeof counts the terminating zero, so the magic test compares all 10 bytes.
constexpr char kUefMagic[] = "UEF File!";  // with its terminating zero: 10 bytes
// A new-map ADFS disc (D, E, F formats) names itself "Nick" here.
constexpr std::size_t kNewMapIdentity = 0x401;

// Lower-cases ASCII for extension tests; the cast to unsigned char keeps std::tolower defined for
// bytes above 127.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool IsDfsKind(DiscFormat format) { return format == DiscFormat::kSsd || format == DiscFormat::kDsd; }

// Writes a byte count with a comma every three digits, inserting from the right. "1234567" gets a
// comma before index 4, then before index 1, giving "1,234,567 bytes".
std::string ByteCount(std::size_t bytes) {
    std::string digits = std::to_string(bytes);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
    return digits + " bytes";
}

// A DFS catalogue at `offset`. `strict` wants the whole catalogue sound: for a file whose name
// does not say it is a DFS disc. (A disc named as one is taken when its header is sound, as DFS
// itself reads it sector by sector; the catalogue lister reports odd entries.)
bool LooksDfs(std::span<const std::uint8_t> bytes, std::size_t offset, bool strict) {
    // A buffer too short to hold a whole catalogue at offset is never DFS.
    if (bytes.size() < offset + kDfsCatalogueBytes) return false;
    const std::span<const std::uint8_t> catalogue = bytes.subspan(offset, kDfsCatalogueBytes);
    return strict ? ParseDfsCatalogue(catalogue).ok() : DfsHeaderValid(catalogue);
}

// Reports whether the file's directory accepts writes; a bare file name means the current
// directory. An image counts as read-only unless both the file and its directory are writable.
bool DirectoryWritable(const std::string& path) {
    std::filesystem::path directory = std::filesystem::path(path).parent_path();
    if (directory.empty()) directory = ".";
    return ::access(directory.c_str(), W_OK) == 0;
}

}  // namespace

std::string_view DiscFormatName(DiscFormat format) {
    switch (format) {
        case DiscFormat::kSsd: return "DFS single-sided (.ssd)";
        case DiscFormat::kDsd: return "DFS double-sided (.dsd)";
        case DiscFormat::kAdfsS: return "ADFS S (.adf)";
        case DiscFormat::kAdfsM: return "ADFS M (.adm)";
        case DiscFormat::kAdfsL: return "ADFS L (.adl)";
        case DiscFormat::kUef: return "UEF disc";
    }
    // A value outside the enum falls out of the switch to the generic "disc".
    return "disc";
}

// Only the extension counts, in any letter case, so "GAME.SSD" is .ssd, and .adf and .ads both
// mean ADFS S. No extension, or an unknown one, gives nothing.
std::optional<DiscFormat> DiscFormatForName(std::string_view path) {
    const std::string extension = Lower(std::filesystem::path(path).extension().string());
    if (extension == ".ssd") return DiscFormat::kSsd;
    if (extension == ".dsd") return DiscFormat::kDsd;
    if (extension == ".adf" || extension == ".ads") return DiscFormat::kAdfsS;
    if (extension == ".adm") return DiscFormat::kAdfsM;
    if (extension == ".adl") return DiscFormat::kAdfsL;
    if (extension == ".uef") return DiscFormat::kUef;
    return std::nullopt;
}

Result<DiscImage> DiscImage::Open(const std::string& path) {
    // Enough to tell a UEF file holding a disc beside a tape from a raw image that is too big.
    Result<std::vector<std::uint8_t>> read = ReadGzipFile(path, UefFile::kMaxStreamBytes);
    if (!read) return read.error();
    const std::vector<std::uint8_t>& bytes = read.value();
    // A UEF file is reopened from its path by OpenUef instead of being parsed from these bytes.
    if (bytes.size() >= sizeof kUefMagic && std::memcmp(bytes.data(), kUefMagic, sizeof kUefMagic) == 0) return OpenUef(path);
    Result<DiscImage> image = FromBytes(std::move(read.value()), path);
    if (!image) return image;
    // An image that cannot be saved back still opens, marked read-only, and Flush then refuses to
    // write it.
    image.value().readOnly_ = ::access(path.c_str(), W_OK) != 0 || !DirectoryWritable(path);
    return image;
}

Result<DiscImage> DiscImage::FromBytes(std::vector<std::uint8_t> bytes, const std::string& path) {
    if (bytes.empty()) return Error{"empty file: not a disc image"};
    if (bytes.size() >= sizeof kUefMagic && std::memcmp(bytes.data(), kUefMagic, sizeof kUefMagic) == 0)
        return Error{"a UEF file: open it as one"};
    // The tests run in this order (empty, UEF, then size), so a large UEF file gets the UEF
    // message and not the size one.
    if (bytes.size() > kMaxDiscImageBytes)
        return Error{"larger than any Electron disc (" + ByteCount(bytes.size()) + "; an ADFS L disc is " +
                     ByteCount(kMaxDiscImageBytes) + ")"};

    const std::optional<DiscFormat> named = DiscFormatForName(path);
    const bool adfs = LooksLikeAdfs(bytes);
    const bool dfsNamed = named && IsDfsKind(*named);
    // A file named .ssd or .dsd needs only a sound header, while any other file needs its whole
    // catalogue to parse.
    const bool dfs = LooksDfs(bytes, 0, !dfsNamed);
    bool takeAdfs;
    // The name decides when the contents agree with it; otherwise the contents alone decide, and
    // ADFS wins when both match. DISC.IMG holding both a sound DFS catalogue and a "Hugo" root is
    // read as ADFS, while DISC.SSD with a sound DFS header is DFS whatever else it holds.
    if (named && IsDfsKind(*named) && dfs) takeAdfs = false;
    else if (named && !IsDfsKind(*named) && adfs) takeAdfs = true;
    else if (adfs || dfs) takeAdfs = adfs;
    else if (bytes.size() > kNewMapIdentity + 4 && std::memcmp(bytes.data() + kNewMapIdentity, "Nick", 4) == 0)
        return Error{"an ADFS new-map (D, E or F) disc: the Plus 3's ADFS reads the old-map S, M and L formats"};
    else
        return Error{"neither a DFS disc (no valid catalogue in sectors 0-1) nor an ADFS disc (no root directory "
                     "\"Hugo\" at &201)"};

    DiscImage image;
    image.path_ = path;
    DiscGeometry& g = image.geometry_;
    g.sectorBytes = kSectorBytes;
    if (takeAdfs) {
        g.encoding = DiscEncoding::kMfm;
        g.sectorsPerTrack = kAdfsSectorsPerTrack;
        const std::uint32_t total = AdfsMapTotalSectors(bytes);
        // The map's sector count tells S, M and L apart; a map that gives none of them, the size.
        const bool mapKnown = total == kAdfsSSectors || total == kAdfsMSectors || total == kAdfsLSectors;
        // A .adl name forces L; otherwise the map's count decides, and the size chooses only when
        // the map matches none of S, M and L (L for more than one side). Between S and M, anything
        // but the S count is M, so an unknown map on a small file becomes M.
        const bool large = (named && *named == DiscFormat::kAdfsL) || total == kAdfsLSectors ||
                           (!mapKnown && bytes.size() > kAdfsSideBytes);
        if (large) {
            image.format_ = DiscFormat::kAdfsL;
            g.sides = 2;
        } else {
            image.format_ = total == kAdfsSSectors ? DiscFormat::kAdfsS : DiscFormat::kAdfsM;
            g.sides = 1;
        }
    } else {
        g.encoding = DiscEncoding::kFm;
        g.sectorsPerTrack = kDfsSectorsPerTrack;
        const bool ssdNamed = named && *named == DiscFormat::kSsd;
        const bool dsdNamed = named && *named == DiscFormat::kDsd;
        // This branch is reached only when dfs is true, so the header passed DfsHeaderValid and
        // this sector count is a non-zero multiple of 10.
        const std::size_t catalogueBytes = static_cast<std::size_t>(DfsSectorCount(bytes)) * kSectorBytes;
        // A .dsd name, or a file not named .ssd that is too big for one side, is taken as
        // double-sided in the default order.
        if (dsdNamed || (!ssdNamed && bytes.size() > kDfsSideBytes)) {
            image.format_ = DiscFormat::kDsd;
            g.sides = 2;
        } else if (bytes.size() > catalogueBytes && LooksDfs(bytes, catalogueBytes, false)) {
            // Two sides one after the other, each as long as its catalogue says, side 1's
            // catalogue where side 0 ends.
            image.format_ = DiscFormat::kSsd;
            g.sides = 2;
            g.order = SideOrder::kSequential;
            g.tracks = DfsSectorCount(bytes) / kDfsSectorsPerTrack;
        } else {
            image.format_ = DiscFormat::kSsd;
            g.sides = 1;
        }
    }
    // Capacity is what the chosen geometry holds, and a file over it is refused instead of being
    // cut.
    const std::size_t capacity = static_cast<std::size_t>(g.sides) * static_cast<std::size_t>(g.SideBytes());
    if (bytes.size() > capacity)
        return Error{"larger than a " + std::string(DiscFormatName(image.format_)) + " disc (" + ByteCount(bytes.size()) +
                     "; the disc holds " + ByteCount(capacity) + ")"};
    // fileBytes_ keeps the length read, so Flush writes back no more than that unless writes have
    // since extended it. bytes_ is padded with zeros to the full capacity for reading.
    image.fileBytes_ = bytes.size();
    image.bytes_ = std::move(bytes);
    image.bytes_.resize(capacity, 0);
    // There is one slot per track of each side up to kTrackLimit, built on demand by Track, and a
    // matching flag marks tracks that could not be stored back.
    image.tracks_.resize(2 * (kTrackLimit + 1));
    image.unrepresentable_.assign(image.tracks_.size(), 0);
    return image;
}

Result<DiscImage> DiscImage::OpenUef(const std::string& path) {
    UefFile file;
    if (Status opened = file.OpenForReading(path); !opened) return opened.error();
    DiscImage image;
    image.path_ = path;
    image.format_ = DiscFormat::kUef;
    bool haveGeometry = false;
    std::vector<std::uint8_t> sides[2];
    bool haveSide[2] = {false, false};
    DiscGeometry& g = image.geometry_;
    // Every chunk is copied in file order into uefChunks_ so WriteUef can rewrite the file with
    // the same chunks; only the first &0200 chunk sets the geometry.
    for (const UefFile::Chunk& chunk : file.Chunks()) {
        const std::uint8_t* data = file.ChunkData(chunk);
        image.uefChunks_.push_back({chunk.id, std::vector<std::uint8_t>(data, data + chunk.length)});
        if (chunk.id == kChunkDiscGeometry && !haveGeometry) {
            if (chunk.length < kUefGeometryBytes) return Error{"disc geometry (chunk &0200) too short"};
            const std::uint8_t format = data[5];
            if (format != kUefFormatPlain && format != kUefFormatAdfs)
                return Error{"disc format " + std::to_string(format) + " in chunk &0200 is not one this program reads"};
            // Bytes 1-2 give the sector size, little-endian, and byte 3 the sectors per track.
            g.sectorBytes = LoadLe16(data + 1);
            g.sectorsPerTrack = data[3];
            if (g.sectorBytes != 128 && g.sectorBytes != 256 && g.sectorBytes != 512 && g.sectorBytes != 1024)
                return Error{"sectors of " + std::to_string(g.sectorBytes) + " bytes (chunk &0200): a WD1770 reads 128, 256, 512 or 1024"};
            // An ADFS disc is double density; a plain one single density when its sectors fit.
            g.encoding = format == kUefFormatPlain && SectorsFitTrack(DiscEncoding::kFm, g.sectorsPerTrack, g.sectorBytes)
                             ? DiscEncoding::kFm
                             : DiscEncoding::kMfm;
            // This is checked after the encoding is chosen: even MFM must hold the sectors, so a
            // geometry too large for a track is refused.
            if (!SectorsFitTrack(g.encoding, g.sectorsPerTrack, g.sectorBytes))
                return Error{std::to_string(g.sectorsPerTrack) + " sectors of " + std::to_string(g.sectorBytes) +
                             " bytes (chunk &0200) do not fit on a track"};
            haveGeometry = true;
        }
    }
    if (!haveGeometry) return Error{"no disc in this UEF file (no chunk &0200)"};
    g.order = SideOrder::kSequential;
    // The track count is set before the side chunks are read because SideBytes, which bounds each
    // side, depends on it.
    g.tracks = DiscGeometry::kDriveTracks;
    for (const UefChunk& chunk : image.uefChunks_) {
        // An empty chunk has no flag byte and is skipped. The first non-empty chunk for each side
        // supplies the data after its flag byte, and later ones for the same side are left as they
        // are.
        if (chunk.id != kChunkDiscSide || chunk.data.empty()) continue;
        const int side = (chunk.data[0] & kUefSideOne) ? 1 : 0;
        if (haveSide[side]) continue;
        if (chunk.data.size() - 1 > static_cast<std::size_t>(g.SideBytes()))
            return Error{"a disc side (chunk &0201) of " + ByteCount(chunk.data.size() - 1) + ", more than 80 tracks"};
        sides[side].assign(chunk.data.begin() + 1, chunk.data.end());
        haveSide[side] = true;
    }
    if (!haveSide[0] && !haveSide[1]) return Error{"no disc side in this UEF file (no chunk &0201)"};
    // Only side 1's presence makes the disc two-sided, so a file holding side 1 alone still gets
    // an empty side 0.
    g.sides = haveSide[1] ? 2 : 1;
    // A side the file lacks gets a chunk when it is written.
    for (int side = 0; side < g.sides; ++side)
        if (!haveSide[side]) image.uefChunks_.push_back({kChunkDiscSide, {static_cast<std::uint8_t>(side ? kUefSideOne : 0)}});
    // The sides are laid one after another and zero-filled. uefSideBytes_ records how much of each
    // came from the file, so writing back keeps each side's stored length.
    image.bytes_.assign(static_cast<std::size_t>(g.sides) * static_cast<std::size_t>(g.SideBytes()), 0);
    for (int side = 0; side < g.sides; ++side) {
        std::copy(sides[side].begin(), sides[side].end(), image.bytes_.begin() + side * g.SideBytes());
        image.uefSideBytes_[side] = sides[side].size();
    }
    image.tracks_.resize(2 * (kTrackLimit + 1));
    image.unrepresentable_.assign(image.tracks_.size(), 0);
    image.readOnly_ = ::access(path.c_str(), W_OK) != 0 || !DirectoryWritable(path);
    return image;
}

// Gives the byte offset of a sector. Interleaved images alternate sides track by track, while
// sequential ones store all of side 0 first. With 10 sectors of 256 bytes, side 1 track 2 sector 3
// is track index 2 × 2 + 1 = 5 when interleaved, so the offset is (5 × 10 + 3) × 256 = 13568.
// Sequential with 40 tracks a side, side 1 track 0 is index 40, at offset 102400.
std::size_t DiscImage::SectorOffset(int side, int track, int sector) const {
    const DiscGeometry& g = geometry_;
    const std::size_t trackIndex = g.order == SideOrder::kInterleaved
                                       ? static_cast<std::size_t>(track * g.sides + side)
                                       : static_cast<std::size_t>(side * g.tracks + track);
    return (trackIndex * static_cast<std::size_t>(g.sectorsPerTrack) + static_cast<std::size_t>(sector)) *
           static_cast<std::size_t>(g.sectorBytes);
}

// Returns an empty span for a track outside the geometry, a sector number out of range, or a
// sector that would run past the bytes held, so callers must test the size.
std::span<const std::uint8_t> DiscImage::Sector(int side, int track, int sector) const {
    if (!TrackInImage(side, track) || sector < 0 || sector >= geometry_.sectorsPerTrack) return {};
    const std::size_t offset = SectorOffset(side, track, sector);
    const std::size_t size = static_cast<std::size_t>(geometry_.sectorBytes);
    if (offset + size > bytes_.size()) return {};
    return std::span<const std::uint8_t>(bytes_).subspan(offset, size);
}

// With 80 tracks of 16 sectors (1280 a side), logical sector 1300 is side 1, sector 20 within it,
// which is track 1, sector 4. The guard keeps a geometry with no sectors from dividing by zero.
std::span<const std::uint8_t> DiscImage::AdfsSector(std::uint32_t logical) const {
    // ADFS counts down side 0 and then side 1, 16 sectors a track.
    const std::uint32_t perSide = static_cast<std::uint32_t>(geometry_.tracks * geometry_.sectorsPerTrack);
    if (perSide == 0 || geometry_.sectorsPerTrack <= 0) return {};
    const int side = static_cast<int>(logical / perSide);
    const int withinSide = static_cast<int>(logical % perSide);
    return Sector(side, withinSide / geometry_.sectorsPerTrack, withinSide % geometry_.sectorsPerTrack);
}

// Returns the drive's view of a track, building it the first time. Side and track are clamped into
// range, and the slots are made if this image never had them. The track is formatted from the
// image's bytes when it lies within the image, otherwise left blank, and later calls return the
// same stored track, including anything written to it.
DiscTrack& DiscImage::Track(int side, int track) {
    side = std::clamp(side, 0, 1);
    track = std::clamp(track, 0, kTrackLimit);
    if (tracks_.empty()) {
        tracks_.resize(2 * (kTrackLimit + 1));
        unrepresentable_.assign(tracks_.size(), 0);
    }
    std::optional<DiscTrack>& slot = tracks_[TrackIndex(side, track)];
    if (!slot) {
        if (TrackInImage(side, track) && !bytes_.empty()) {
            const std::span<const std::uint8_t> data =
                std::span<const std::uint8_t>(bytes_).subspan(SectorOffset(side, track, 0), static_cast<std::size_t>(geometry_.TrackBytes()));
            slot = FormatTrack(geometry_.encoding, track, geometry_.sectorsPerTrack, geometry_.sectorBytes, data);
        }
        // If formatting gives nothing, the track is blank in the image's encoding.
        if (!slot) slot = BlankTrack(geometry_.encoding);
    }
    return *slot;
}

// Grows the length that will be saved so it takes in the whole track. For a raw single-sided DFS
// file of 51200 bytes, writing track 30 sets fileBytes_ to (30 × 10 + 9) × 256 + 256 = 79360. A
// UEF side instead grows to (track + 1) track lengths.
void DiscImage::Extend(int side, int track) {
    if (format_ == DiscFormat::kUef) {
        uefSideBytes_[side] = std::max(uefSideBytes_[side], static_cast<std::size_t>(track + 1) * static_cast<std::size_t>(geometry_.TrackBytes()));
    } else {
        fileBytes_ = std::max(fileBytes_, SectorOffset(side, track, geometry_.sectorsPerTrack - 1) + static_cast<std::size_t>(geometry_.sectorBytes));
    }
}

// The first call records when as both times; later calls only ever raise last, so the record spans
// the earliest to the latest unsaved write.
void DiscImage::MarkChanged(std::uint64_t when) {
    if (unsaved_) unsaved_->last = std::max(unsaved_->last, when);
    else unsaved_ = UnsavedWrites{when, when};
}

// Copies a track the drive has written back into the image bytes, and ignores any track without a
// slot, which only Track creates. The image counts as changed even when the track cannot be held.
// Holding it needs the track within the image, in the image's encoding, and decodable into the
// expected sectors; otherwise its flag is set and Flush reports it.
void DiscImage::TrackWritten(int side, int track, std::uint64_t when) {
    side = std::clamp(side, 0, 1);
    track = std::clamp(track, 0, kTrackLimit);
    const std::size_t index = TrackIndex(side, track);
    if (index >= tracks_.size() || !tracks_[index]) return;
    MarkChanged(when);
    const DiscTrack& written = *tracks_[index];
    std::vector<std::uint8_t> sectors(static_cast<std::size_t>(geometry_.TrackBytes()));
    if (TrackInImage(side, track) && written.encoding == geometry_.encoding &&
        DecodeTrack(written, track, geometry_.sectorsPerTrack, geometry_.sectorBytes, sectors)) {
        std::copy(sectors.begin(), sectors.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(SectorOffset(side, track, 0)));
        // A later write that does decode clears an earlier failure for the same track.
        unrepresentable_[index] = 0;
        Extend(side, track);
    } else {
        unrepresentable_[index] = 1;
    }
}

// Rewrites the UEF file through a temporary, chunk by chunk in the original order. The first side
// chunk of each side is rebuilt from its flag byte and the current bytes, uefSideBytes_[side] of
// them. Later chunks for that side, and all other chunks, go out as read.
Status DiscImage::WriteUef() const {
    return WriteFileAtomically(path_, [this](const std::string& temporary) -> Status {
        UefFile out;
        if (Status opened = out.OpenForWriting(temporary); !opened) return opened;
        bool written[2] = {false, false};
        for (const UefChunk& chunk : uefChunks_) {
            Status status;
            if (chunk.id == kChunkDiscSide && !chunk.data.empty()) {
                const int side = (chunk.data[0] & kUefSideOne) ? 1 : 0;
                if (written[side]) {
                    status = out.WriteChunk(chunk.id, static_cast<std::uint32_t>(chunk.data.size()), chunk.data.data());
                } else {
                    written[side] = true;
                    std::vector<std::uint8_t> data{chunk.data[0]};
                    const auto start = bytes_.begin() + side * geometry_.SideBytes();
                    data.insert(data.end(), start, start + static_cast<std::ptrdiff_t>(uefSideBytes_[side]));
                    status = out.WriteChunk(chunk.id, static_cast<std::uint32_t>(data.size()), data.data());
                }
            } else {
                status = out.WriteChunk(chunk.id, static_cast<std::uint32_t>(chunk.data.size()), chunk.data.data());
            }
            // The first failing write closes the output and returns its error.
            if (!status) {
                (void)out.Close();
                return status;
            }
        }
        return out.Close();
    });
}

// Saves unsaved writes, then reports any track that could not be saved. A read-only image keeps
// its writes unsaved and returns at once. A raw image writes only its first fileBytes_ bytes,
// leaving out the zero padding beyond, and the unsaved record is dropped only after a successful
// write.
Status DiscImage::Flush() {
    if (unsaved_) {
        if (readOnly_) return Error{"the file is read-only"};
        Status written;
        if (format_ == DiscFormat::kUef) {
            written = WriteUef();
        } else {
            written = WriteBytesAtomically(path_, std::span<const std::uint8_t>(bytes_).first(fileBytes_));
        }
        if (!written) return written;
        unsaved_.reset();
    }
    // Each flag index splits into side and track as side × (kTrackLimit + 1) + track. Only the
    // first flagged track is named, and the error is returned even when saving worked.
    for (std::size_t index = 0; index < unrepresentable_.size(); ++index) {
        if (!unrepresentable_[index]) continue;
        const int side = static_cast<int>(index) / (kTrackLimit + 1);
        const int track = static_cast<int>(index) % (kTrackLimit + 1);
        return Error{"track " + std::to_string(track) + " of side " + std::to_string(side) +
                     " was formatted in a layout a " + std::string(DiscFormatName(format_)) +
                     " image cannot hold; it stays on the disc in the drive until the disc is ejected"};
    }
    return Ok();
}

// Makes the bytes of an empty image of a format. Each DFS side gets an empty catalogue for 800
// sectors, and in a .dsd side 1's catalogue starts one track (10 × 256 = 2560 bytes) in. ADFS
// images come from BlankAdfsDisc, and UEF is refused.
Result<std::vector<std::uint8_t>> BlankDiscBytes(DiscFormat format) {
    std::vector<std::uint8_t> bytes;
    switch (format) {
        case DiscFormat::kSsd:
        case DiscFormat::kDsd: {
            const int sides = format == DiscFormat::kDsd ? 2 : 1;
            bytes.assign(static_cast<std::size_t>(sides) * kDfsSideBytes, 0);
            // Each side has its own catalogue: no files, 800 sectors. On a .dsd side 1's track 0
            // follows side 0's.
            const std::size_t trackBytes = static_cast<std::size_t>(kDfsSectorsPerTrack) * kSectorBytes;
            for (int side = 0; side < sides; ++side)
                WriteEmptyDfsCatalogue(std::span<std::uint8_t>(bytes).subspan(static_cast<std::size_t>(side) * trackBytes),
                                       kDfsMaxSectors);
            return bytes;
        }
        case DiscFormat::kAdfsS: return BlankAdfsDisc(kAdfsSSectors);
        case DiscFormat::kAdfsM: return BlankAdfsDisc(kAdfsMSectors);
        case DiscFormat::kAdfsL: return BlankAdfsDisc(kAdfsLSectors);
        case DiscFormat::kUef: break;
    }
    return Error{"a blank disc is made as .ssd, .dsd, .adf, .ads, .adm or .adl"};
}

// Creates a blank image under a name whose extension sets its format, refusing UEF and unknown
// extensions.
Status MakeBlankDisc(const std::string& path) {
    const std::optional<DiscFormat> format = DiscFormatForName(path);
    if (!format || *format == DiscFormat::kUef) return Error{"the name must end in .ssd, .dsd, .adf, .ads, .adm or .adl"};
    Result<std::vector<std::uint8_t>> bytes = BlankDiscBytes(*format);
    if (!bytes) return bytes.error();
    // The name is taken first, so that no file made meanwhile is replaced; the image then
    // replaces the empty file, whole or not at all.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return Error{"the file exists already; a blank disc never replaces one"};
        return Error{ErrnoReason(errno)};
    }
    ::close(fd);
    Status written = WriteBytesAtomically(path, bytes.value());
    // If the atomic write fails, the empty file made by open is removed so no zero-length image is
    // left behind.
    if (!written) std::remove(path.c_str());
    return written;
}

}  // namespace kestrove
