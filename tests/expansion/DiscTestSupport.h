#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "expansion/FloppyDrive.h"
#include "expansion/Wd1770.h"
#include "media/DiscImage.h"

namespace kestrove::test {

// Bytes that differ from sector to sector: byte i of a disc image.
std::uint8_t DiscPattern(std::size_t i);
std::vector<std::uint8_t> PatternBytes(std::size_t size);

// A DFS disc's bytes: every side's catalogue (no files, `tracks` x 10 sectors) and the pattern
// elsewhere. Two sides are interleaved by track, as in a .dsd.
std::vector<std::uint8_t> DfsDiscBytes(int sides, int tracks, std::size_t size);
// An ADFS disc's bytes: an empty map and root for `sectors` sectors, and the pattern after them.
std::vector<std::uint8_t> AdfsDiscBytes(std::uint32_t sectors, std::size_t size);

// An image over bytes; the name says its kind (and where Flush would write).
DiscImage ImageOf(std::vector<std::uint8_t> bytes, const std::string& name);

// A WD1770 wired to one drive, driven the way the Plus 3's filing systems drive it: commands
// written, the status register polled, bytes moved when DRQ is up.
struct ChipRig {
    ChipRig(DiscImage image, bool mfm);

    FloppyDrive drive;
    Wd1770 wd;
    Cycles now = 0;

    void Command(std::uint8_t command) { wd.Write(Wd1770::kCommandStatus, command, now); }
    std::uint8_t Status() { return wd.Read(Wd1770::kCommandStatus, now); }
    void SetTrack(std::uint8_t track) { wd.Write(Wd1770::kTrack, track, now); }
    void SetSector(std::uint8_t sector) { wd.Write(Wd1770::kSector, sector, now); }
    void SetData(std::uint8_t data) { wd.Write(Wd1770::kData, data, now); }
    std::uint8_t TrackRegister() { return wd.Read(Wd1770::kTrack, now); }
    std::uint8_t SectorRegister() { return wd.Read(Wd1770::kSector, now); }

    // Lets the command run to its end touching nothing; the status then.
    std::uint8_t Finish();
    // Restore (motor started and spun up), then a seek to `track`, both without verify.
    void Seek(int track);
    // Polls every `pollCycles` (jumping ahead while nothing is due), reading a byte at each DRQ,
    // until Busy falls. The bytes read; the status is left in `status`.
    std::vector<std::uint8_t> ReadBytes(Cycles pollCycles = 24);
    // The same for a write: a byte of `data` at each DRQ (zeros once it runs out).
    void WriteBytes(const std::vector<std::uint8_t>& data, Cycles pollCycles = 24);
    std::uint8_t status = 0;
};

}  // namespace kestrove::test
