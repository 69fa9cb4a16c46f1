/*
 * Loads a UEF file into memory in full and checks its header and every chunk header before keeping
 * anything. It then walks the chunk list through a current-chunk cursor that wraps from the last
 * chunk to the first. A CSW file is first turned into UEF bytes, so it is read in the same way as
 * a UEF file. Writing goes through a zlib gzip stream, and the first failure a write meets is kept
 * in writeError_ so that Close can report it.
 */
#include "media/UefFile.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "media/CswFile.h"
#include "media/GzipInput.h"

namespace kestrove {

namespace {

// All ten bytes, the zero included, are compared. The minor and major versions follow at bytes 10
// and 11.
constexpr char kMagic[10] = "UEF File!";  // nine characters and a zero byte
constexpr std::uint32_t kHeaderSize = 12;
constexpr std::uint32_t kChunkHeaderSize = 6;
constexpr std::uint8_t kNewestMajorVersion = 0;

// Turns the void* kept in stream_ back into zlib's handle.
gzFile Stream(void* stream) { return static_cast<gzFile>(stream); }

std::string ChunkName(std::uint16_t id) {
    char text[8];
    // For example, id 0x100 gives "&0100".
    std::snprintf(text, sizeof text, "&%04X", id);
    return text;
}

// A CSW file as the UEF file of its tape chunks.
Result<std::vector<std::uint8_t>> CswAsUef(std::span<const std::uint8_t> csw) {
    Result<std::vector<TapeChunk>> chunks = ReadCswTape(csw, UefFile::kMaxStreamBytes);
    if (!chunks) return chunks.error();
    // Builds the same 12-byte header that OpenForWriting writes, then each chunk as a
    // little-endian id, a little-endian length and the data.
    std::vector<std::uint8_t> out(kMagic, kMagic + sizeof kMagic);
    out.push_back(kUefMinorVersion);
    out.push_back(kUefMajorVersion);
    for (const TapeChunk& chunk : chunks.value()) {
        const auto length = static_cast<std::uint32_t>(chunk.data.size());
        out.insert(out.end(), {static_cast<std::uint8_t>(chunk.id), static_cast<std::uint8_t>(chunk.id >> 8),
                               static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                               static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)});
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
    }
    return out;
}

}  // namespace

// Any error the close reports is lost here; call Close first to see it.
UefFile::~UefFile() { (void)Close(); }

Status UefFile::OpenForReading(const std::string& path) {
    (void)Close();
    Result<std::vector<std::uint8_t>> read = ReadGzipFile(path, kMaxStreamBytes);
    if (!read) return read.error();
    std::vector<std::uint8_t>& bytes = read.value();
    if (IsCswFile(bytes)) {
        // A recording of the signal: read as the tape chunks it plays as.
        Result<std::vector<std::uint8_t>> tape = CswAsUef(bytes);
        if (!tape) return tape.error();
        bytes = std::move(tape.value());
    }

    // The size is checked first, so the compare and the reads of bytes 10 and 11 stay inside the
    // buffer.
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return Error{"not a UEF file"};
    const std::uint8_t minor = bytes[10];
    const std::uint8_t major = bytes[11];
    // Only the major version can refuse a file; every minor version is accepted.
    if (major > kNewestMajorVersion)
        return Error{"UEF version " + std::to_string(major) + "." + std::to_string(minor) +
                     " is newer than this program reads"};

    std::vector<Chunk> chunks;
    for (std::size_t at = kHeaderSize; at < bytes.size();) {
        // For example, three stray bytes after the last chunk fail here.
        if (bytes.size() - at < kChunkHeaderSize) return Error{"file ends inside a chunk header"};
        Chunk chunk{LoadLe16(&bytes[at]), static_cast<std::uint32_t>(at + kChunkHeaderSize), LoadLe32(&bytes[at + 2])};
        // The length is compared with the bytes left after the data starts, so a length near 2^32
        // cannot wrap the sum. A chunk of length 10 with 4 bytes left gives "file ends inside
        // chunk &0100".
        if (chunk.length > bytes.size() - chunk.offset) return Error{"file ends inside chunk " + ChunkName(chunk.id)};
        chunks.push_back(chunk);
        // A zero-length chunk moves on by its header alone.
        at = chunk.offset + static_cast<std::size_t>(chunk.length);
    }

    // Nothing is kept until the whole file has passed the checks, so a failed open leaves the file
    // closed.
    bytes_ = std::move(bytes);
    chunks_ = std::move(chunks);
    minor_ = minor;
    reading_ = true;
    // With no chunks, current_ stays null and Read returns 0.
    Rewind();
    return Ok();
}

