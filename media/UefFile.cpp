#include "media/UefFile.h"

#include "media/GzipInput.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace kestrove {

namespace {

constexpr char kMagic[10] = "UEF File!";  // nine characters and a zero byte
constexpr std::uint32_t kHeaderSize = 12;
constexpr std::uint32_t kChunkHeaderSize = 6;

gzFile Stream(void* stream) { return static_cast<gzFile>(stream); }

}  // namespace

UefFile::~UefFile() { Close(); }

std::string UefFile::HostPath(const std::string& name) {
    // Names built by the file browser begin with "/"; the rest is the host path.
    return !name.empty() && name[0] == '/' ? name.substr(1) : name;
}

int UefFile::Open(const std::string& fileName, const char* mode, std::uint8_t minor, std::uint8_t major) {
    return OpenHostPath(HostPath(fileName), mode, minor, major);
}

int UefFile::OpenHostPath(const std::string& name, const char* mode, std::uint8_t minor, std::uint8_t major) {
    Close();
    writeFailed_ = false;
    // A new file starts without a current chunk: one with no chunks at all must not show the
    // id and length of the file opened before it.
    chunkId_ = 0;
    chunkLength_ = 0;
    remaining_ = 0;

    const std::string_view how = mode ? mode : "";
    if (how == "w") {
        reading_ = false;
        stream_ = gzopen(name.c_str(), "wb9");
        if (!stream_) return 1;
        std::array<std::uint8_t, kHeaderSize> header{};
        std::memcpy(header.data(), kMagic, sizeof kMagic);
        header[10] = minor;
        header[11] = major;
        if (gzwrite(Stream(stream_), header.data(), kHeaderSize) != static_cast<int>(kHeaderSize)) writeFailed_ = true;
        return 0;
    }
    if (how != "r") return 1;

    reading_ = true;
    stream_ = OpenGzipForReading(name);
    if (!stream_) return 1;
    position_ = 0;
    std::array<std::uint8_t, kHeaderSize> header{};
    const std::uint32_t got = ReadRaw(header.data(), kHeaderSize);
    if (got < sizeof kMagic || std::memcmp(header.data(), kMagic, sizeof kMagic) != 0) {
        Close();
        return 1;
    }
    const std::uint8_t fileMinor = header[10];
    const std::uint8_t fileMajor = header[11];
    if (fileMajor > major || fileMinor > minor) {
        Close();
        return 1;
    }
    Rewind();
    return 0;
}

int UefFile::Close() {
    if (stream_) {
        if (gzclose(Stream(stream_)) != Z_OK && !reading_) writeFailed_ = true;
        stream_ = nullptr;
    }
    return 0;
}

int UefFile::Rewind() {
    if (!stream_ || !reading_) return 1;
    SeekTo(kHeaderSize);
    remaining_ = 0;
    NextChunk();
    return 0;
}

int UefFile::NextChunk() {
    wrapped_ = false;
    if (!stream_ || !reading_) return 1;

    Skip(remaining_);
    remaining_ = 0;

    std::array<std::uint8_t, kChunkHeaderSize> header{};
    if (ReadRaw(header.data(), 1) == 0) {
        // Past the last chunk the walk starts again at the first.
        wrapped_ = true;
        SeekTo(kHeaderSize);
        if (ReadRaw(header.data(), 1) == 0) return 0;  // no chunks at all: nothing changes
    }
    ReadRaw(header.data() + 1, kChunkHeaderSize - 1);
    chunkId_ = LoadLe16(&header[0]);
    chunkLength_ = LoadLe32(&header[2]);
    remaining_ = chunkLength_;
    return 0;
}

bool UefFile::FindChunkClass(std::uint8_t chunkClass) {
    return FindIf([chunkClass](std::uint16_t id) { return (id >> 8) == chunkClass; });
}

bool UefFile::FindChunk(std::uint16_t id) {
    return FindIf([id](std::uint16_t current) { return current == id; });
}

std::uint32_t UefFile::Read(void* destination, std::uint32_t count) {
    if (!stream_ || !reading_) return 0;
    const std::uint32_t got = ReadRaw(destination, std::min(count, remaining_));
    remaining_ -= got;
    return got;
}

std::uint32_t UefFile::ReadRest(void* destination) { return Read(destination, remaining_); }

int UefFile::WriteChunk(std::uint16_t id, std::uint32_t length, const void* data) {
    if (!stream_ || reading_) return 1;
    if (length > 0 && !data) {
        writeFailed_ = true;  // no data to write: the file would be incomplete
        return 1;
    }
    chunkId_ = id;
    chunkLength_ = length;
    const std::array<std::uint8_t, kChunkHeaderSize> header{
        static_cast<std::uint8_t>(id),           static_cast<std::uint8_t>(id >> 8),
        static_cast<std::uint8_t>(length),       static_cast<std::uint8_t>(length >> 8),
        static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    bool ok = gzwrite(Stream(stream_), header.data(), kChunkHeaderSize) == static_cast<int>(kChunkHeaderSize);
    if (length > 0) ok = ok && gzwrite(Stream(stream_), data, length) == static_cast<int>(length);
    if (!ok) writeFailed_ = true;
    return 0;
}

std::uint32_t UefFile::ReadRaw(void* destination, std::uint32_t count) {
    // Nothing beyond kMaxStreamBytes of a stream is ever read: a file that decompresses to
    // more than any Electron medium could hold ends there.
    const std::uint32_t allowed = position_ < kMaxStreamBytes ? kMaxStreamBytes - position_ : 0;
    count = std::min(count, allowed);
    if (count == 0) return 0;
    const int got = gzread(Stream(stream_), destination, count);
    if (got <= 0) return 0;
    position_ += static_cast<std::uint32_t>(got);
    return static_cast<std::uint32_t>(got);
}

void UefFile::Skip(std::uint32_t count) {
    const std::uint32_t allowed = position_ < kMaxStreamBytes ? kMaxStreamBytes - position_ : 0;
    count = std::min(count, allowed);
    if (count == 0) return;
    // Reading on decompresses and discards; a skip past the end leaves the stream at its end.
    const z_off_t at = gzseek(Stream(stream_), static_cast<z_off_t>(count), SEEK_CUR);
    position_ = at < 0 ? kMaxStreamBytes : static_cast<std::uint32_t>(std::min<z_off_t>(at, kMaxStreamBytes));
}

void UefFile::SeekTo(std::uint32_t offset) {
    const z_off_t at = gzseek(Stream(stream_), static_cast<z_off_t>(offset), SEEK_SET);
    position_ = at < 0 ? kMaxStreamBytes : offset;
}

}  // namespace kestrove
