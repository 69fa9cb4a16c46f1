#include "media/DiscController.h"

#include <array>
#include <string>

namespace kestrove {

namespace {

// Drive control register &FCC0 without a disc.
constexpr std::uint8_t kNoDriveControl = 0xFF;
constexpr std::uint8_t kResetDriveControl = 0x01;

// WD1770 status values. &80 motor on, &20 spin-up done, &04 head on track 0, &02 data request,
// &01 busy; &10 (record not found) stands for "no disc".
constexpr std::uint8_t kStatusNoDisc = 0x10;
constexpr std::uint8_t kStatusSeekDone = 0xA0;
constexpr std::uint8_t kStatusTrackZero = 0x04;
constexpr std::uint8_t kStatusReading = 0x83;
constexpr std::uint8_t kStatusReadDone = 0x80;

// Command groups: the command's high nibble.
enum CommandGroup {
    kCommandRestore = 0x0,
    kCommandSeek = 0x1,
    kCommandStepIn = 0x4,
    kCommandStepInUpdate = 0x5,
    kCommandStepOut = 0x6,
    kCommandStepOutUpdate = 0x7,
    kCommandReadSector = 0x8,
    kCommandReadSectors = 0x9,
};
constexpr std::uint8_t kUpdateTrackRegister = 0x10;  // step commands: copy the head track

// The head cannot travel further than an 8-bit track register counts, either way; a program
// stepping for ever cannot overflow the position.
constexpr std::int32_t kHeadTrackLimit = 255;

// Register offsets from &FCC0.
enum Register { kDriveControl = 0, kCommandStatus = 4, kTrack = 5, kSector = 6, kData = 7 };

// &0200: byte 0 unused, bytes 1-2 bytes per sector, byte 3 sectors per track, byte 4 unused,
// byte 5 format. Only formats 0 and 3 are loaded.
constexpr std::uint32_t kGeometrySize = 6;
constexpr std::uint8_t kFormatPlain = 0;
constexpr std::uint8_t kFormatAdfs = 3;
constexpr std::uint8_t kSideOneFlag = 0x80;  // &0201 byte 0

}  // namespace

Status DiscController::LoadImage(const std::string& path) {
    // Opening closes the previous disc. Nothing of the previous image is served from the new
    // one: a side the new image does not hold reads as &FF.
    Status opened = file.OpenForReading(path);
    sides_[0].clear();
    sides_[1].clear();
    bytesPerSector = sectorsPerTrack = 0;
    transferState = kIdle;
    if (!opened) return opened;

    // An open file is a disc in the drive, even without geometry: every byte then reads &FF.
    if (!file.FindChunk(kChunkDiscGeometry)) return Error{"no disc geometry (chunk &0200)"};
    std::array<std::uint8_t, kGeometrySize> geometry{};
    if (file.Read(geometry.data(), kGeometrySize) != kGeometrySize) {
        Eject();
        return Error{"disc geometry (chunk &0200) too short"};
    }
    const std::uint8_t format = geometry[5];
    if (format != kFormatPlain && format != kFormatAdfs) return Error{"disc format " + std::to_string(format) + " is not read"};
    const std::int32_t sectorBytes = geometry[1] | geometry[2] << 8;
    const std::int32_t trackSectors = geometry[3];
    // A sector of no bytes would never finish reading, a track of no sectors has no data.
    if (sectorBytes == 0 || trackSectors == 0) {
        Eject();
        return Error{"disc geometry with no sectors"};
    }

    // Two searches: in a two-sided image they find both sides, in a one-sided one the same
    // chunk twice. Everything is read before anything is kept, so a bad image loads nothing.
    std::vector<std::uint8_t> loaded[2];
    for (int search = 0; search < 2; ++search) {
        if (!file.FindChunk(kChunkDiscSide)) break;
        const std::uint32_t length = file.ChunkLength();
        std::uint8_t flags = 0;
        if (length == 0 || length - 1 > static_cast<std::uint32_t>(kMaxSideBytes) || file.Read(&flags, 1) != 1) {
            Eject();
            return Error{"a disc side (chunk &0201) larger than an Electron disc"};
        }
        std::vector<std::uint8_t> side(length - 1);
        // A side cut short by the end of the file keeps what is there; the rest reads &FF.
        side.resize(file.ReadRest(side.data()));
        loaded[(flags & kSideOneFlag) ? 1 : 0] = std::move(side);
    }
    sides_[0] = std::move(loaded[0]);
    sides_[1] = std::move(loaded[1]);
    bytesPerSector = sectorBytes;
    sectorsPerTrack = trackSectors;
    return Ok();
}

void DiscController::Reset() {
    // The disc stays in, and the head where it was.
    driveControl = kResetDriveControl;
    status = track = sector = data = 0;
    transferState = kIdle;
}

void DiscController::Eject() {
    (void)file.Close();
    sides_[0].clear();
    sides_[1].clear();
    transferState = kIdle;
}

void DiscController::WriteRegister(int offset, std::uint8_t value) {
    switch (offset) {
        case kDriveControl:
            driveControl = DiscPresent() ? value : kNoDriveControl;
            break;
        case kCommandStatus:
            Command(value);
            break;
        case kTrack:
            track = value;
            break;
        case kSector:
            sector = value;
            break;
        case kData:
            data = value;
            break;
        default:
            break;
    }
}

std::uint8_t DiscController::ReadRegister(int offset) {
    switch (offset) {
        case kDriveControl:
            return driveControl;
        case kCommandStatus:
            return status;
        case kTrack:
            return track;
        case kSector:
            return sector;
        case kData:
            return ReadData();
        default:
            return 0;
    }
}

void DiscController::Command(std::uint8_t value) {
    if (!DiscPresent()) {
        status = kStatusNoDisc;
        return;
    }
    // Commands are ignored until the sector being read has been read.
    if (transferState != kIdle) return;

    switch (value >> 4) {
        case kCommandRestore:
            track = 0;
            MoveHead(0);
            break;
        case kCommandSeek:
            track = data;
            MoveHead(data);
            break;
        case kCommandStepIn:
        case kCommandStepInUpdate:
        case kCommandStepOut:
        case kCommandStepOutUpdate: {
            const bool in = (value >> 4) <= kCommandStepInUpdate;
            MoveHead(headTrack + (in ? 1 : -1));
            if (value & kUpdateTrackRegister) track = static_cast<std::uint8_t>(headTrack);
            break;
        }
        case kCommandReadSector:
        case kCommandReadSectors:
            byteIndex = 0;
            transferSector = sector;
            transferState = (value >> 4) == kCommandReadSector ? kReadSector : kReadSectors;
            status = kStatusReading;
            break;
        default:
            break;  // writes, formatting and the rest are not modelled
    }
}

void DiscController::MoveHead(std::int32_t newTrack) {
    if (newTrack < -kHeadTrackLimit) newTrack = -kHeadTrackLimit;
    if (newTrack > kHeadTrackLimit) newTrack = kHeadTrackLimit;
    headTrack = newTrack;
    status = headTrack == 0 ? (kStatusSeekDone | kStatusTrackZero) : kStatusSeekDone;
}

std::uint8_t DiscController::ReadData() {
    if (transferState == kIdle) return data;

    // Sectors are found by where the head is, not by the track register; sectors count from 0.
    // Reads always come from side 0.
    const std::vector<std::uint8_t>& side = sides_[0];
    const std::int64_t offset =
        (static_cast<std::int64_t>(headTrack) * sectorsPerTrack + transferSector) * bytesPerSector + byteIndex;
    const std::uint8_t value =
        offset >= 0 && offset < static_cast<std::int64_t>(side.size()) ? side[static_cast<std::size_t>(offset)] : 0xFF;
    ++byteIndex;
    data = value;

    if (byteIndex >= bytesPerSector) {
        // A multiple-sector read carries on with the next sector, as the WD1770 does, up to the
        // end of the track; the sector register follows it.
        if (transferState == kReadSectors && transferSector + 1 < sectorsPerTrack) {
            ++transferSector;
            sector = static_cast<std::uint8_t>(transferSector);
            byteIndex = 0;
        } else {
            transferState = kIdle;
            status = kStatusReadDone;
        }
    }
    return value;
}

}  // namespace kestrove