Status UefFile::OpenForWriting(const std::string& path) {
    (void)Close();
    // Opens for writing at gzip compression level 9.
    stream_ = gzopen(path.c_str(), "wb9");
    // When gzopen fails without setting errno, the failure is reported as a lack of memory.
    if (!stream_) return Error{ErrnoReason(errno ? errno : ENOMEM)};
    writeError_ = 0;
    std::array<std::uint8_t, kHeaderSize> header{};
    std::memcpy(header.data(), kMagic, sizeof kMagic);
    header[10] = kUefMinorVersion;
    header[11] = kUefMajorVersion;
    // A failed header write is only recorded here, and Close reports it later.
    if (gzwrite(Stream(stream_), header.data(), kHeaderSize) != static_cast<int>(kHeaderSize))
        writeError_ = errno ? errno : -1;
    return Ok();
}

Status UefFile::Close() {
    int error = 0;
    if (stream_) {
        error = writeError_;
        const int closed = gzclose(Stream(stream_));
        // Z_ERRNO means the reason is in errno. An earlier write error takes precedence over the
        // close's.
        if (closed != Z_OK && error == 0) error = closed == Z_ERRNO && errno ? errno : -1;
        stream_ = nullptr;
    }
    reading_ = false;
    bytes_.clear();
    // Hands back the buffer's memory, which can be as large as kMaxStreamBytes.
    bytes_.shrink_to_fit();
    chunks_.clear();
    current_ = nullptr;
    index_ = 0;
    remaining_ = 0;
    wrapped_ = false;
    if (error == 0) return Ok();
    return Error{error > 0 ? ErrnoReason(error) : "the file could not be written completely"};
}

void UefFile::MakeCurrent(std::size_t index) {
    index_ = index;
    // current_ points into chunks_; Close clears chunks_ and sets current_ to null together.
    current_ = &chunks_[index];
    remaining_ = current_->length;
}

void UefFile::Rewind() {
    wrapped_ = false;
    if (chunks_.empty()) return;
    MakeCurrent(0);
}

void UefFile::NextChunk() {
    wrapped_ = false;
    // A file without chunks has nothing to move to.
    if (chunks_.empty()) return;
    std::size_t next = index_ + 1;
    // For example, with three chunks, moving on from index 2 gives index 0 and sets wrapped_.
    if (next == chunks_.size()) {
        next = 0;
        wrapped_ = true;
    }
    MakeCurrent(next);
}

void UefFile::SeekChunk(std::size_t index) {
    wrapped_ = false;
    // An index out of range leaves the current chunk where it is.
    if (index < chunks_.size()) MakeCurrent(index);
}

bool UefFile::FindChunkClass(std::uint8_t chunkClass) {
    // A chunk's class is its high byte: 0x0110 >> 8 is 1, the tape class.
    return FindIf([chunkClass](std::uint16_t id) { return (id >> 8) == chunkClass; });
}

bool UefFile::FindChunk(std::uint16_t id) {
    return FindIf([id](std::uint16_t current) { return current == id; });
}

std::uint32_t UefFile::Read(void* destination, std::uint32_t count) {
    if (!current_) return 0;
    const std::uint32_t got = std::min(count, remaining_);
    // The read resumes where the last one stopped: with length 10 and 4 remaining, it starts at
    // byte 6 of the chunk.
    std::memcpy(destination, bytes_.data() + current_->offset + (current_->length - remaining_), got);
    remaining_ -= got;
    return got;
}

std::uint32_t UefFile::ReadRest(void* destination) { return Read(destination, remaining_); }

Status UefFile::WriteChunk(std::uint16_t id, std::uint32_t length, const void* data) {
    if (!stream_) return Error{"the file is not open for writing"};
    if (length > 0 && !data) {
        // Marks the file as failed, so Close reports it even though nothing was written.
        writeError_ = -1;  // no data to write: the file would be incomplete
        return Error{"a chunk without its data"};
    }
    const std::array<std::uint8_t, kChunkHeaderSize> header{
        static_cast<std::uint8_t>(id),           static_cast<std::uint8_t>(id >> 8),
        static_cast<std::uint8_t>(length),       static_cast<std::uint8_t>(length >> 8),
        static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    bool ok = gzwrite(Stream(stream_), header.data(), kChunkHeaderSize) == static_cast<int>(kChunkHeaderSize);
    // When the header fails, the data is not written.
    if (length > 0) ok = ok && gzwrite(Stream(stream_), data, length) == static_cast<int>(length);
    if (ok) return Ok();
    // Only the first error is kept.
    if (writeError_ == 0) writeError_ = errno ? errno : -1;
    return Error{writeError_ > 0 ? ErrnoReason(writeError_) : "the file could not be written completely"};
}

Result<int> InspectUefFile(const std::string& path) {
    UefFile file;
    if (Status opened = file.OpenForReading(path); !opened) return opened.error();
    int kinds = 0;
    for (const UefFile::Chunk& chunk : file.Chunks()) {
        const int chunkClass = chunk.id >> 8;
        if (chunkClass == kUefClassTape || chunkClass == kUefClassDisc || chunkClass == kUefClassSnapshot)
            kinds |= chunkClass;
    }
    return kinds;
}

}  // namespace kestrove
