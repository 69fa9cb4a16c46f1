#include "media/SdCardImage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "core/AtomicFile.h"
#include "media/DfsCatalogue.h"
#include "media/UefFile.h"

// Writes reach the file one block at a time, in place, each forced to the disc (fdatasync)
// before the card answers that it took it. The other way, rewriting the whole file atomically
// as the disc images are, costs the whole card for every block: on the development machine a
// 100 MB card took 0.37-0.55 s to rewrite, against 1.7-4.7 ms for a block written and forced
// out, and MMFS writes a block at a time (a 200 KB disc copied is some 400 blocks: minutes the
// atomic way, about a second in place). In place, what can be lost is what a card loses when
// its power goes during a write: at most the block being written; the rest of the file is
// never touched, and a block the card has answered for is on the disc.

namespace kestrove {

namespace {

constexpr std::uint8_t kGzipMagic[2] = {0x1F, 0x8B};
constexpr std::size_t kSignatureOffset = 0x1FE;  // &55 &AA ends a boot sector or partition table
constexpr std::size_t kFirstPartitionStart = 0x1BE + 8;

// The boot sector's BIOS parameter block.
constexpr std::size_t kBytesPerSector = 11;
constexpr std::size_t kSectorsPerCluster = 13;
constexpr std::size_t kReservedSectors = 14;
constexpr std::size_t kFatCount = 16;
constexpr std::size_t kRootEntries = 17;
constexpr std::size_t kTotalSectors16 = 19;
constexpr std::size_t kFatSectors16 = 22;
constexpr std::size_t kTotalSectors32 = 32;
constexpr std::size_t kFatSectors32 = 36;
constexpr std::size_t kRootCluster32 = 44;

// A directory entry.
constexpr std::size_t kEntryBytes = 32;
constexpr std::size_t kEntryAttributes = 11;
constexpr std::size_t kEntryClusterHigh = 20;
constexpr std::size_t kEntryClusterLow = 26;
constexpr std::size_t kEntrySize = 28;
constexpr std::uint8_t kEntryEnd = 0x00;
constexpr std::uint8_t kEntryDeleted = 0xE5;
constexpr std::uint8_t kAttributeVolumeOrDirectory = 0x18;
constexpr char kMmbName[11] = {'B', 'E', 'E', 'B', ' ', ' ', ' ', ' ', 'M', 'M', 'B'};

// A FAT12 volume has fewer clusters than this, a FAT16 one fewer than 65525.
constexpr std::uint32_t kFat16MinClusters = 4085;
constexpr std::uint32_t kFirstCluster = 2;
// A root directory longer than this is not looked through further (MMFS reads few entries).
constexpr std::uint64_t kMaxRootEntries = 65536;

std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "&%02X", value & 0xFFu);
    return text;
}

bool ValidStatus(std::uint8_t status) {
    return status == kMmbLocked || status == kMmbUnlocked || status == kMmbUnformatted || status == kMmbInvalid;
}

