/*
 * Builds and reads back the byte-level picture of one floppy track. FormatTrack lays out gaps, ID
 * fields and data fields through TrackWriter, which appends each byte with a flag saying whether
 * it carries a missing-clock mark, then pads to a full revolution. FindMark, ReadIdField and
 * FieldCrcGood scan that byte ring, wrapping at the index. DecodeTrack uses them to pull each
 * sector back out by its ID. CRCs go through CrcStep from the preset and, in MFM, the three syncs,
 * so Field and FieldCrcStart must begin the same way for written fields to check good.
 */
#include "media/DiscTrack.h"

#include <algorithm>

namespace kestrove {

namespace {

constexpr std::uint16_t kCrcPolynomial = 0x1021;
constexpr std::uint8_t kFmGapByte = 0xFF;
constexpr std::uint8_t kMfmGapByte = 0x4E;
constexpr std::uint8_t kSizeCodeOf256 = 1;

// The gaps each density's formatter writes: before the first sector, between ID and data, and
// after each sector. FM: 16 x &FF and 6 x &00 at the start, 11 x &FF and 6 x &00 between ID and
// data, 21 x &FF and 6 x &00 between sectors. MFM (the 177x's own recommendation): 60 x &4E
// at the start; 12 x &00 before each group of syncs, 22 x &4E between ID and data, 24 x &4E
// after each sector.
struct Gaps {
    int startFill, startZeros;
    int idToDataFill, idToDataZeros;
    int afterDataFill, afterDataZeros;
    std::uint8_t fill;
};
constexpr Gaps kFmGaps{16, 6, 11, 6, 21, 6, kFmGapByte};
constexpr Gaps kMfmGaps{60, 0, 22, 12, 24, 12, kMfmGapByte};

const Gaps& GapsFor(DiscEncoding encoding) { return encoding == DiscEncoding::kFm ? kFmGaps : kMfmGaps; }

// The bytes one address mark takes: the mark alone in FM, three syncs and the mark in MFM.
int MarkBytes(DiscEncoding encoding) { return encoding == DiscEncoding::kFm ? 1 : kMfmSyncCount + 1; }

// Worst-case bytes a format needs, checked against one revolution. For FM with 10 x 256 the ID
// field is 7 bytes, the data field 259 and each sector 310, giving 16 + 6 + 3100 = 3122 of 3125.
// For MFM with 16 x 256 each sector is 342, giving 60 + 5472 = 5532 of 6250.
int TrackLayoutBytes(DiscEncoding encoding, int sectors, int sectorBytes) {
    const Gaps& g = GapsFor(encoding);
    const int idField = MarkBytes(encoding) + kIdFieldBytes + kCrcBytes;
    const int dataField = MarkBytes(encoding) + sectorBytes + kCrcBytes;
    const int perSector = g.idToDataFill + g.idToDataZeros + idField + dataField + g.afterDataFill + g.afterDataZeros;
    return g.startFill + g.startZeros + sectors * perSector;
}

// Smallest N with 128 << N at least sectorBytes, capped at 3. For example, 256 gives 1 and 512
// gives 2.
std::uint8_t SizeCode(int sectorBytes) {
    std::uint8_t code = 0;
    while ((128 << code) < sectorBytes && code < 3) ++code;
    return code;
}

class TrackWriter {
public:
    explicit TrackWriter(DiscTrack& track) : track_(track) {}
    // Bytes and marks grow together, so index i in one always matches index i in the other.
    void Put(std::uint8_t byte, bool mark = false) {
        track_.bytes.push_back(byte);
        track_.marks.push_back(mark ? 1 : 0);
    }
    void Fill(std::uint8_t byte, int count) {
        for (int i = 0; i < count; ++i) Put(byte);
    }
    // An address mark and the field after it, with the field's CRC.
    void Field(std::uint8_t mark, std::span<const std::uint8_t> body) {
        std::uint16_t crc = kCrcPreset;
        // In MFM the three &A1 syncs carry the mark flag and the mark byte itself does not; in FM
        // the mark byte carries it. FindMark tests for exactly these two patterns.
        if (track_.encoding == DiscEncoding::kMfm) {
            for (int i = 0; i < kMfmSyncCount; ++i) {
                Put(kMfmSync, true);
                crc = CrcStep(crc, kMfmSync);
            }
            Put(mark);
        } else {
            Put(mark, true);
        }
        crc = CrcStep(crc, mark);
        for (const std::uint8_t byte : body) {
            Put(byte);
            crc = CrcStep(crc, byte);
        }
        // The CRC is stored high byte first, which is the order FieldCrcGood reads it back in.
        Put(static_cast<std::uint8_t>(crc >> 8));
        Put(static_cast<std::uint8_t>(crc));
    }

private:
    DiscTrack& track_;
};

}  // namespace

// Works MSB first: the byte goes into the top of the register, then eight shifts, each XORing in
// the polynomial when bit 15 falls out.
std::uint16_t CrcStep(std::uint16_t crc, std::uint8_t byte) {
    crc ^= static_cast<std::uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit)
        crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ kCrcPolynomial : crc << 1);
    return crc;
}

