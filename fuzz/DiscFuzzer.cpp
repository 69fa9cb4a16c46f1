// A disc image loaded by the controller, then every sector that holds data (and the one after)
// read through the registers as a filing system reads them: seek, sector register, read
// command, and the bytes from the data register. Every byte must be the image's byte at the
// sector's place, or &FF past its end; the plain and compressed forms must load alike.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "media/DiscController.h"

namespace kestrove::fuzz {
namespace {

// Register offsets from &FCC0, the commands used, and the status values they give.
constexpr int kCommandRegister = 4;
constexpr int kSectorRegister = 6;
constexpr int kDataRegister = 7;
constexpr std::uint8_t kSeek = 0x10;
constexpr std::uint8_t kStepOut = 0x60;
constexpr std::uint8_t kReadSector = 0x80;
constexpr std::uint8_t kReadSectors = 0x90;
constexpr std::uint8_t kStatusNoDisc = 0x10;
constexpr std::uint8_t kStatusReading = 0x83;
constexpr std::uint8_t kStatusReadDone = 0x80;
constexpr int kLastSeekableTrack = 255;  // the data register holds the track to seek to
// A multiple-sector read is followed to its end only when the track is at most this long.
constexpr std::int64_t kLongestTrackRead = 1 << 20;

struct Loaded {
    bool present;
    std::int32_t bytesPerSector;
    std::int32_t sectorsPerTrack;
    std::vector<std::uint8_t> side0;
    std::vector<std::uint8_t> side1;
    bool operator==(const Loaded&) const = default;
};

std::uint8_t Expected(const DiscController& disc, std::int64_t offset) {
    const std::vector<std::uint8_t>& side = disc.SideData(0);
    return offset >= 0 && offset < static_cast<std::int64_t>(side.size()) ? side[static_cast<std::size_t>(offset)] : 0xFF;
}

void Seek(DiscController& disc, int track) {
    disc.WriteRegister(kDataRegister, static_cast<std::uint8_t>(track));
    disc.WriteRegister(kCommandRegister, kSeek);
    Check(disc.headTrack == track, "a seek did not reach its track");
}

// Reads one sector of the track the head is on and checks each byte and the end of the read.
void ReadSector(DiscController& disc, int track, int sector) {
    disc.WriteRegister(kSectorRegister, static_cast<std::uint8_t>(sector));
    disc.WriteRegister(kCommandRegister, kReadSector);
    Check(disc.ReadRegister(kCommandRegister) == kStatusReading, "a read command did not start");
    const std::int64_t start = (static_cast<std::int64_t>(track) * disc.sectorsPerTrack + sector) * disc.bytesPerSector;
    for (std::int64_t i = 0; i < disc.bytesPerSector; ++i)
        Check(disc.ReadRegister(kDataRegister) == Expected(disc, start + i), "a sector byte is not the image's");
    Check(disc.ReadRegister(kCommandRegister) == kStatusReadDone, "a sector read did not end after its bytes");
}

void ReadEverySector(DiscController& disc) {
    disc.Reset();
    if (!disc.DiscPresent()) {
        disc.WriteRegister(kCommandRegister, kReadSector);
        Check(disc.ReadRegister(kCommandRegister) == kStatusNoDisc, "an empty drive did not report it");
        return;
    }
    if (disc.bytesPerSector <= 0 || disc.sectorsPerTrack <= 0) {
        // A disc without geometry: a read ends at once and gives &FF.
        disc.WriteRegister(kCommandRegister, kReadSector);
        Check(disc.ReadRegister(kDataRegister) == 0xFF, "a disc without geometry gave data");
        Check(disc.ReadRegister(kCommandRegister) == kStatusReadDone, "a read of a disc without geometry never ended");
        return;
    }
    const std::int64_t sides = static_cast<std::int64_t>(disc.SideData(0).size());
    const std::int64_t sectors = sides / disc.bytesPerSector + 1;
    for (std::int64_t index = 0; index < sectors; ++index) {
        const std::int64_t track = index / disc.sectorsPerTrack;
        if (track > kLastSeekableTrack) break;
        Seek(disc, static_cast<int>(track));
        ReadSector(disc, static_cast<int>(track), static_cast<int>(index % disc.sectorsPerTrack));
    }

    // A whole track in one command, then a sector off the disc's edge.
    Seek(disc, 0);
    const std::int64_t trackBytes = static_cast<std::int64_t>(disc.sectorsPerTrack) * disc.bytesPerSector;
    if (trackBytes <= kLongestTrackRead) {
        disc.WriteRegister(kSectorRegister, 0);
        disc.WriteRegister(kCommandRegister, kReadSectors);
        for (std::int64_t i = 0; i < trackBytes; ++i)
            Check(disc.ReadRegister(kDataRegister) == Expected(disc, i), "a multiple-sector read gave a wrong byte");
        Check(disc.ReadRegister(kCommandRegister) == kStatusReadDone, "a multiple-sector read did not end");
    }
    disc.WriteRegister(kCommandRegister, kStepOut);
    Check(disc.headTrack == -1, "the head did not step out past track 0");
    disc.WriteRegister(kSectorRegister, 0);
    disc.WriteRegister(kCommandRegister, kReadSector);
    for (std::int64_t i = 0; i < disc.bytesPerSector; ++i)
        Check(disc.ReadRegister(kDataRegister) == 0xFF, "a sector off the disc did not read &FF");
}

Loaded Load(const std::string& name) {
    DiscController disc;
    const Status loaded = disc.LoadImage(name);
    Check(loaded || !loaded.reason().empty(), "a refused disc gave no reason");
    Loaded image{disc.DiscPresent(), disc.bytesPerSector, disc.sectorsPerTrack, disc.SideData(0), disc.SideData(1)};
    Check(image.side0.size() <= static_cast<std::size_t>(DiscController::kMaxSideBytes) &&
              image.side1.size() <= static_cast<std::size_t>(DiscController::kMaxSideBytes),
          "a side larger than an Electron disc was loaded");
    ReadEverySector(disc);
    return image;
}

}  // namespace
}  // namespace kestrove::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrove::fuzz;
    ReadBothForms(data, size, Load, "the compressed twin loads differently");
    return 0;
}
