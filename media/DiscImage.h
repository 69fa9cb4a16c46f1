#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"
#include "media/DiscTrack.h"

namespace kestrove {

// The kinds of disc image file.
// Disc image chunks of a UEF file (class &02).
inline constexpr std::uint16_t kChunkDiscGeometry = 0x0200;
inline constexpr std::uint16_t kChunkDiscSide = 0x0201;

enum class DiscFormat : std::uint8_t {
    kSsd,    // DFS, one side: FM, 10 sectors of 256 bytes, track after track
    kDsd,    // DFS, two sides interleaved by track
    kAdfsS,  // ADFS S (.adf, .ads): MFM, 16 sectors of 256 bytes, 40 tracks, one side
    kAdfsM,  // ADFS M (.adm, .adf): 80 tracks, one side
    kAdfsL,  // ADFS L (.adl): 80 tracks, two sides interleaved by track
    kUef,    // chunks &0200 (geometry) and &0201 (one per side) of a UEF file
};
// "DFS single-sided (.ssd)" and the like, for messages.
std::string_view DiscFormatName(DiscFormat format);

// How the sides lie in the file.
enum class SideOrder : std::uint8_t {
    kInterleaved,  // side 0 track 0, side 1 track 0, side 0 track 1, ...
    kSequential,   // all of side 0, then all of side 1
};

struct DiscGeometry {
    int sides = 1;
    int sectorsPerTrack = 16;
    int sectorBytes = 256;
    DiscEncoding encoding = DiscEncoding::kMfm;
    SideOrder order = SideOrder::kInterleaved;
    // Tracks a side has room for: 80, the tracks of an 80-track drive (a 40-track image is a short
    // one), but 40 on a sequential two-sided image of 40-track sides, where side 1 follows.
    int tracks = kDriveTracks;

    int TrackBytes() const { return sectorsPerTrack * sectorBytes; }
    int SideBytes() const { return tracks * TrackBytes(); }
    static constexpr int kDriveTracks = 80;
};

// The largest image of any kind read: an ADFS L disc, 2 x 80 x 16 x 256 bytes. A UEF side may
// hold bigger sectors, but no side more than 80 tracks of a track's worth of data.
inline constexpr std::size_t kMaxDiscImageBytes = 655360;

// When the image last changed and was not yet saved, in the caller's time (the machine's
// cycles): `first` the earliest such change, `last` the latest.
struct UnsavedWrites {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// A disc image file, as a drive sees it: sides of 80 tracks, each track presented with the
// layout its filing system's formatter gives it (ID fields, gaps, CRCs), so that the WD1770 can
// search, read, write and format it. Sectors past the end of a short file read as zeros; the
// file grows as they are written. Writes stay in memory until Flush, which writes the whole
// file atomically.
class DiscImage {
public:
    DiscImage() = default;
    DiscImage(DiscImage&&) = default;
    DiscImage& operator=(DiscImage&&) = default;

    // Reads a disc image file. The kind comes from the extension (.ssd, .dsd, .adf, .ads, .adm,
    // .adl, .uef) and is checked against the contents (a DFS catalogue, an ADFS free-space map
    // and root directory); a file whose contents are the other filing system's (a DFS disc named
    // .adf) is taken as what it holds. Refused with the reason: unreadable, empty, larger than
    // its kind of disc, neither a DFS nor an ADFS disc, a UEF file without a usable disc.
    [[nodiscard]] static Result<DiscImage> Open(const std::string& path);
    // The same over bytes already read; `path` names the file for messages and Flush.
    [[nodiscard]] static Result<DiscImage> FromBytes(std::vector<std::uint8_t> bytes, const std::string& path);

    DiscFormat format() const { return format_; }
    const DiscGeometry& geometry() const { return geometry_; }
    const std::string& path() const { return path_; }
    // The file cannot be rewritten (the file or its directory is read-only): the disc is then
    // write-protected.
    bool readOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    int sides() const { return geometry_.sides; }

