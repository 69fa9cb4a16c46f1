/*
 * Builds UEF streams in memory, writes them as plain or gzip files and reads files back. Also runs
 * the two command-line tools and models tape chunks as CSW pulse lengths. AppendChunk lays down
 * each chunk, UefStream puts a UefHeader before a list of chunks, and InsertTape gzips that stream
 * into tape.uef and hands it to a deck.
 */
#include "tests/media/MediaTestSupport.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdlib>

#include <fstream>
#include <iterator>

#include "tests/support/MachineRig.h"

namespace kestrove::test {

// The header holds a 16-bit id and a 32-bit length, both little-endian. The length is
// claimedLength rather than data's size, so a test can write a chunk whose header disagrees with
// its bytes.
void AppendChunk(std::vector<std::uint8_t>& stream, std::uint16_t id, const std::vector<std::uint8_t>& data,
                 std::uint32_t claimedLength) {
    const std::uint8_t header[6] = {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
                                    static_cast<std::uint8_t>(claimedLength),
                                    static_cast<std::uint8_t>(claimedLength >> 8),
                                    static_cast<std::uint8_t>(claimedLength >> 16),
                                    static_cast<std::uint8_t>(claimedLength >> 24)};
    stream.insert(stream.end(), header, header + 6);
    stream.insert(stream.end(), data.begin(), data.end());
}

void AppendChunk(std::vector<std::uint8_t>& stream, std::uint16_t id, const std::vector<std::uint8_t>& data) {
    AppendChunk(stream, id, data, static_cast<std::uint32_t>(data.size()));
}

// Ten bytes of "UEF File!" and a NUL, then the minor version and then the major.
std::vector<std::uint8_t> UefHeader(std::uint8_t minor, std::uint8_t major) {
    std::vector<std::uint8_t> header = {'U', 'E', 'F', ' ', 'F', 'i', 'l', 'e', '!', 0};
    header.push_back(minor);
    header.push_back(major);
    return header;
}

std::vector<std::uint8_t> UefStream(const std::vector<TapeChunk>& chunks, std::uint8_t minor, std::uint8_t major) {
    std::vector<std::uint8_t> stream = UefHeader(minor, major);
    for (const TapeChunk& chunk : chunks) AppendChunk(stream, chunk.id, chunk.data);
    return stream;
}

// The file is truncated first. A failed write records a fatal failure, but it only returns from
// this helper and does not end the caller.
void WritePlainFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

// Uses the strongest compression level. With empty input nothing is written, so the file is a gzip
// stream of nothing.
void WriteGzipFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    gzFile file = gzopen(path.c_str(), "wb9");
    ASSERT_NE(file, nullptr) << "cannot create " << path;
    if (!bytes.empty()) {
        EXPECT_EQ(gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
    }
    EXPECT_EQ(gzclose(file), Z_OK);
}

std::vector<std::uint8_t> ReadPlainFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// zlib's gzread also passes a file that is not gzip through as it is. A read error ends the loop
// like end of file, so the bytes read so far are returned.
std::vector<std::uint8_t> ReadDecompressed(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes;
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file) return bytes;
    std::uint8_t buffer[4096];
    for (int got; (got = gzread(file, buffer, sizeof buffer)) > 0;) bytes.insert(bytes.end(), buffer, buffer + got);
    gzclose(file);
    return bytes;
}

// The arguments pass through the shell unquoted, and stderr is discarded. The result is -1 when
// the tool did not exit normally, for example on a signal.
int RunUefmaketape(const std::string& arguments) {
    const int status = std::system((std::string(KESTROVE_UEFMAKETAPE) + " " + arguments + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunMkdisc(const std::string& arguments) {
    const int status = std::system((std::string(KESTROVE_MKDISC) + " " + arguments + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Bits above 16 are dropped, so 0x12345 gives {0x45, 0x23}.
std::vector<std::uint8_t> Le16(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

// Each half-wave adds its ideal length to due, rounds the running end to whole samples and records
// the distance from the last rounded end, at least 1, so rounding errors never pile up. At 44100
// Hz, 1/4800 s is 9.1875 samples, and four such half-waves give pulses of 9, 9, 10 and 9.
std::vector<std::uint32_t> CswPulsesOf(const std::vector<TapeChunk>& chunks, std::uint32_t sampleRate) {
    std::vector<std::uint32_t> pulses;
    double due = 0;  // the time the next half-wave ends, in samples
    double at = 0;
    const auto halfWave = [&](double seconds) {
        due += seconds * sampleRate;
        const double end = std::round(due);
        pulses.push_back(static_cast<std::uint32_t>(std::max(1.0, end - at)));
        at = end;
    };
    // A 1 bit is four half-waves of 1/4800 s, and a 0 bit is two of 1/2400 s, so both last the
    // same time.
    const auto bit = [&](int value) {
        for (int i = 0; i < (value ? 4 : 2); ++i) halfWave(value ? 1 / 4800.0 : 1 / 2400.0);
    };
    for (const TapeChunk& chunk : chunks) {
        // The first two data bytes are read as a little-endian count. Chunk 0x0110 gives twice
        // that many short half-waves, and 0x0112 gives one gap of count/2400 s. In 0x0100, each
        // byte is a 0 start bit, eight data bits from least significant up, then a 1 stop bit. Any
        // other id adds no pulses.
        const std::uint32_t length = chunk.data.size() >= 2 ? static_cast<std::uint32_t>(chunk.data[0] | chunk.data[1] << 8) : 0;
        if (chunk.id == 0x0110) {
            for (std::uint32_t i = 0; i < 2 * length; ++i) halfWave(1 / 4800.0);
        } else if (chunk.id == 0x0112) {
            halfWave(length / 2400.0);
        } else if (chunk.id == 0x0100) {
            for (const std::uint8_t byte : chunk.data) {
                bit(0);
                for (int i = 0; i < 8; ++i) bit((byte >> i) & 1);
                bit(1);
            }
        }
    }
    return pulses;
}

// Always writes tape.uef in the current directory, replacing any file there.
Status InsertTape(TapeDeck& tape, const std::vector<TapeChunk>& chunks) {
    WriteGzipFile("tape.uef", UefStream(chunks));
    return tape.Insert("tape.uef");
}

std::vector<std::uint8_t> ThreeBlockBasicProgram() {
    constexpr std::uint8_t kTokenRem = 0xF4;
    std::vector<std::uint8_t> program;
    for (int line = 1; line <= 12; ++line) {
        const std::string text = " FILLER LINE " + std::to_string(line) + " MAKES THE PROGRAM LONGER";
        program.push_back(0x0D);
        program.push_back(0);
        program.push_back(static_cast<std::uint8_t>(line));
        program.push_back(static_cast<std::uint8_t>(4 + 1 + text.size()));  // counted from the &0D
        program.push_back(kTokenRem);
        program.insert(program.end(), text.begin(), text.end());
    }
    const std::vector<std::uint8_t> typed = TokenisedBasic("10 S%=0:FOR I%=1 TO 12:S%=S%+I%:NEXT\n20 PRINT \"SUM IS \";S%\n");
    program.insert(program.end(), typed.begin(), typed.end());
    return program;
}

}  // namespace kestrove::test
