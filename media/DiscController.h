#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/UefFile.h"

namespace kestrove {

// Disc image chunks (class &02).
inline constexpr std::uint16_t kChunkDiscGeometry = 0x0200;
inline constexpr std::uint16_t kChunkDiscSide = 0x0201;

// The Plus 3's drive control register (&FCC0) and the reading side of its WD1770 (&FCC4-&FCC7),
// over a disc image held in memory. Every command completes at once.
class DiscController {
public:
    // The transfer in progress.
    enum Transfer : std::int32_t { kIdle = 0, kReadSector = 1, kReadSectors = 2 };

    // The largest side an Electron disc has: 80 tracks of 16 sectors of 256 bytes (ADFS L
    // format, 320 KB). A side chunk claiming more is not an Electron disc and is refused, so a
    // hostile image cannot make us allocate without limit.
    static constexpr std::int32_t kMaxSideBytes = 80 * 16 * 256;

    DiscController() = default;
    DiscController(const DiscController&) = delete;
    DiscController& operator=(const DiscController&) = delete;

    // Loads the image of a UEF file holding chunks &0200 and &0201. A file that opens but holds
    // no usable image still counts as a disc in the drive, whose every byte reads &FF; the
    // result then says what is wrong with it.
    [[nodiscard]] Status LoadImage(const std::string& path);
    void Reset();
    void WriteRegister(int offset, std::uint8_t value);
    std::uint8_t ReadRegister(int offset);
    void Eject();
    bool DiscPresent() const { return file.IsOpen(); }

    UefFile file;
    std::uint8_t status = 0;
    std::uint8_t track = 0;
    std::uint8_t sector = 0;
    std::uint8_t data = 0;
    std::uint8_t driveControl = 0;  // stored and read back; reads always come from side 0

    std::int32_t byteIndex = 0;
    std::int32_t transferState = kIdle;
    std::int32_t transferSector = 0;
    std::int32_t bytesPerSector = 0;
    std::int32_t sectorsPerTrack = 0;
    std::int32_t headTrack = 0;

    // The sector data of each side, track by track from track 0; empty until loaded.
    const std::vector<std::uint8_t>& SideData(int side) const { return sides_[side & 1]; }

private:
    void Command(std::uint8_t value);
    void MoveHead(std::int32_t track);
    std::uint8_t ReadData();

    std::vector<std::uint8_t> sides_[2];
};

}  // namespace kestrove
