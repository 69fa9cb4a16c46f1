#pragma once

// SD card images made by code for the tests and the fuzzer's seeds: a raw MMB of any size, and
// cards with a FAT file system holding BEEB.MMB: a boot sector (after a partition table, or at the card's start), two FATs, a
// root directory with other entries before BEEB.MMB (a volume label, a long name, a file, a
// deleted entry, a directory, enough files to fill a cluster), a small file, then BEEB.MMB in
// one piece, holding an empty MMB's disc table. The bytes are kept as pieces at their offsets,
// so that a card of many megabytes is written as a file with holes.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media/SdCardImage.h"

namespace kestrove::test {

struct FatCardSpec {
    SdCardLayout fat = SdCardLayout::kFat16;  // kFat12, kFat16 or kFat32
    bool partitioned = false;                 // a partition table, the volume at partitionStart
    std::uint32_t sectorsPerCluster = 1;
    // Data clusters (0: a few more than the kind's fewest; FAT32 is told by its boot sector, so
    // a seed may have few).
    std::uint32_t clusters = 0;
    std::uint64_t mmbBytes = kMmbTableBytes + kMmbDiscBytes;
    // False: the file ends where BEEB.MMB does (a small seed); the boot sector still gives the
    // whole volume's size.
    bool wholeVolume = true;
    std::uint32_t partitionStart = 2048;  // sectors
};

struct FatCard {
    struct Piece {
        std::uint64_t offset = 0;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Piece> pieces;
    std::uint64_t size = 0;
    std::uint64_t bootOffset = 0;
    std::uint64_t fatOffset = 0;      // the first FAT's first byte
    int fatBits = 16;
    std::uint32_t mmbCluster = 0;
    std::uint64_t mmbOffset = 0;
    std::uint64_t mmbEntryOffset = 0;  // BEEB.MMB's directory entry
};

inline void PutLe(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Sets a FAT entry (12, 16 or 32 bits) in a FAT's bytes.
inline void SetFatEntry(std::vector<std::uint8_t>& fat, int bits, std::uint32_t cluster, std::uint32_t value) {
    if (bits == 32) return PutLe(fat, cluster * 4u, value, 4);
    if (bits == 16) return PutLe(fat, cluster * 2u, value, 2);
    const std::size_t at = cluster * 3u / 2;
    if (cluster & 1) {
        fat[at] = static_cast<std::uint8_t>((fat[at] & 0x0F) | ((value << 4) & 0xF0));
        fat[at + 1] = static_cast<std::uint8_t>(value >> 4);
    } else {
        fat[at] = static_cast<std::uint8_t>(value);
        fat[at + 1] = static_cast<std::uint8_t>((fat[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
    }
}

inline FatCard BuildFatCard(const FatCardSpec& spec) {
    constexpr std::uint64_t kSector = 512;
    constexpr std::size_t kEntry = 32;
    const int bits = spec.fat == SdCardLayout::kFat32 ? 32 : spec.fat == SdCardLayout::kFat16 ? 16 : 12;
    const std::uint32_t clusters = spec.clusters ? spec.clusters : bits == 32 ? 65600 : bits == 16 ? 4200 : 3000;
    const std::uint32_t perCluster = spec.sectorsPerCluster;
    const std::uint64_t volume = spec.partitioned ? spec.partitionStart : 0;
    const std::uint32_t reserved = bits == 32 ? 32 : 1;
    const std::uint32_t rootEntries = bits == 32 ? 0 : 512;
    const std::uint64_t fatSectors = ((clusters + 2ull) * bits / 8 + kSector - 1) / kSector;
    const std::uint64_t rootSectors = rootEntries * kEntry / kSector;
    const std::uint64_t fatStart = volume + reserved;
    const std::uint64_t rootStart = fatStart + 2 * fatSectors;
    const std::uint64_t dataStart = rootStart + rootSectors;
    const std::uint64_t totalSectors = dataStart - volume + std::uint64_t{clusters} * perCluster;
    const std::uint64_t clusterBytes = perCluster * kSector;
    const auto clusterOffset = [&](std::uint32_t c) { return (dataStart + std::uint64_t{c - 2} * perCluster) * kSector; };

    FatCard card;
    card.fatBits = bits;
    card.bootOffset = volume * kSector;
    card.fatOffset = fatStart * kSector;

    if (spec.partitioned) {
        std::vector<std::uint8_t> mbr(kSector, 0);
        mbr[0x1BE + 4] = bits == 32 ? 0x0C : 0x06;
        PutLe(mbr, 0x1BE + 8, volume, 4);
        PutLe(mbr, 0x1BE + 12, totalSectors, 4);
        mbr[0x1FE] = 0x55;
        mbr[0x1FF] = 0xAA;
        card.pieces.push_back({0, std::move(mbr)});
    }

    std::vector<std::uint8_t> boot(kSector, 0);
    boot[0] = 0xEB;
    boot[1] = 0x3C;
    boot[2] = 0x90;
    std::memcpy(&boot[3], "KESTROVE", 8);
    PutLe(boot, 11, kSector, 2);
    boot[13] = static_cast<std::uint8_t>(perCluster);
    PutLe(boot, 14, reserved, 2);
    boot[16] = 2;
    PutLe(boot, 17, rootEntries, 2);
    if (totalSectors < 0x10000 && bits != 32) PutLe(boot, 19, totalSectors, 2);
    else PutLe(boot, 32, totalSectors, 4);
    boot[21] = 0xF8;
    PutLe(boot, 28, volume, 4);
    if (bits == 32) {
        PutLe(boot, 36, fatSectors, 4);
        PutLe(boot, 44, 2, 4);  // the root directory's first cluster
        std::memcpy(&boot[82], "FAT32   ", 8);
    } else {
        PutLe(boot, 22, fatSectors, 2);
        std::memcpy(&boot[54], bits == 16 ? "FAT16   " : "FAT12   ", 8);
    }
    boot[0x1FE] = 0x55;
    boot[0x1FF] = 0xAA;
    card.pieces.push_back({volume * kSector, std::move(boot)});

    // The root directory: other entries (FAT32: its whole first cluster), then BEEB.MMB (FAT32:
    // in the second cluster, which the FAT chains to the first).
    const std::size_t perDirectoryCluster = bits == 32 ? clusterBytes / kEntry : 20;
    std::vector<std::uint8_t> root((perDirectoryCluster + 1) * kEntry, 0);
    const auto entry = [&](std::size_t index, const char* name, std::uint8_t attributes, std::uint32_t cluster, std::uint64_t size) {
        std::uint8_t* e = &root[index * kEntry];
        std::memcpy(e, name, 11);
        e[11] = attributes;
        e[20] = static_cast<std::uint8_t>(cluster >> 16);
        e[21] = static_cast<std::uint8_t>(cluster >> 24);
        e[26] = static_cast<std::uint8_t>(cluster);
        e[27] = static_cast<std::uint8_t>(cluster >> 8);
        for (int i = 0; i < 4; ++i) e[28 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    };
    const std::uint32_t rootClusters = bits == 32 ? 2 : 0;
    const std::uint32_t readmeCluster = 2 + rootClusters;
    card.mmbCluster = readmeCluster + 1;
    entry(0, "KESTROVE   ", 0x08, 0, 0);
    entry(1, "\x41R\0E\0A\0D\0M\0", 0x0F, 0, 0);  // a long name's part
    entry(2, "README  TXT", 0x20, readmeCluster, 20);
    entry(3, "\xE5" "EEB    MMB", 0x20, readmeCluster, 20);
    entry(4, "BEEB    MMB", 0x10, 0, 0);  // a directory of that name is not the file
    for (std::size_t i = 5; i < perDirectoryCluster; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "FILE%04uTXT", static_cast<unsigned>(i % 10000));
        entry(i, name, 0x20, readmeCluster, 20);
    }
    entry(perDirectoryCluster, "BEEB    MMB", 0x20, card.mmbCluster, spec.mmbBytes);
    card.mmbEntryOffset = (bits == 32 ? clusterOffset(3) : rootStart * kSector) + (bits == 32 ? 0 : perDirectoryCluster * kEntry);
    if (bits == 32) {
        card.pieces.push_back({clusterOffset(2), std::vector<std::uint8_t>(root.begin(), root.end() - kEntry)});
        card.pieces.push_back({clusterOffset(3), std::vector<std::uint8_t>(root.end() - kEntry, root.end())});
    } else {
        card.pieces.push_back({rootStart * kSector, root});
    }

    std::vector<std::uint8_t> fat(fatSectors * kSector, 0);
    const std::uint32_t end = bits == 32 ? 0x0FFFFFFF : bits == 16 ? 0xFFFF : 0xFFF;
    SetFatEntry(fat, bits, 0, end & 0xFFFFFFF8);
    SetFatEntry(fat, bits, 1, end);
    if (bits == 32) {
        SetFatEntry(fat, bits, 2, 3);
        SetFatEntry(fat, bits, 3, end);
    }
    SetFatEntry(fat, bits, readmeCluster, end);
    const auto mmbClusters = static_cast<std::uint32_t>((spec.mmbBytes + clusterBytes - 1) / clusterBytes);
    for (std::uint32_t i = 0; i < mmbClusters; ++i)
        SetFatEntry(fat, bits, card.mmbCluster + i, i + 1 < mmbClusters ? card.mmbCluster + i + 1 : end);
    card.pieces.push_back({fatStart * kSector, fat});
    card.pieces.push_back({(fatStart + fatSectors) * kSector, fat});

    std::string readme = "An MMB for Kestrove.";
    card.pieces.push_back({clusterOffset(readmeCluster), std::vector<std::uint8_t>(readme.begin(), readme.end())});
    card.mmbOffset = clusterOffset(card.mmbCluster);
    card.pieces.push_back({card.mmbOffset, BlankMmbTable()});

    card.size = spec.wholeVolume ? (volume + totalSectors) * kSector : card.mmbOffset + spec.mmbBytes;
    return card;
}

// The card's bytes whole (for small cards).
inline std::vector<std::uint8_t> FlattenFatCard(const FatCard& card) {
    std::vector<std::uint8_t> bytes(card.size, 0);
    for (const FatCard::Piece& piece : card.pieces)
        if (piece.offset < bytes.size())
            std::copy_n(piece.bytes.begin(), std::min<std::uint64_t>(piece.bytes.size(), bytes.size() - piece.offset),
                        bytes.begin() + static_cast<std::ptrdiff_t>(piece.offset));
    return bytes;
}

// Writes bytes at an offset of a file (made if it is not there), leaving the rest as it is.
inline bool PatchFile(const std::string& path, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool ok = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && ok;
}

// Writes the card as a file with holes where it has no bytes.
inline bool WriteFatCard(const std::string& path, const FatCard& card) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = ::ftruncate(fd, static_cast<off_t>(card.size)) == 0;
    for (const FatCard::Piece& piece : card.pieces) {
        if (piece.offset >= card.size) continue;
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(piece.bytes.size(), card.size - piece.offset));
        ok = ok && ::pwrite(fd, piece.bytes.data(), count, static_cast<off_t>(piece.offset)) == static_cast<ssize_t>(count);
    }
    return ::close(fd) == 0 && ok;
}

// A raw MMB card of `size` bytes: an empty MMB's disc table, then holes.
inline bool WriteRawCard(const std::string& path, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const std::vector<std::uint8_t> table = BlankMmbTable();
    const bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0 &&
                    ::pwrite(fd, table.data(), std::min<std::uint64_t>(table.size(), size), 0) >= 0;
    return ::close(fd) == 0 && ok;
}

// `count` bytes of a file from `offset` (fewer at its end).
inline std::vector<std::uint8_t> ReadFileAt(const std::string& path, std::uint64_t offset, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const ssize_t got = ::pread(fd, bytes.data(), count, static_cast<off_t>(offset));
    ::close(fd);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

}  // namespace kestrove::test
