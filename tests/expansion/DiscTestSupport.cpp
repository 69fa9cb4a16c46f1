/*
 * Builds disc images for tests from a byte pattern that depends on position, with DFS catalogues
 * or the start of a blank ADFS disc laid over it. It also drives a Wd1770 inside a ChipRig by
 * moving the rig's own `now` from event to event. ImageOf turns bytes into a DiscImage and flags a
 * test failure if they are refused. The ChipRig constructor inserts the image and selects the
 * drive before any command. Finish, ReadBytes and WriteBytes then advance time until the chip's
 * busy status clears, with the last two serving data requests on the way.
 */
#include "tests/expansion/DiscTestSupport.h"

#include <algorithm>

#include "media/AdfsMap.h"

namespace kestrove::test {

namespace {
constexpr std::size_t kSector = 256;
constexpr std::size_t kDfsTrackBytes = 10 * kSector;
}  // namespace

// Offset, sector index and 64 KB block all feed the byte, so equal offsets in different sectors
// differ. For example, i=0 gives 0, while i=256 gives 1792+13 = 1805, which truncates to 13.
std::uint8_t DiscPattern(std::size_t i) { return static_cast<std::uint8_t>(i * 7 + i / kSector * 13 + i / 65536); }

std::vector<std::uint8_t> PatternBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = DiscPattern(i);
    return bytes;
}

std::vector<std::uint8_t> DfsDiscBytes(int sides, int tracks, std::size_t size) {
    std::vector<std::uint8_t> bytes = PatternBytes(size);
    // 10 sectors per track, stored high byte at &106 and low byte at &107 of each catalogue: 80
    // tracks make 800 = &320, giving &03 and &20.
    const int sectors = tracks * 10;
    for (int side = 0; side < sides; ++side) {
        // Side n's catalogue starts n tracks' worth of bytes in. A side whose two catalogue
        // sectors don't fit in size stays as pattern, and so does every later side.
        const std::size_t catalogue = static_cast<std::size_t>(side) * kDfsTrackBytes;
        if (catalogue + 2 * kSector > size) break;
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(catalogue), 2 * kSector, 0);
        bytes[catalogue + 0x106] = static_cast<std::uint8_t>(sectors >> 8);
        bytes[catalogue + 0x107] = static_cast<std::uint8_t>(sectors);
    }
    return bytes;
}

std::vector<std::uint8_t> AdfsDiscBytes(std::uint32_t sectors, std::size_t size) {
    std::vector<std::uint8_t> bytes = PatternBytes(size);
    const std::vector<std::uint8_t> blank = BlankAdfsDisc(sectors);
    // Copies only the first seven sectors of the blank disc, or fewer if size is smaller, and the
    // rest keeps the pattern.
    std::copy_n(blank.begin(), std::min<std::size_t>(7 * kSector, size), bytes.begin());
    return bytes;
}

DiscImage ImageOf(std::vector<std::uint8_t> bytes, const std::string& name) {
    Result<DiscImage> image = DiscImage::FromBytes(std::move(bytes), name);
    // The check is non-fatal, so on failure the test goes on with an empty DiscImage.
    EXPECT_TRUE(image) << name << ": " << (image ? "" : image.reason());
    return image ? std::move(image.value()) : DiscImage();
}

ChipRig::ChipRig(DiscImage image, bool mfm) {
    drive.Insert(std::move(image));
    wd.SelectDrive(&drive, now);
    wd.SetDoubleDensity(mfm, now);
}

std::uint8_t ChipRig::Finish() {
    while (wd.Busy()) {
        const Cycles next = wd.NextEvent();
        if (next == ExpansionPort::kNever) {
            ADD_FAILURE() << "the command never ends";
            break;
        }
        // Jumps straight to the next event, but always at least one cycle on, so time advances
        // even when the event is not in the future.
        now = std::max(now + 1, next);
        wd.Update(now);
    }
    return Status();
}

void ChipRig::Seek(int track) {
    Command(0x00);
    Finish();
    SetData(static_cast<std::uint8_t>(track));
    Command(0x10);
    Finish();
}

std::vector<std::uint8_t> ChipRig::ReadBytes(Cycles pollCycles) {
    std::vector<std::uint8_t> bytes;
    for (;;) {
        status = Status();
        if (!(status & Wd1770::kStatusBusy)) break;
        if (status & Wd1770::kStatusDataRequest) bytes.push_back(wd.Read(Wd1770::kData, now));
        const Cycles next = wd.NextEvent();
        // Advances by at least pollCycles, up to the next event but no more than 100000 cycles
        // ahead. With now=1000 and poll 32, an event at 5000 gives 5000, and no event gives 1032.
        now = next == ExpansionPort::kNever ? now + pollCycles : std::max(now + pollCycles, std::min(next, now + 100000));
    }
    return bytes;
}

void ChipRig::WriteBytes(const std::vector<std::uint8_t>& data, Cycles pollCycles) {
    std::size_t at = 0;
    for (;;) {
        status = Status();
        if (!(status & Wd1770::kStatusBusy)) break;
        // Once the data runs out, further requests are answered with zero.
        if (status & Wd1770::kStatusDataRequest) SetData(at < data.size() ? data[at++] : 0);
        const Cycles next = wd.NextEvent();
        now = next == ExpansionPort::kNever ? now + pollCycles : std::max(now + pollCycles, std::min(next, now + 100000));
    }
}

}  // namespace kestrove::test
