#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Result.h"

namespace kestrove {

// Chunk classes: the high byte of a chunk id.
enum UefChunkClass : std::uint8_t {
    kUefClassTape = 0x01,
    kUefClassDisc = 0x02,
    kUefClassSnapshot = 0x04,
};

// The version every file here is written with. Any 0.x file is read: a minor version only adds
// chunk types, and chunks a reader does not know are passed over.
inline constexpr std::uint8_t kUefMinorVersion = 5;
inline constexpr std::uint8_t kUefMajorVersion = 0;
// The chunk naming the program that made a file, as a zero-terminated string.
inline constexpr std::uint16_t kChunkOrigin = 0x0000;

// Reader and writer of the UEF chunk container: a 12-byte header ("UEF File!", 0, minor, major)
// and chunks of (id, length, data), gzip-compressed when written, plain or compressed when read.
//
// A file opened for reading is decompressed whole and its chunks checked at once, so a file that
// opens is well formed to its last byte. Reading walks the chunks circularly: after the last
// comes the first again.
class UefFile {
public:
    // A chunk as the file holds it: where its data starts in the decompressed file.
    struct Chunk {
        std::uint16_t id = 0;
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };

    UefFile() = default;
    ~UefFile();
    UefFile(const UefFile&) = delete;
    UefFile& operator=(const UefFile&) = delete;

    // Reads a UEF file of any 0.x version, plain or gzip-compressed, or a CSW file as the tape
    // chunks it plays as (media/CswFile.h); the first chunk becomes current. Fails with a reason: the system's for a file that cannot be read, "not a UEF
    // file", "UEF version 1.0 is newer than this program reads", "file ends inside chunk &0100".
    [[nodiscard]] Status OpenForReading(const std::string& path);
    // Creates a gzip-compressed file and writes its header.
    [[nodiscard]] Status OpenForWriting(const std::string& path);
    // Closes the file. For a file being written the result says whether all of it was written.
    Status Close();

    bool IsOpen() const { return reading_ || stream_ != nullptr; }

    // Reading. The current chunk is the first after opening or rewinding.
    void Rewind();
    // Makes the next chunk current, wrapping to the first after the last.
    void NextChunk();
    // Search from the chunk after the current one, around the file, the current one last.
    bool FindChunkClass(std::uint8_t chunkClass);
    bool FindChunk(std::uint16_t id);
    // The same search with any test of the chunk id.
    template <class Matches>
    bool FindIf(Matches matches);
    std::uint16_t ChunkId() const { return current_ ? current_->id : 0; }
    std::uint32_t ChunkLength() const { return current_ ? current_->length : 0; }
    // Reads at most `count` bytes of the current chunk; never crosses into the next one.
    std::uint32_t Read(void* destination, std::uint32_t count);
    // The rest of the current chunk; the destination must hold ChunkLength() bytes.
    std::uint32_t ReadRest(void* destination);
    bool ChunkDone() const { return remaining_ == 0; }
    // True when the last NextChunk went past the last chunk to the first.
    bool Wrapped() const { return wrapped_; }
    // Every chunk in file order, and the current one's place among them.
    const std::vector<Chunk>& Chunks() const { return chunks_; }
    std::size_t CurrentIndex() const { return index_; }
    // Makes chunk `index` (in file order) current.
    void SeekChunk(std::size_t index);
    // The data of any chunk, without moving the current one.
    const std::uint8_t* ChunkData(const Chunk& chunk) const { return bytes_.data() + chunk.offset; }
    std::uint8_t FileMinorVersion() const { return minor_; }

    // Writing.
    [[nodiscard]] Status WriteChunk(std::uint16_t id, std::uint32_t length, const void* data);

    // No Electron medium comes near this; a file that decompresses to more is refused.
    static constexpr std::uint32_t kMaxStreamBytes = 64u << 20;

private:
    void MakeCurrent(std::size_t index);

    // Reading: the whole decompressed file and its chunk list.
    bool reading_ = false;
    std::vector<std::uint8_t> bytes_;
    std::vector<Chunk> chunks_;
    const Chunk* current_ = nullptr;
    std::size_t index_ = 0;
    std::uint32_t remaining_ = 0;
    bool wrapped_ = false;
    std::uint8_t minor_ = 0;

    // Writing.
    void* stream_ = nullptr;  // gzFile
    int writeError_ = 0;      // the first errno a write met, or -1 for a failure without one
};

template <class Matches>
bool UefFile::FindIf(Matches matches) {
    if (chunks_.empty()) return false;
    // Every chunk once, starting after the current one and ending with it.
    for (std::size_t step = 1; step <= chunks_.size(); ++step) {
        NextChunk();
        if (matches(current_->id)) return true;
    }
    return false;
}

// What a UEF file holds, as a set of chunk classes (kUefClassTape | kUefClassDisc |
// kUefClassSnapshot).
[[nodiscard]] Result<int> InspectUefFile(const std::string& path);

inline std::uint16_t LoadLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t LoadLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace kestrove
