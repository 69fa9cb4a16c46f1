/*
 * Reads and builds the free space map and root directory of an ADFS disc image held as bytes. The
 * map spans sectors 0 and 1, each carrying a checksum from AdfsMapChecksum. BlankAdfsDisc writes
 * one free run after the root directory, the disc's size, both checksums and an empty root
 * directory named "$". LooksLikeAdfs only checks for "Hugo" at the root directory's identity
 * offset.
 */
#include "media/AdfsMap.h"

#include <cstring>

namespace kestrove {

namespace {

constexpr std::size_t kSectorBytes = 256;
constexpr char kHugo[] = {'H', 'u', 'g', 'o'};
constexpr std::uint32_t kFirstFreeSector = kAdfsRootSector + kAdfsDirectoryBytes / kSectorBytes;  // 7
// Root directory layout: the directory's name, its parent's sector and its title, each ended
// with &0D, and the sequence number repeated before the closing "Hugo".
constexpr std::size_t kDirectoryNameOffset = 0x4CC;
constexpr std::size_t kDirectoryNameBytes = 10;
constexpr std::size_t kDirectoryParentOffset = 0x4D6;
constexpr std::size_t kDirectoryTitleOffset = 0x4D9;
constexpr std::size_t kDirectoryTitleBytes = 19;
constexpr std::uint8_t kReturn = 0x0D;

// Little-endian in three bytes; bits above the 24th are dropped.
void Store24(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
    p[2] = static_cast<std::uint8_t>(value >> 16);
}

}  // namespace

std::uint8_t AdfsMapChecksum(std::span<const std::uint8_t> sector) {
    // Bytes are summed from the one before the checksum down to byte 0, starting from 0xFF, with
    // each carry added into the next sum: a first byte of 0x01 gives 0x100, so the sum becomes 0
    // and the carry 1.
    unsigned sum = 0xFF;
    unsigned carry = 0;
    for (int i = static_cast<int>(kAdfsChecksumOffset) - 1; i >= 0; --i) {
        sum += sector[static_cast<std::size_t>(i)] + carry;
        carry = sum >> 8;
        sum &= 0xFF;
    }
    return static_cast<std::uint8_t>(sum);
}

std::uint32_t AdfsMapTotalSectors(std::span<const std::uint8_t> disc) {
    // An image too short to hold the total reads as 0 sectors rather than being read past its end.
    if (disc.size() < kAdfsMapTotalOffset + 3) return 0;
    const std::uint8_t* p = disc.data() + kAdfsMapTotalOffset;
    return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
}

bool LooksLikeAdfs(std::span<const std::uint8_t> disc) {
    const std::size_t at = kAdfsRootSector * kSectorBytes + kAdfsDirectoryIdentity;
    // An image too short to reach the identity is not taken as ADFS.
    return disc.size() >= at + sizeof kHugo && std::memcmp(disc.data() + at, kHugo, sizeof kHugo) == 0;
}

std::vector<std::uint8_t> BlankAdfsDisc(std::uint32_t sectors) {
    // Zero-filled, so every byte not set below reads 0.
    std::vector<std::uint8_t> disc(static_cast<std::size_t>(sectors) * kSectorBytes, 0);
    std::uint8_t* map0 = disc.data();
    std::uint8_t* map1 = disc.data() + kSectorBytes;
    // The one free run starts after the root directory and runs to the end: with 640 sectors it
    // starts at 7 and is 633 sectors long.
    Store24(map0, kFirstFreeSector);
    Store24(map1, sectors - kFirstFreeSector);
    Store24(map0 + kAdfsMapTotalOffset, sectors);
    // kAdfsFreeEndOffset counts from the start of sector 0, so it is made relative to map1 here.
    map1[kAdfsFreeEndOffset - kSectorBytes] = 3;  // one entry of 3 bytes
    // Computed after every other map byte is written, since each checksum covers the bytes before
    // it.
    map0[kAdfsChecksumOffset] = AdfsMapChecksum({map0, kSectorBytes});
    map1[kAdfsChecksumOffset] = AdfsMapChecksum({map1, kSectorBytes});

    std::uint8_t* root = disc.data() + kAdfsRootSector * kSectorBytes;
    std::memcpy(root + kAdfsDirectoryIdentity, kHugo, sizeof kHugo);
    std::memcpy(root + kAdfsDirectoryTailIdentity, kHugo, sizeof kHugo);
    // Each field is filled with &0D and then given '$' at its start, so the name and title both
    // read "$" ended by &0D.
    std::memset(root + kDirectoryNameOffset, kReturn, kDirectoryNameBytes);
    root[kDirectoryNameOffset] = '$';
    // The root directory names its own sector as its parent.
    Store24(root + kDirectoryParentOffset, kAdfsRootSector);
    std::memset(root + kDirectoryTitleOffset, kReturn, kDirectoryTitleBytes);
    root[kDirectoryTitleOffset] = '$';
    return disc;
}

}  // namespace kestrove