std::uint16_t FieldCrcStart(DiscEncoding encoding) {
    std::uint16_t crc = kCrcPreset;
    if (encoding == DiscEncoding::kMfm)
        for (int i = 0; i < kMfmSyncCount; ++i) crc = CrcStep(crc, kMfmSync);
    return crc;
}

// All zeros with no mark flags, so FindMark finds nothing on it.
DiscTrack BlankTrack(DiscEncoding encoding) {
    DiscTrack track;
    track.encoding = encoding;
    track.bytes.assign(static_cast<std::size_t>(TrackBytes(encoding)), 0);
    track.marks.assign(track.bytes.size(), 0);
    return track;
}

bool SectorsFitTrack(DiscEncoding encoding, int sectors, int sectorBytes) {
    // At most 255 sectors, because the ID field holds the sector number in one byte.
    return sectors > 0 && sectors <= 255 && TrackLayoutBytes(encoding, sectors, sectorBytes) <= TrackBytes(encoding);
}

std::optional<DiscTrack> FormatTrack(DiscEncoding encoding, int trackNumber, int sectors, int sectorBytes,
                                     std::span<const std::uint8_t> data) {
    if (!SectorsFitTrack(encoding, sectors, sectorBytes) ||
        data.size() < static_cast<std::size_t>(sectors) * static_cast<std::size_t>(sectorBytes))
        return std::nullopt;
    const Gaps& g = GapsFor(encoding);
    DiscTrack track;
    track.encoding = encoding;
    track.bytes.reserve(static_cast<std::size_t>(TrackBytes(encoding)));
    track.marks.reserve(static_cast<std::size_t>(TrackBytes(encoding)));
    TrackWriter out(track);
    out.Fill(g.fill, g.startFill);
    out.Fill(0x00, g.startZeros);
    const std::uint8_t sizeCode = SizeCode(sectorBytes);
    for (int sector = 0; sector < sectors; ++sector) {
        // Both density's formatters write 0 as the side byte: the chip never compares it.
        if (encoding == DiscEncoding::kMfm) out.Fill(0x00, g.afterDataZeros);
        const std::uint8_t id[kIdFieldBytes] = {static_cast<std::uint8_t>(trackNumber), 0,
                                                static_cast<std::uint8_t>(sector), sizeCode};
        out.Field(kIdAddressMark, id);
        out.Fill(g.fill, g.idToDataFill);
        out.Fill(0x00, g.idToDataZeros);
        out.Field(kDataMark, data.subspan(static_cast<std::size_t>(sector) * static_cast<std::size_t>(sectorBytes),
                                          static_cast<std::size_t>(sectorBytes)));
        out.Fill(g.fill, g.afterDataFill);
        if (encoding == DiscEncoding::kFm && sector + 1 < sectors) out.Fill(0x00, g.afterDataZeros);
    }
    // Pads the rest of the revolution with gap fill. It cannot go negative, since SectorsFitTrack
    // already checked the layout size.
    out.Fill(g.fill, TrackBytes(encoding) - track.size());
    return track;
}

bool IsIdMark(std::uint8_t byte) { return byte == kIdAddressMark; }
bool IsDataMark(std::uint8_t byte) { return byte >= kDeletedDataMark && byte <= kDataMark; }

