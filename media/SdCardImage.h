#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"

namespace kestrove {

// The MMB file MMFS keeps its discs in: a disc table of 32 x 256 bytes (an entry of 16 bytes
// for the table itself, then one for each of 511 discs: a title of up to 12 characters and a
// status byte), then the discs, each an 80-track single-sided DFS disc of 800 sectors.
inline constexpr std::uint64_t kMmbTableBytes = 8192;
inline constexpr int kMmbDiscs = 511;
inline constexpr std::uint64_t kMmbDiscBytes = 204800;
inline constexpr std::uint64_t kMmbBytes = kMmbTableBytes + kMmbDiscs * kMmbDiscBytes;  // 104,660,992
inline constexpr std::size_t kMmbEntryBytes = 16;
inline constexpr std::size_t kMmbStatusOffset = 15;  // within an entry
// A disc's status byte in the table.
inline constexpr std::uint8_t kMmbLocked = 0x00;
inline constexpr std::uint8_t kMmbUnlocked = 0x0F;
inline constexpr std::uint8_t kMmbUnformatted = 0xF0;
inline constexpr std::uint8_t kMmbInvalid = 0xFF;

// A card's blocks are 512 bytes, in SPI mode as in the file.
inline constexpr std::size_t kSdBlockBytes = 512;
// The largest card of either kind: a standard-capacity card holds up to 2 GB, a high-capacity
// one up to 32 GB. A bigger file is refused; a card is never read into memory whole.
inline constexpr std::uint64_t kSdscMaxBytes = std::uint64_t{2} << 30;
inline constexpr std::uint64_t kSdhcMaxBytes = std::uint64_t{32} << 30;

// How the card holds its MMB, as MMFS finds it: block 0 without the signature &55 &AA at its
// end is the MMB itself, from the card's first byte; with it, block 0 is a FAT boot sector (one
// starting EB xx 90) or a partition table whose first partition holds one, and the MMB is the
// file BEEB.MMB in that file system's root directory.
enum class SdCardLayout : std::uint8_t { kRawMmb, kFat12, kFat16, kFat32 };
std::string_view SdCardLayoutName(SdCardLayout layout);  // "a raw MMB", "FAT16", ...

// A card image file: the card's blocks, read and written in place in the file. It is opened for
// writing when it can be, and then locked against a second writer (another emulator, or a
// second card on the same file); a file that cannot be written makes a write-protected card.
// Move-only: it owns the open file.
class SdCardImage {
public:
    SdCardImage() = default;
    SdCardImage(SdCardImage&& other) noexcept;
    SdCardImage& operator=(SdCardImage&& other) noexcept;
    SdCardImage(const SdCardImage&) = delete;
    SdCardImage& operator=(const SdCardImage&) = delete;
    ~SdCardImage();

    // Opens a card image: a raw .mmb, or a whole card (with or without a partition table) whose
    // FAT file system holds BEEB.MMB in its root directory, in one piece. Refused with the
    // reason (the caller puts the file's name in front): not a regular file, compressed, not a
    // whole number of blocks, larger than a card can be, no MMB where MMFS looks for one, a file
    // system MMFS cannot read, a BEEB.MMB in pieces (MMFS would write over other files), in use
    // by another writer.
    [[nodiscard]] static Result<SdCardImage> Open(const std::string& path);

    bool IsOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    // The card's size in bytes: the file's.
    std::uint64_t size() const { return size_; }
    // Cards over 2 GB are high-capacity (SDHC): addressed by block rather than by byte.
    bool highCapacity() const { return size_ > kSdscMaxBytes; }
    bool readOnly() const { return readOnly_; }
    SdCardLayout layout() const { return layout_; }
    // Where the MMB starts on the card, and its size, in bytes.
    std::uint64_t mmbOffset() const { return mmbOffset_; }
    std::uint64_t mmbSize() const { return mmbSize_; }
    // A number that tells this card from others (the file's full path and size make it; never
    // 0): the card's serial number, and so the signature MMFS checks to see that the card was
    // not changed.
    std::uint32_t serial() const { return serial_; }

    // Reads `out.size()` bytes from `offset`; fails past the card's end or on a read error.
    [[nodiscard]] Status Read(std::uint64_t offset, std::span<std::uint8_t> out) const;
    // Writes them in place and forces them to the disc before returning, so that a block the
    // card has taken is never lost (see the .cpp for why in place). Fails on a write-protected
    // card, past the card's end, or on a write error.
    [[nodiscard]] Status Write(std::uint64_t offset, std::span<const std::uint8_t> data);

private:
    void Close();

    int fd_ = -1;
    std::string path_;
    std::uint64_t size_ = 0;
    bool readOnly_ = false;
    SdCardLayout layout_ = SdCardLayout::kRawMmb;
    std::uint64_t mmbOffset_ = 0;
    std::uint64_t mmbSize_ = 0;
    std::uint32_t serial_ = 0;
};

// The disc table of an empty MMB (kMmbTableBytes): drives 0-3 holding discs 0-3, every disc
// unlocked, no titles.
std::vector<std::uint8_t> BlankMmbTable();

// Makes an empty MMB file: 511 discs, each an empty DFS disc (catalogue with no files, 800
// sectors), unlocked, drives 0-3 holding discs 0-3. Never replaces an existing file; the file
// is written whole or not at all. Fails with the reason.
[[nodiscard]] Status MakeBlankMmb(const std::string& path);

}  // namespace kestrove
