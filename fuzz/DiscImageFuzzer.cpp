// A disc image file, read under each name a disc image can have (.ssd, .dsd, .adf, .adm, .adl,
// .uef and none), and gzip-compressed under one of them. A refused file must say why; a file
// must read alike in both forms; each layout that opens must give sectors of its geometry,
// present tracks that hold those sectors, be listed by the catalogue reader (or refused with a
// reason), give a sector through the WD1770 as the image holds it, and keep a sector written
// through the WD1770 when saved and opened again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "expansion/FloppyDrive.h"
#include "expansion/Wd1770.h"
#include "fuzz/FuzzSupport.h"
#include "media/DiscCatalogue.h"
#include "media/DiscImage.h"

namespace kestrove::fuzz {
namespace {

constexpr const char* kNames[] = {"input.ssd", "input.dsd", "input.adf", "input.adm", "input.adl", "input.uef", "input"};
constexpr std::uint8_t kReadSector = 0x80;
constexpr std::uint8_t kWriteSector = 0xA0;
constexpr std::uint8_t kSeekNoSpinUp = 0x18;
constexpr std::uint8_t kFill = 0x5C;
// The tracks whose layout is checked: a few at both ends and in the middle.
constexpr int kTracksChecked[] = {0, 1, 40, 79};
// A command on a formatted track ends within five turns; this bounds the loop that waits.
constexpr Cycles kCommandLimit = 8 * FloppyDrive::kRevolutionCycles;

struct Opened {
    bool ok = false;
    DiscFormat format = DiscFormat::kSsd;
    int sides = 0;
    std::vector<std::uint8_t> track0;
    bool operator==(const Opened&) const = default;
};

Opened Summary(const Result<DiscImage>& image) {
    Opened opened;
    if (!image) {
        Check(!image.reason().empty(), "a refused disc image gave no reason");
        return opened;
    }
    const DiscImage& disc = image.value();
    opened.ok = true;
    opened.format = disc.format();
    opened.sides = disc.sides();
    for (int s = 0; s < disc.geometry().sectorsPerTrack; ++s) {
        const std::span<const std::uint8_t> sector = disc.Sector(0, 0, s);
        opened.track0.insert(opened.track0.end(), sector.begin(), sector.end());
    }
    return opened;
}

// Runs a command on the chip until it ends; false if it does not within the limit.
bool RunCommand(Wd1770& wd, Cycles& now, std::uint8_t command, std::vector<std::uint8_t>* read,
                const std::vector<std::uint8_t>* write) {
    wd.Write(Wd1770::kCommandStatus, command, now);
    const Cycles limit = now + kCommandLimit;
    std::size_t at = 0;
    while (now < limit) {
        const std::uint8_t status = wd.Read(Wd1770::kCommandStatus, now);
        if (!(status & Wd1770::kStatusBusy)) return true;
        if (status & Wd1770::kStatusDataRequest) {
            if (read) read->push_back(wd.Read(Wd1770::kData, now));
            if (write) wd.Write(Wd1770::kData, at < write->size() ? (*write)[at++] : 0, now);
        }
        now = std::max(now + 16, std::min(wd.NextEvent(), now + 4096));
    }
    return false;
}

void Explore(DiscImage disc, const std::string& name) {
    const DiscGeometry& g = disc.geometry();
    Check(disc.sides() == 1 || disc.sides() == 2, "a disc of neither one nor two sides");
    Check(g.sectorsPerTrack > 0 && SectorsFitTrack(g.encoding, g.sectorsPerTrack, g.sectorBytes),
          "a geometry that does not fit a track");
    for (int side = 0; side < disc.sides(); ++side) {
        for (const int track : kTracksChecked) {
            if (track >= g.tracks) continue;
            std::vector<std::uint8_t> expected;
            for (int s = 0; s < g.sectorsPerTrack; ++s) {
                const std::span<const std::uint8_t> sector = disc.Sector(side, track, s);
                Check(sector.size() == static_cast<std::size_t>(g.sectorBytes), "a sector of the wrong size");
                expected.insert(expected.end(), sector.begin(), sector.end());
            }
            std::vector<std::uint8_t> decoded(expected.size());
            Check(DecodeTrack(disc.Track(side, track), track, g.sectorsPerTrack, g.sectorBytes, decoded) && decoded == expected,
                  "a track does not hold its sectors");
        }
    }
    const Result<DiscCatalogue> catalogue = ReadDiscCatalogue(disc);
    Check(catalogue || !catalogue.reason().empty(), "a refused catalogue gave no reason");

    // Through the chip: sector 0 of track 1 read, then written, saved and opened again.
    FloppyDrive drive;
    const std::span<const std::uint8_t> original = disc.Sector(0, 1, 0);
    const std::vector<std::uint8_t> before(original.begin(), original.end());
    // A sequential image of one-track sides has no track 1.
    const bool writable = !disc.readOnly() && !before.empty();
    drive.Insert(std::move(disc));
    Wd1770 wd;
    Cycles now = 0;
    wd.SelectDrive(&drive, now);
    wd.SetDoubleDensity(g.encoding == DiscEncoding::kMfm, now);
    wd.Write(Wd1770::kData, 1, now);
    Check(RunCommand(wd, now, kSeekNoSpinUp, nullptr, nullptr), "a seek did not end");
    wd.Write(Wd1770::kSector, 0, now);
    std::vector<std::uint8_t> read;
    Check(RunCommand(wd, now, kReadSector, &read, nullptr), "a sector read did not end");
    if (!before.empty()) Check(read == before, "the chip read a sector other than the image's");
    if (!writable) return;
    const std::vector<std::uint8_t> fill(static_cast<std::size_t>(g.sectorBytes), kFill);
    wd.Write(Wd1770::kSector, 0, now);
    Check(RunCommand(wd, now, kWriteSector, nullptr, &fill), "a sector write did not end");
    Check(drive.disc()->Sector(0, 1, 0)[0] == kFill, "a written sector did not reach the image");
    Check(drive.disc()->Flush().ok(), "a disc image could not be saved in the scratch directory");
    Result<DiscImage> again = DiscImage::Open(name);
    Check(again.ok(), "a saved disc image does not open again");
    Check(again.value().Sector(0, 1, 0)[0] == kFill, "a saved sector was lost");
}

}  // namespace
}  // namespace kestrove::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrove;
    using namespace kestrove::fuzz;
    ScratchFiles& files = ProcessScratch();
    const ScratchFiles::Inside inside(files);
    // The names often give the same layout: each layout is explored once.
    std::vector<std::tuple<DiscFormat, int, int, SideOrder>> explored;
    for (std::size_t n = 0; n < std::size(kNames); ++n) {
        const char* name = kNames[n];
        const std::string plain = WriteInput(files, Form::kPlain, data, size, name);
        Result<DiscImage> image = DiscImage::Open(plain);
        const Opened plainSummary = Summary(image);
        if (n == 0) {
            // The compressed twin is read alike (the name plays no part in the decompression).
            const std::string compressed = WriteInput(files, Form::kGzip, data, size, name);
            const Opened gzipSummary = Summary(DiscImage::Open(compressed));
            if (!LooksCompressed(data, size)) Check(plainSummary == gzipSummary, "the compressed twin reads differently");
            WriteInput(files, Form::kPlain, data, size, name);
        }
        if (!image) continue;
        const DiscGeometry& g = image.value().geometry();
        const auto layout = std::make_tuple(image.value().format(), g.sides, g.tracks, g.order);
        if (std::find(explored.begin(), explored.end(), layout) != explored.end()) continue;
        explored.push_back(layout);
        Explore(std::move(image.value()), plain);
    }
    return 0;
}