    // A sector's bytes by place (zeros past the end of a short file); empty when there is no
    // such sector. This is the image's view: a track formatted into another layout is not
    // reflected here until it is formatted back.
    std::span<const std::uint8_t> Sector(int side, int track, int sector) const;
    // An ADFS logical sector: down side 0, then side 1 (L discs); empty past the disc's end.
    std::span<const std::uint8_t> AdfsSector(std::uint32_t logical) const;
    // Where the image holds a sector in its file, as an offset into the disc's bytes.
    std::size_t SectorOffset(int side, int track, int sector) const;

    // The track as the head finds it, made from the image on first use. A side the image does
    // not have, or a track beyond kTrackLimit, is unformatted.
    DiscTrack& Track(int side, int track);
    // Whether the drive may write on this side (the image has it).
    bool HasSide(int side) const { return side >= 0 && side < geometry_.sides; }
    // After the chip has written on a track: the image takes its sectors back from it. `when`
    // is the caller's time of the write, for UnsavedSince.
    void TrackWritten(int side, int track, std::uint64_t when);

    // Unsaved changes, if any.
    std::optional<UnsavedWrites> Unsaved() const { return unsaved_; }
    // Writes the image to its file, atomically (the old file stays whole if this fails). A UEF
    // image is written as a UEF file, gzip-compressed, keeping its other chunks. Fails with the
    // reason; also when a track was formatted into a layout the file cannot hold (the rest is
    // written, and that track stays in memory).
    [[nodiscard]] Status Flush();

    // The highest track a head reaches: an 80-track drive can step a little past track 79.
    static constexpr int kTrackLimit = 83;

private:
    bool TrackInImage(int side, int track) const {
        return HasSide(side) && track >= 0 && track < geometry_.tracks;
    }
    std::size_t TrackIndex(int side, int track) const { return static_cast<std::size_t>(side * (kTrackLimit + 1) + track); }

    std::string path_;
    DiscFormat format_ = DiscFormat::kSsd;
    DiscGeometry geometry_;
    bool readOnly_ = false;
    // Every byte of the disc, in the file's order and full size; fileBytes_ of them were (or will
    // be) in the file.
    std::vector<std::uint8_t> bytes_;
    std::size_t fileBytes_ = 0;
    std::vector<std::optional<DiscTrack>> tracks_;  // 2 x (kTrackLimit + 1), made on first use
    std::vector<std::uint8_t> unrepresentable_;      // per track: formatted into a layout the file cannot hold
    std::optional<UnsavedWrites> unsaved_;

    // A UEF image: the file's chunks as they were (the side chunks are rewritten from bytes_,
    // where the sides follow each other), and how many bytes of each side the file holds.
    struct UefChunk {
        std::uint16_t id = 0;
        std::vector<std::uint8_t> data;
    };
    std::vector<UefChunk> uefChunks_;
    std::size_t uefSideBytes_[2] = {0, 0};

    [[nodiscard]] static Result<DiscImage> OpenUef(const std::string& path);
    [[nodiscard]] Status WriteUef() const;
    void Extend(int side, int track);
    void MarkChanged(std::uint64_t when);
};

// The kind of image a file name asks for, by its extension; nothing for other names.
std::optional<DiscFormat> DiscFormatForName(std::string_view path);

// Makes an empty formatted disc of the kind the name's extension gives (.ssd, .dsd: an empty DFS
// catalogue of 80 tracks a side; .adf and .ads: ADFS S; .adm: ADFS M; .adl: ADFS L), full size. Never
// replaces an existing file. Fails with the reason.
[[nodiscard]] Status MakeBlankDisc(const std::string& path);
// The bytes of such a disc.
[[nodiscard]] Result<std::vector<std::uint8_t>> BlankDiscBytes(DiscFormat format);

}  // namespace kestrove
