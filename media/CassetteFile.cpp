/*
 * Builds Acorn cassette filing system files as UEF tape chunks, and reads block headers back out
 * of such chunks. BuildCassetteChunks splits a file into 256-byte blocks. Block assembles each
 * one, with header and data CRCs from CassetteCrc. Carrier tones from Tone go before and between
 * the blocks, and a gap chunk closes the file. WriteCassetteTape puts an origin chunk first,
 * appends each file's chunks and hands the list to WriteTapeChunks, which streams them through
 * UefFile. ReadCassetteBlockHeader reverses Block's header layout.
 */
#include "media/CassetteFile.h"

#include <algorithm>
#include <cstdio>

#include "media/TapePlayer.h"
#include "media/UefFile.h"

namespace kestrove {

namespace {

constexpr std::uint8_t kSyncByte = 0x2A;
constexpr std::uint16_t kCrcPolynomial = 0x1021;
constexpr char kOrigin[] = "Kestrove uefmaketape";

// Low byte first; bits above 15 are dropped, so 0x12345 is written as 45 23.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Low half first, so 0x12345678 becomes 78 56 34 12.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// CRCs are stored high byte first, unlike every other number on the tape.
void PutCrc(std::vector<std::uint8_t>& out, std::uint16_t crc) {
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    out.push_back(static_cast<std::uint8_t>(crc));
}

// The payload is the cycle count, little-endian: 12000 (0x2EE0) is E0 2E.
TapeChunk Tone(std::uint16_t cycles) {
    TapeChunk chunk{kChunkTapeTone, {}};
    Put16(chunk.data, cycles);
    return chunk;
}

// One block: &2A; name, 0; load; exec; block number; data length; flags; next-file address
// (unused, 0); header CRC over everything from the name; the data and its CRC, if any.
TapeChunk Block(const std::string& name, std::uint32_t load, std::uint32_t exec, std::uint16_t number,
                const std::uint8_t* data, std::size_t size, bool last) {
    TapeChunk chunk{kChunkTapeData, {}};
    std::vector<std::uint8_t>& out = chunk.data;
    out.push_back(kSyncByte);
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    Put32(out, load);
    Put32(out, exec);
    Put16(out, number);
    Put16(out, static_cast<std::uint32_t>(size));
    // An empty file's single block is both last and empty, so its flags are 0xC0.
    out.push_back(static_cast<std::uint8_t>((last ? kCassetteLastBlock : 0) | (size == 0 ? kCassetteEmptyBlock : 0)));
    Put32(out, 0);
    // Skips the sync byte at index 0 and is taken before the data is appended, so it covers only
    // the name through the next-file address.
    PutCrc(out, CassetteCrc(out.data() + 1, out.size() - 1));
    // An empty block carries neither data nor a data CRC.
    if (size > 0) {
        out.insert(out.end(), data, data + size);
        PutCrc(out, CassetteCrc(data, size));
    }
    return chunk;
}

}  // namespace

// Each byte is XORed into the high byte and shifted out over eight steps, applying the polynomial
// whenever a 1 leaves bit 15; empty input gives 0.
std::uint16_t CassetteCrc(const std::uint8_t* data, std::size_t size) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= static_cast<std::uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ kCrcPolynomial)
                                 : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

bool ValidCassetteName(const std::string& name) {
    // A signed or unsigned char above 0x7F fails one of the two tests below, as do spaces and
    // control characters.
    if (name.empty() || name.size() > kCassetteNameMax) return false;
    for (const char c : name)
        if (c <= ' ' || c > '~') return false;
    return true;
}

