#pragma once

#include <cstdint>
#include <string>

namespace kestrove {

// Chunk classes: the high byte of a chunk id.
enum UefChunkClass : std::uint8_t {
    kUefClassTape = 0x01,
    kUefClassDisc = 0x02,
    kUefClassSnapshot = 0x04,
};

// The newest UEF version every reader here accepts, and the one we write.
inline constexpr std::uint8_t kUefMinorVersion = 5;
inline constexpr std::uint8_t kUefMajorVersion = 0;
// The chunk naming the program that made a file, as a zero-terminated string.
inline constexpr std::uint16_t kChunkOrigin = 0x0000;

// Reader and writer of the UEF chunk container: a 12-byte header ("UEF File!", 0, minor, major)
// and chunks of (id, length, data), gzip-compressed when written, plain or compressed when read.
// Reading walks the chunks circularly: after the last comes the first again.
class UefFile {
public:
    UefFile() = default;
    ~UefFile();
    UefFile(const UefFile&) = delete;
    UefFile& operator=(const UefFile&) = delete;

    // mode "r" or "w". One leading "/" is dropped from the name. Returns 0 when open, 1 on
    // failure (then closed). Reading refuses a file newer than minor.major.
    int Open(const std::string& name, const char* mode, std::uint8_t minor, std::uint8_t major);
    // Open for a host path taken as it is.
    int OpenHostPath(const std::string& hostPath, const char* mode, std::uint8_t minor, std::uint8_t major);
    // The host path that Open uses for a name: the name without one leading "/" (the file
    // browser's names start with one). Open("/" + path) therefore opens any host path as it is.
    static std::string HostPath(const std::string& name);
    int Close();
    int Rewind();
    // Makes the next chunk current, wrapping to the first after the last. 0, or 1 when not
    // open for reading.
    int NextChunk();
    // Search from the chunk after the current one, around the file, the current one last.
    bool FindChunkClass(std::uint8_t chunkClass);
    bool FindChunk(std::uint16_t id);
    // The same search with any test of the chunk id; `matches` runs once per chunk visited.
    template <class Matches>
    bool FindIf(Matches matches);
    std::uint16_t ChunkId() const { return chunkId_; }
    std::uint32_t ChunkLength() const { return chunkLength_; }
    // Reads at most `count` bytes of the current chunk; never crosses into the next one.
    std::uint32_t Read(void* destination, std::uint32_t count);
    // The rest of the current chunk; the destination must hold ChunkLength() bytes.
    std::uint32_t ReadRest(void* destination);
    // 0 when written, 1 when not open for writing (or given no data for a non-empty chunk).
    int WriteChunk(std::uint16_t id, std::uint32_t length, const void* data);
    bool IsOpen() const { return stream_ != nullptr; }
    bool ChunkDone() const { return remaining_ == 0; }
    bool Wrapped() const { return wrapped_; }
    // True when a write or the closing of a file being written failed: it is incomplete.
    bool WriteFailed() const { return writeFailed_; }

    // No Electron medium comes near this; a stream that decompresses to more ends here.
    static constexpr std::uint32_t kMaxStreamBytes = 64u << 20;

private:
    std::uint32_t ReadRaw(void* destination, std::uint32_t count);
    void Skip(std::uint32_t count);
    void SeekTo(std::uint32_t offset);

    void* stream_ = nullptr;  // gzFile
    std::uint32_t position_ = 0;  // offset in the decompressed stream
    std::uint32_t chunkLength_ = 0;
    std::uint32_t remaining_ = 0;
    std::uint16_t chunkId_ = 0;
    bool wrapped_ = false;
    bool reading_ = false;
    bool writeFailed_ = false;
};

template <class Matches>
bool UefFile::FindIf(Matches matches) {
    int wraps = 0;
    while (NextChunk() == 0) {
        // The second wrap lands on the first chunk again, which the first wrap already tested.
        if (wrapped_ && ++wraps == 2) return false;
        if (matches(chunkId_)) return true;
    }
    return matches(chunkId_);
}

inline std::uint16_t LoadLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t LoadLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace kestrove