std::optional<int> FindMark(const DiscTrack& track, int from, bool (*isMark)(std::uint8_t)) {
    // An empty track would make Wrap divide by zero, so it is refused here.
    const int size = track.size();
    if (size == 0) return std::nullopt;
    int p = track.Wrap(from);
    // Walks exactly one revolution from `from`, wrapping p at the end.
    for (int k = 0; k < size; ++k, p = (p + 1 == size) ? 0 : p + 1) {
        if (!isMark(track.bytes[static_cast<std::size_t>(p)])) continue;
        bool found = false;
        if (track.encoding == DiscEncoding::kFm) {
            found = track.marks[static_cast<std::size_t>(p)] != 0;
        } else {
            found = true;
            // Looks back over the three bytes before p, wrapping past position 0. Each must be a
            // flagged &A1.
            for (int s = 1; s <= kMfmSyncCount && found; ++s) {
                const std::size_t q = static_cast<std::size_t>(track.Wrap(p - s));
                found = track.marks[q] != 0 && track.bytes[q] == kMfmSync;
            }
        }
        // Returns an unwrapped position, so callers can tell when the search has gone round past
        // the index.
        if (found) return from + k;
    }
    return std::nullopt;
}

bool FieldCrcGood(const DiscTrack& track, int markPosition, int length) {
    std::uint16_t crc = FieldCrcStart(track.encoding);
    // Covers the mark plus `length` bytes. For an ID field that is mark, track, side, sector and
    // size code, with the CRC at offsets 5 and 6.
    for (int i = 0; i <= length; ++i) crc = CrcStep(crc, track.bytes[static_cast<std::size_t>(track.Wrap(markPosition + i))]);
    const std::uint16_t recorded =
        static_cast<std::uint16_t>(track.bytes[static_cast<std::size_t>(track.Wrap(markPosition + length + 1))] << 8 |
                                   track.bytes[static_cast<std::size_t>(track.Wrap(markPosition + length + 2))]);
    return crc == recorded;
}

IdField ReadIdField(const DiscTrack& track, int markPosition) {
    auto at = [&](int offset) { return track.bytes[static_cast<std::size_t>(track.Wrap(markPosition + offset))]; };
    IdField id;
    id.markPosition = markPosition;
    id.track = at(1);
    id.side = at(2);
    id.sector = at(3);
    id.sizeCode = at(4);
    id.crcGood = FieldCrcGood(track, markPosition, kIdFieldBytes);
    // That is mark + 7: past the mark, four ID bytes and two CRC bytes.
    id.end = markPosition + 1 + kIdFieldBytes + kCrcBytes;
    return id;
}

bool DecodeTrack(const DiscTrack& track, int trackNumber, int sectors, int sectorBytes, std::span<std::uint8_t> out) {
    if (track.size() == 0 || out.size() < static_cast<std::size_t>(sectors) * static_cast<std::size_t>(sectorBytes))
        return false;
    // Guards against a second ID field with the same sector number overwriting a sector already
    // taken.
    std::vector<bool> found(static_cast<std::size_t>(sectors), false);
    int remaining = sectors;
    // One turn: every ID field once.
    for (int from = 0; from < track.size() && remaining > 0;) {
        const std::optional<int> mark = FindMark(track, from, IsIdMark);
        // A mark at or past track.size() means the search wrapped round the index, so the single
        // turn is done.
        if (!mark || *mark >= track.size()) break;
        from = *mark + 1;
        const IdField id = ReadIdField(track, *mark);
        if (!id.crcGood || id.track != trackNumber || id.sector >= sectors || found[id.sector] ||
            SectorBytesFromCode(id.sizeCode) != sectorBytes)
            continue;
        const std::optional<int> data = FindMark(track, id.end, IsDataMark);
        // Measured from the ID field's end. In FM, with 11 + 6 gap bytes, the mark comes 17 bytes
        // later (limit 30). In MFM it comes after 22 + 12 gap bytes and 3 syncs, at 37 bytes
        // (limit 43).
        if (!data || *data - id.end > DataMarkWindow(track.encoding)) continue;
        if (!FieldCrcGood(track, *data, sectorBytes)) continue;
        std::uint8_t* destination = out.data() + static_cast<std::size_t>(id.sector) * static_cast<std::size_t>(sectorBytes);
        // Copies through Wrap, because a data field may straddle the index.
        for (int i = 0; i < sectorBytes; ++i) destination[i] = track.bytes[static_cast<std::size_t>(track.Wrap(*data + 1 + i))];
        found[id.sector] = true;
        --remaining;
    }
    return remaining == 0;
}

}  // namespace kestrove