// Reads through an open descriptor; false past the end of what is there or on an error.
bool ReadAt(int fd, std::uint64_t offset, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::uint32_t Fnv1a(std::uint32_t hash, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 16777619u;
    return hash;
}

// Where a card's MMB lies, or why it has none.
struct MmbPlace {
    SdCardLayout layout = SdCardLayout::kRawMmb;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Reads the card's file system as MMFS does, bounded by the card's size at every step.
class CardReader {
public:
    CardReader(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    Result<MmbPlace> FindMmb() {
        std::array<std::uint8_t, kSdBlockBytes> block0{};
        if (!Block(0, block0)) return Error{"block 0 cannot be read"};
        if (block0[kSignatureOffset] != 0x55 || block0[kSignatureOffset + 1] != 0xAA) {
            // No FAT: MMFS takes the card's first byte as the MMB's.
            if (Status table = CheckTable(0, size_); !table)
                return Error{"not a card image: block 0 has no FAT signature (&55 &AA), and the file " + table.reason()};
            return MmbPlace{SdCardLayout::kRawMmb, 0, size_};
        }
        std::uint64_t volume = 0;
        if (!IsBootSector(block0)) {
            volume = LoadLe32(block0.data() + kFirstPartitionStart);
            if (volume == 0) return Error{"block 0 is a partition table whose first partition is empty"};
        }
        return FindInVolume(volume);
    }

private:
    static bool IsBootSector(std::span<const std::uint8_t> sector) { return sector[0] == 0xEB && sector[2] == 0x90; }

    bool Block(std::uint64_t block, std::span<std::uint8_t> out) const {
        return block < size_ / kSdBlockBytes && ReadAt(fd_, block * kSdBlockBytes, out);
    }

    bool Bytes(std::uint64_t offset, std::span<std::uint8_t> out) const {
        if (offset > size_ || out.size() > size_ - offset) return false;
        return ReadAt(fd_, offset, out);
    }

    // The MMB's disc table at `offset`: every disc's status byte one MMFS knows.
    Status CheckTable(std::uint64_t offset, std::uint64_t room) const {
        if (room < kMmbTableBytes) return Error{"is too small for an MMB's disc table (" + std::to_string(kMmbTableBytes) + " bytes)"};
        std::vector<std::uint8_t> table(kMmbTableBytes);
        if (!Bytes(offset, table)) return Error{"has a disc table that cannot be read"};
        for (int disc = 0; disc < kMmbDiscs; ++disc) {
            const std::uint8_t status = table[kMmbEntryBytes * static_cast<std::size_t>(disc + 1) + kMmbStatusOffset];
            if (!ValidStatus(status))
                return Error{"holds no MMB disc table (disc " + std::to_string(disc) + "'s status is " + Hex(status) + ")"};
        }
        return Ok();
    }

    Result<MmbPlace> FindInVolume(std::uint64_t volume) {
        std::array<std::uint8_t, kSdBlockBytes> boot{};
        const std::string where = "block " + std::to_string(volume);
        if (!Block(volume, boot)) return Error{"the first partition starts at " + where + ", past the card's end"};
        if (!IsBootSector(boot)) return Error{where + " is no FAT boot sector (MMFS says \"Card format?\")"};
        const std::uint32_t sectorBytes = LoadLe16(boot.data() + kBytesPerSector);
        const std::uint32_t perCluster = boot[kSectorsPerCluster];
        const std::uint32_t reserved = LoadLe16(boot.data() + kReservedSectors);
        const std::uint32_t fats = boot[kFatCount];
        const std::uint32_t rootEntries = LoadLe16(boot.data() + kRootEntries);
        const std::uint32_t total16 = LoadLe16(boot.data() + kTotalSectors16);
        const std::uint32_t total = total16 ? total16 : LoadLe32(boot.data() + kTotalSectors32);
        const std::uint32_t fat16Sectors = LoadLe16(boot.data() + kFatSectors16);
        // MMFS tells FAT32 from the older kinds by where the FAT's size is kept.
        const bool fat32 = fat16Sectors == 0;
        const std::uint32_t fatSectors = fat32 ? LoadLe32(boot.data() + kFatSectors32) : fat16Sectors;
        if (sectorBytes != kSdBlockBytes) return Error{"the file system's sectors are " + std::to_string(sectorBytes) + " bytes, not 512"};
        if (perCluster == 0 || (perCluster & (perCluster - 1)) != 0 || reserved == 0 || fats == 0 || fatSectors == 0 ||
            (fat32 && rootEntries != 0))
            return Error{"the FAT boot sector at " + where + " is damaged"};

        const std::uint64_t rootSectors = (std::uint64_t{rootEntries} * kEntryBytes + kSdBlockBytes - 1) / kSdBlockBytes;
        fatStart_ = volume + reserved;
        const std::uint64_t rootStart = fatStart_ + std::uint64_t{fats} * fatSectors;
        dataStart_ = rootStart + rootSectors;
        if (dataStart_ >= volume + total) return Error{"the FAT file system at " + where + " has no room for files"};
        perCluster_ = perCluster;
        clusters_ = static_cast<std::uint32_t>((volume + total - dataStart_) / perCluster);
        layout_ = fat32 ? SdCardLayout::kFat32 : clusters_ < kFat16MinClusters ? SdCardLayout::kFat12 : SdCardLayout::kFat16;
        fatBytes_ = std::uint64_t{fatSectors} * kSdBlockBytes;

        std::optional<std::array<std::uint8_t, kEntryBytes>> entry;
        if (fat32) {
            entry = FindInClusters(LoadLe32(boot.data() + kRootCluster32) & 0x0FFFFFFF);
        } else {
            entry = FindInSectors(rootStart, rootEntries);
        }
        if (!error_.empty()) return Error{error_};
        if (!entry) return Error{"no BEEB.MMB in the root directory (MMFS says \"Image not found!\")"};

        const std::uint8_t* e = entry->data();
        std::uint32_t cluster = LoadLe16(e + kEntryClusterLow);
        if (fat32) cluster |= static_cast<std::uint32_t>(LoadLe16(e + kEntryClusterHigh)) << 16;
        const std::uint64_t bytes = LoadLe32(e + kEntrySize);
        if (bytes < kMmbTableBytes) return Error{"BEEB.MMB is " + std::to_string(bytes) + " bytes, too small for an MMB"};
        if (!ValidCluster(cluster)) return Error{"BEEB.MMB starts at cluster " + std::to_string(cluster) + ", outside the file system"};
        const std::uint64_t offset = ClusterBlock(cluster) * kSdBlockBytes;
        if (offset > size_ || bytes > size_ - offset) return Error{"BEEB.MMB runs past the card's end"};
        if (Status whole = CheckInOnePiece(cluster, bytes); !whole) return whole.error();
        if (Status table = CheckTable(offset, bytes); !table) return Error{"BEEB.MMB " + table.reason()};
        return MmbPlace{layout_, offset, bytes};
    }

    bool ValidCluster(std::uint64_t cluster) const { return cluster >= kFirstCluster && cluster < std::uint64_t{clusters_} + kFirstCluster; }
    std::uint64_t ClusterBlock(std::uint64_t cluster) const { return dataStart_ + (cluster - kFirstCluster) * perCluster_; }

    // The FAT's entry for a cluster, read through a window of the FAT; nothing when it cannot be.
    std::optional<std::uint32_t> FatEntry(std::uint32_t cluster) {
        const std::uint64_t at = layout_ == SdCardLayout::kFat32   ? std::uint64_t{cluster} * 4
                                 : layout_ == SdCardLayout::kFat16 ? std::uint64_t{cluster} * 2
                                                                   : std::uint64_t{cluster} * 3 / 2;
        const std::uint64_t width = layout_ == SdCardLayout::kFat32 ? 4 : 2;
        if (at + width > fatBytes_) return std::nullopt;
        if (at < windowStart_ || at + width > windowStart_ + window_.size()) {
            constexpr std::uint64_t kWindow = 64 * 1024;
            window_.resize(static_cast<std::size_t>(std::min(kWindow, fatBytes_ - at)));
            windowStart_ = at;
            if (!Bytes(fatStart_ * kSdBlockBytes + at, window_)) {
                window_.clear();
                return std::nullopt;
            }
        }
        const std::uint8_t* p = window_.data() + (at - windowStart_);
        switch (layout_) {
            case SdCardLayout::kFat32: return LoadLe32(p) & 0x0FFFFFFF;
            case SdCardLayout::kFat16: return LoadLe16(p);
            default: return (cluster & 1) ? LoadLe16(p) >> 4 : LoadLe16(p) & 0x0FFF;  // FAT12: 1.5 bytes each
        }
    }

    // MMFS uses only BEEB.MMB's first cluster and counts on from there, so each cluster the
    // file covers must be followed by the next one.
    Status CheckInOnePiece(std::uint32_t cluster, std::uint64_t bytes) {
        const std::uint64_t clusterBytes = std::uint64_t{perCluster_} * kSdBlockBytes;
        const std::uint64_t count = (bytes + clusterBytes - 1) / clusterBytes;
        for (std::uint64_t i = 1; i < count; ++i, ++cluster) {
            const std::optional<std::uint32_t> next = FatEntry(cluster);
            if (!next) return Error{"the FAT cannot be read where it lists BEEB.MMB"};
            if (*next != cluster + 1)
                return Error{"BEEB.MMB is in pieces; MMFS needs it in one, or would write over other files (defragment the card, or copy the file to an empty one)"};
        }
        return Ok();
    }

    // An entry of `entries` 32-byte directory entries from sector `start`; error_ says why
    // the search stopped short.
    std::optional<std::array<std::uint8_t, kEntryBytes>> FindInSectors(std::uint64_t start, std::uint64_t entries) {
        std::array<std::uint8_t, kSdBlockBytes> sector{};
        constexpr std::uint64_t kPerSector = kSdBlockBytes / kEntryBytes;
        for (std::uint64_t i = 0; i < entries && searched_ < kMaxRootEntries; ++i, ++searched_) {
            if (i % kPerSector == 0 && !Block(start + i / kPerSector, sector)) {
                error_ = "the root directory runs past the card's end";
                return std::nullopt;
            }
            const std::uint8_t* e = sector.data() + (i % kPerSector) * kEntryBytes;
            if (e[0] == kEntryEnd) {
                ended_ = true;
                return std::nullopt;
            }
            if (e[0] == kEntryDeleted || (e[kEntryAttributes] & kAttributeVolumeOrDirectory)) continue;
            if (std::equal(std::begin(kMmbName), std::end(kMmbName), e)) {
                std::array<std::uint8_t, kEntryBytes> found{};
                std::copy_n(e, kEntryBytes, found.begin());
                return found;
            }
        }
        return std::nullopt;
    }

    // The same over a chain of clusters (FAT32's root directory).
    std::optional<std::array<std::uint8_t, kEntryBytes>> FindInClusters(std::uint32_t cluster) {
        const std::uint64_t perCluster = std::uint64_t{perCluster_} * (kSdBlockBytes / kEntryBytes);
        while (ValidCluster(cluster) && !ended_ && searched_ < kMaxRootEntries) {
            if (auto found = FindInSectors(ClusterBlock(cluster), perCluster); found || !error_.empty()) return found;
            const std::optional<std::uint32_t> next = FatEntry(cluster);
            if (!next) {
                error_ = "the FAT cannot be read where it lists the root directory";
                return std::nullopt;
            }
            cluster = *next;
        }
        return std::nullopt;
    }

    int fd_;
    std::uint64_t size_;
    SdCardLayout layout_ = SdCardLayout::kFat16;
    std::uint64_t fatStart_ = 0;  // blocks
    std::uint64_t fatBytes_ = 0;
    std::uint64_t dataStart_ = 0;  // blocks
    std::uint32_t perCluster_ = 1;
    std::uint32_t clusters_ = 0;
    std::vector<std::uint8_t> window_;
    std::uint64_t windowStart_ = 0;
    std::uint64_t searched_ = 0;
    bool ended_ = false;
    std::string error_;
};

}  // namespace

std::string_view SdCardLayoutName(SdCardLayout layout) {
    switch (layout) {
        case SdCardLayout::kRawMmb: return "a raw MMB";
        case SdCardLayout::kFat12: return "FAT12";
        case SdCardLayout::kFat16: return "FAT16";
        case SdCardLayout::kFat32: return "FAT32";
    }
    return "?";
}

SdCardImage::SdCardImage(SdCardImage&& other) noexcept { *this = std::move(other); }

SdCardImage& SdCardImage::operator=(SdCardImage&& other) noexcept {
    if (this == &other) return *this;
    Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    size_ = other.size_;
    readOnly_ = other.readOnly_;
    layout_ = other.layout_;
    mmbOffset_ = other.mmbOffset_;
    mmbSize_ = other.mmbSize_;
    serial_ = other.serial_;
    return *this;
}

SdCardImage::~SdCardImage() { Close(); }

void SdCardImage::Close() {
    if (fd_ >= 0) ::close(fd_);  // the lock goes with the descriptor
    fd_ = -1;
}

Result<SdCardImage> SdCardImage::Open(const std::string& path) {
    if (path.empty()) return Error{ErrnoReason(ENOENT)};
    SdCardImage image;
    image.path_ = path;
    // Opened without waiting, so a pipe cannot block us before we see what it is.
    constexpr int kFlags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    image.fd_ = ::open(path.c_str(), O_RDWR | kFlags);
    if (image.fd_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY)) {
        image.fd_ = ::open(path.c_str(), O_RDONLY | kFlags);
        image.readOnly_ = true;
    }
    if (image.fd_ < 0) return Error{ErrnoReason(errno)};
    struct stat info {};
    if (::fstat(image.fd_, &info) != 0) return Error{ErrnoReason(errno)};
    if (S_ISDIR(info.st_mode)) return Error{ErrnoReason(EISDIR)};
    if (!S_ISREG(info.st_mode)) return Error{"not a regular file"};
    // A file nobody may write is a locked card even for a user whom permissions do not stop:
    // taking away its write permission is how a card's owner locks it.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) image.readOnly_ = true;
    ::fcntl(image.fd_, F_SETFL, ::fcntl(image.fd_, F_GETFL) & ~O_NONBLOCK);

    const auto size = static_cast<std::uint64_t>(info.st_size);
    std::array<std::uint8_t, 2> magic{};
    if (ReadAt(image.fd_, 0, magic) && magic[0] == kGzipMagic[0] && magic[1] == kGzipMagic[1])
        return Error{"gzip-compressed: a card is written in place, so its image must be uncompressed"};
    const std::string bytes = std::to_string(size) + " bytes";
    if (size < kSdBlockBytes) return Error{bytes + ": too small to be a card image"};
    if (size % kSdBlockBytes != 0) return Error{bytes + ", not a whole number of 512-byte blocks: not a card image"};
    if (size > kSdhcMaxBytes) return Error{bytes + ": larger than a card can be (32 GB)"};
    image.size_ = size;

    Result<MmbPlace> place = CardReader(image.fd_, size).FindMmb();
    if (!place) return place.error();
    image.layout_ = place->layout;
    image.mmbOffset_ = place->offset;
    image.mmbSize_ = place->size;

    if (!image.readOnly_ && ::flock(image.fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return Error{"in use: another program, or another card, has it open for writing"};
        return Error{ErrnoReason(errno)};
    }
    // The file's full path and size, however it was named, so that the same card put in
    // again (or in a later session) is the same card to MMFS.
    std::error_code ignored;
    const std::string full = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ignored), ignored).string();
    std::uint32_t serial = Fnv1a(2166136261u, std::span(reinterpret_cast<const std::uint8_t*>(full.data()), full.size()));
    for (int i = 0; i < 8; ++i) serial = Fnv1a(serial, std::array{static_cast<std::uint8_t>(size >> (8 * i))});
    image.serial_ = serial != 0 ? serial : 1;  // 0 is no card's
    return image;
}

