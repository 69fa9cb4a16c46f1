#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kestrove {

// How bits are recorded: FM (single density, 125 kbit/s) or MFM (double density, 250 kbit/s).
enum class DiscEncoding : std::uint8_t { kFm, kMfm };

// One turn of the disc at 300 rpm is 200 ms: 3,125 bytes at the FM rate of 64 us a byte, 6,250
// at the MFM rate of 32 us.
inline constexpr int kFmTrackBytes = 3125;
inline constexpr int kMfmTrackBytes = 6250;
inline int TrackBytes(DiscEncoding encoding) { return encoding == DiscEncoding::kFm ? kFmTrackBytes : kMfmTrackBytes; }

// Address marks. In FM they are recorded with missing clock bits (clock &C7); in MFM they follow
// three &A1 bytes recorded with a missing clock (the &4489 sync).
inline constexpr std::uint8_t kIdAddressMark = 0xFE;
inline constexpr std::uint8_t kDataMark = 0xFB;
inline constexpr std::uint8_t kDeletedDataMark = 0xF8;
inline constexpr std::uint8_t kMfmSync = 0xA1;
inline constexpr int kMfmSyncCount = 3;
inline constexpr int kIdFieldBytes = 4;  // track, side, sector, length code
inline constexpr int kCrcBytes = 2;

// The ID field length code N gives 128 << N bytes (the WD1770 uses its low two bits).
inline int SectorBytesFromCode(std::uint8_t code) { return 128 << (code & 3); }

// The CRC of ID and data fields: CCITT, polynomial &1021, preset &FFFF, covering the address
// mark (and in MFM the three syncs before it).
inline constexpr std::uint16_t kCrcPreset = 0xFFFF;
std::uint16_t CrcStep(std::uint16_t crc, std::uint8_t byte);

// A track as it passes under the head: its bytes from the index hole on, and beside each byte
// whether it was recorded as a mark (missing clock bits). A track never formatted is all &00
// with no marks.
struct DiscTrack {
    DiscEncoding encoding = DiscEncoding::kMfm;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> marks;  // 1 where bytes[i] carries a missing-clock mark

    int size() const { return static_cast<int>(bytes.size()); }
    // Position p modulo the track length.
    int Wrap(int p) const { return ((p % size()) + size()) % size(); }
};

// An ID field found on a track: where its address mark is, its four bytes, whether its CRC is
// good, and the position just after its CRC.
struct IdField {
    int markPosition = 0;
    std::uint8_t track = 0, side = 0, sector = 0, sizeCode = 0;
    bool crcGood = false;
    int end = 0;  // may pass the track's end: positions count on round the index
};

// A track of unformatted surface.
DiscTrack BlankTrack(DiscEncoding encoding);

// The track a filing system's format leaves: sectors numbered from 0, each `sectorBytes` long,
// taken in order from `data` (sectors * sectorBytes bytes). DFS discs (FM, 10 sectors of 256)
// and ADFS discs (MFM, 16 sectors of 256) get the gaps their own formatters write; other
// geometries get the same gaps. Nothing when the sectors do not fit on a track.
std::optional<DiscTrack> FormatTrack(DiscEncoding encoding, int trackNumber, int sectors, int sectorBytes,
                                     std::span<const std::uint8_t> data);
// Whether that many sectors of that size fit on a track.
bool SectorsFitTrack(DiscEncoding encoding, int sectors, int sectorBytes);

// The position of the next address mark byte (the &FE, &FB ... itself) at or after `from`
// (counting on round the index), that satisfies `isMark`; nothing when the track has none. In
// MFM a mark counts only after its three syncs.
std::optional<int> FindMark(const DiscTrack& track, int from, bool (*isMark)(std::uint8_t));
bool IsIdMark(std::uint8_t byte);
bool IsDataMark(std::uint8_t byte);  // &F8-&FB: data, and the deleted forms

// The ID field whose address mark is at `markPosition`.
IdField ReadIdField(const DiscTrack& track, int markPosition);

// The CRC over a field from its address mark at `markPosition` through `length` bytes after
// it, checked against the two bytes that follow.
bool FieldCrcGood(const DiscTrack& track, int markPosition, int length);
// The CRC preset for a field: in MFM the three syncs are part of it.
std::uint16_t FieldCrcStart(DiscEncoding encoding);

// Reads the sectors a format put on the track back out of it, in sector number order, into
// `out` (sectors * sectorBytes): each needs an ID field for this track with a good CRC and a
// data field with a good CRC. False when any is missing or damaged.
bool DecodeTrack(const DiscTrack& track, int trackNumber, int sectors, int sectorBytes, std::span<std::uint8_t> out);

// How many bytes after the end of an ID field its data mark may come and still be taken as
// that sector's (the chip gives up beyond this).
inline int DataMarkWindow(DiscEncoding encoding) { return encoding == DiscEncoding::kFm ? 30 : 43; }

}  // namespace kestrove