std::optional<CassetteBlockHeader> ReadCassetteBlockHeader(std::span<const std::uint8_t> chunk) {
    // After the name's terminator: load, exec, block number, length, flags, next-file address.
    constexpr std::size_t kFieldsSize = 4 + 4 + 2 + 2 + 1 + 4;
    if (chunk.empty() || chunk[0] != kSyncByte) return std::nullopt;
    // The terminator must fall within the sync byte plus 11 bytes (10 name characters and the
    // zero), capped at the chunk's size.
    const std::size_t searched = std::min(chunk.size(), 1 + kCassetteNameMax + 1);
    const auto end = std::find(chunk.begin() + 1, chunk.begin() + static_cast<std::ptrdiff_t>(searched), 0);
    // No zero in the window: the name is too long or the chunk is cut short.
    if (end == chunk.begin() + static_cast<std::ptrdiff_t>(searched)) return std::nullopt;
    // For the name "AB" the zero is at 3, so the fields start at 4 and the chunk needs at least 4
    // + 17 + 2 = 23 bytes.
    const std::size_t fields = static_cast<std::size_t>(end - chunk.begin()) + 1;
    if (chunk.size() < fields + kFieldsSize + 2) return std::nullopt;
    const std::uint8_t* crcAt = chunk.data() + fields + kFieldsSize;
    const std::uint16_t stored = static_cast<std::uint16_t>(crcAt[0] << 8 | crcAt[1]);
    // The same span Block hashes: everything after the sync byte up to the CRC.
    if (CassetteCrc(chunk.data() + 1, fields + kFieldsSize - 1) != stored) return std::nullopt;

    CassetteBlockHeader header;
    // A zero straight after the sync byte gives an empty name, which is rejected below.
    header.name.assign(chunk.begin() + 1, end);
    // Tapes from elsewhere hold names the MOS would not let us type; any printable one will do.
    if (header.name.empty() || std::any_of(header.name.begin(), header.name.end(), [](char c) { return c < ' ' || c > '~'; }))
        return std::nullopt;
    // Skips the load and exec addresses, which are not returned.
    const std::uint8_t* at = chunk.data() + fields + 8;
    header.number = LoadLe16(at);
    header.length = LoadLe16(at + 2);
    // The next-file address after the flags is not read.
    header.flags = at[4];
    return header;
}

std::vector<TapeChunk> BuildCassetteChunks(const std::string& name, std::uint32_t load, std::uint32_t exec,
                                           const std::vector<std::uint8_t>& bytes) {
    // An empty result is how WriteCassetteTape learns that a file cannot go on tape.
    if (!ValidCassetteName(name) || bytes.size() > kCassetteFileMax) return {};
    std::vector<TapeChunk> chunks;
    chunks.push_back(Tone(kCassetteLeadToneCycles));
    // Rounded up, so 600 bytes make 3 blocks of 256, 256 and 88; an empty file still makes one
    // block.
    const std::size_t blocks = bytes.empty() ? 1 : (bytes.size() + kCassetteBlockSize - 1) / kCassetteBlockSize;
    for (std::size_t i = 0; i < blocks; ++i) {
        // The first block follows the lead tone instead.
        if (i > 0) chunks.push_back(Tone(kCassetteBlockToneCycles));
        const std::size_t start = i * kCassetteBlockSize;
        const std::size_t size = std::min(kCassetteBlockSize, bytes.size() - start);
        // The size check above limits i to 65535, so the block number fits 16 bits.
        chunks.push_back(Block(name, load, exec, static_cast<std::uint16_t>(i), bytes.data() + start, size,
                               i + 1 == blocks));
    }
    TapeChunk gap{kChunkTapeGap, {}};
    Put16(gap.data, kCassetteFileGapUnits);
    chunks.push_back(std::move(gap));
    return chunks;
}

Status WriteCassetteTape(const std::string& path, const std::vector<CassetteFile>& files) {
    std::vector<TapeChunk> chunks;
    // Origin first, as UEF writers do; a deck that starts after the first chunk then begins
    // with the leading tone.
    chunks.push_back({kChunkOrigin, std::vector<std::uint8_t>(kOrigin, kOrigin + sizeof kOrigin)});
    for (const CassetteFile& file : files) {
        std::vector<TapeChunk> fileChunks = BuildCassetteChunks(file.name, file.load, file.exec, file.bytes);
        // One bad file aborts the whole tape before anything is written.
        if (fileChunks.empty()) return Error{"'" + file.name + "' cannot be put on a tape"};
        for (TapeChunk& chunk : fileChunks) chunks.push_back(std::move(chunk));
    }
    return WriteTapeChunks(path, chunks);
}

Status WriteTapeChunks(const std::string& path, const std::vector<TapeChunk>& chunks) {
    UefFile uef;
    // If the file could not be opened there is nothing to remove.
    if (Status opened = uef.OpenForWriting(path); !opened) return opened;
    Status written = Ok();
    for (const TapeChunk& chunk : chunks) {
        written = uef.WriteChunk(chunk.id, static_cast<std::uint32_t>(chunk.data.size()), chunk.data.data());
        // Stops at the first failed write, but still falls through to Close.
        if (!written) break;
    }
    Status closed = uef.Close();
    if (written && closed) return Ok();
    // Any failure deletes the partly written file.
    std::remove(path.c_str());
    // A write error is reported in preference to a close error.
    return written ? closed : written;
}

}  // namespace kestrove