Status SdCardImage::Read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (fd_ < 0) return Error{"no card"};
    if (offset > size_ || out.size() > size_ - offset) return Error{"past the card's end"};
    errno = 0;
    if (!ReadAt(fd_, offset, out)) return Error{ErrnoReason(errno ? errno : EIO)};
    return Ok();
}

Status SdCardImage::Write(std::uint64_t offset, std::span<const std::uint8_t> data) {
    if (fd_ < 0) return Error{"no card"};
    if (readOnly_) return Error{"the card is write-protected (its file is read-only)"};
    if (offset > size_ || data.size() > size_ - offset) return Error{"past the card's end"};
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t put = ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return Error{ErrnoReason(put < 0 ? errno : ENOSPC)};
        done += static_cast<std::size_t>(put);
    }
    if (::fdatasync(fd_) != 0) return Error{ErrnoReason(errno)};
    return Ok();
}

std::vector<std::uint8_t> BlankMmbTable() {
    std::vector<std::uint8_t> table(kMmbTableBytes, 0);
    for (std::uint8_t drive = 0; drive < 4; ++drive) table[drive] = drive;  // discs 0-3 in drives 0-3
    for (int disc = 0; disc < kMmbDiscs; ++disc) table[kMmbEntryBytes * static_cast<std::size_t>(disc + 1) + kMmbStatusOffset] = kMmbUnlocked;
    return table;
}

Status MakeBlankMmb(const std::string& path) {
    // The name is taken first, so that no file made meanwhile is replaced; the MMB then
    // replaces the empty file, whole or not at all.
    const int reserved = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (reserved < 0) {
        if (errno == EEXIST) return Error{"the file exists already; a blank MMB never replaces one"};
        return Error{ErrnoReason(errno)};
    }
    ::close(reserved);

    std::vector<std::uint8_t> catalogue(kDfsCatalogueBytes);
    WriteEmptyDfsCatalogue(catalogue, kDfsMaxSectors);
    const std::vector<std::uint8_t> table = BlankMmbTable();

    // Everything but the table and the discs' catalogues is zero: the file is made with holes
    // where the file system allows them, so that an empty card takes little room.
    Status written = WriteFileAtomically(path, [&](const std::string& temporary) -> Status {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return Error{ErrnoReason(errno)};
        bool ok = ::pwrite(fd, table.data(), table.size(), 0) == static_cast<ssize_t>(table.size());
        for (int disc = 0; ok && disc < kMmbDiscs; ++disc) {
            const auto at = static_cast<off_t>(kMmbTableBytes + static_cast<std::uint64_t>(disc) * kMmbDiscBytes);
            ok = ::pwrite(fd, catalogue.data(), catalogue.size(), at) == static_cast<ssize_t>(catalogue.size());
        }
        ok = ok && ::ftruncate(fd, static_cast<off_t>(kMmbBytes)) == 0;
        const int error = errno;
        if (::close(fd) != 0 || !ok) return Error{ErrnoReason(ok ? errno : (error ? error : EIO))};
        return Ok();
    });
    if (!written) std::remove(path.c_str());
    return written;
}

}  // namespace kestrove
