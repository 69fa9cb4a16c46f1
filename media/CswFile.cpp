#include "media/CswFile.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "media/TapePlayer.h"
#include "media/UefFile.h"

namespace kestrove {

namespace {

constexpr char kMagic[] = "Compressed Square Wave";  // 22 characters, then &1A
constexpr std::size_t kMagicLength = sizeof kMagic - 1;
constexpr std::uint8_t kMagicEnd = 0x1A;
constexpr std::size_t kVersionAt = 0x17;  // major, then minor
constexpr std::size_t kVersion1DataAt = 0x20;
constexpr std::size_t kVersion2HeaderEnd = 0x34;
constexpr std::uint8_t kRle = 1;
constexpr std::uint8_t kZrle = 2;
constexpr char kOrigin[] = "Kestrove CSW reader";

// Bits of a byte as the tape carries it: start bit, eight data bits, stop bit.
constexpr int kFrameBits = 10;
// A run of 1 bits between bytes this long or longer is carrier, played as a tone; shorter ones
// stay in the data as idle bits.
constexpr std::uint32_t kToneBits = 20;
// Cycles of 2400 Hz in a 1 bit, and the most a tone or gap chunk holds.
constexpr std::uint32_t kCyclesPerOneBit = 2;
constexpr std::uint32_t kMostUnits = 0xFFFF;

std::string Number(unsigned value) { return std::to_string(value); }

void PutLe16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    PutLe16(out, value & 0xFFFF);
    PutLe16(out, value >> 16);
}

// Inflates a zlib stream, no more than `maxBytes` of it.
Result<std::vector<std::uint8_t>> Inflate(std::span<const std::uint8_t> in, std::size_t maxBytes) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return Error{"CSW data cannot be decompressed"};
    std::vector<std::uint8_t> out;
    constexpr std::size_t kBlock = 64 * 1024;
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = static_cast<uInt>(in.size());
    int status = Z_OK;
    while (status == Z_OK) {
        if (out.size() > maxBytes) break;
        const std::size_t at = out.size();
        out.resize(at + kBlock);
        stream.next_out = out.data() + at;
        stream.avail_out = static_cast<uInt>(kBlock);
        status = inflate(&stream, Z_NO_FLUSH);
        out.resize(at + kBlock - stream.avail_out);
        // No progress with input used up: the stream stops before its end.
        if (status == Z_BUF_ERROR || (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)) {
            status = Z_BUF_ERROR;
            break;
        }
    }
    const char* message = stream.msg;
    inflateEnd(&stream);
    if (out.size() > maxBytes) return Error{"more than " + Number(static_cast<unsigned>(maxBytes >> 20)) + " MB when decompressed"};
    if (status == Z_BUF_ERROR) return Error{"CSW data damaged: the compressed data is cut short"};
    if (status != Z_STREAM_END) return Error{std::string("CSW data damaged: ") + (message ? message : "bad compressed data")};
    return out;
}

// Turns half-waves into bits, and bits into tape chunks.
class CswDecoder {
public:
    CswDecoder(double microsPerSample, std::size_t maxBytes) : microsPerSample_(microsPerSample), maxBytes_(maxBytes) {
        chunks_.push_back({kChunkOrigin, std::vector<std::uint8_t>(kOrigin, kOrigin + sizeof kOrigin)});
    }

    // One half-wave of `samples` samples.
    void Pulse(std::uint64_t samples) {
        const double micros = static_cast<double>(samples) * microsPerSample_;
        if (micros < kShortestPulseMicros) return;
        if (micros > kLongestPulseMicros) {
            Silence(micros);
            return;
        }
        FlushSilence();
        if (micros < kShortLongSplitMicros) {
            longs_ = 0;
            if (++shorts_ == 4) {
                shorts_ = 0;
                Bit(1);
            }
        } else {
            shorts_ = 0;
            if (++longs_ == 2) {
                longs_ = 0;
                Bit(0);
            }
        }
    }

    std::vector<TapeChunk> Finish() {
        EndRun();
        FlushSilence();
        return std::move(chunks_);
    }

    // The size the chunks would take in a UEF file, to hold a hostile file to a limit.
    bool TooLong() const { return bytes_ > maxBytes_; }

private:
    void Silence(double micros) {
        // A half-wave under way is lost in the silence.
        shorts_ = longs_ = 0;
        EndRun();
        silenceMicros_ += micros;
    }

    // Emits the silence held, in 1/2400 s units, each gap no longer than a chunk can say and
    // the whole held to one such chunk: a recording's silences are seconds, not hours.
    void FlushSilence() {
        if (silenceMicros_ <= 0) return;
        const double units = std::min(std::round(silenceMicros_ * 2400 / 1e6), static_cast<double>(kMostUnits));
        if (units >= 1) Add(kChunkTapeGap, Le16Bytes(static_cast<std::uint32_t>(units)));
        silenceMicros_ = 0;
    }

    void Bit(int bit) {
        if (frameBitsLeft_ > 0) {
            // Inside a byte every bit is the byte's, 1s included.
            data_.push_back(static_cast<std::uint8_t>(bit));
            --frameBitsLeft_;
            return;
        }
        if (bit == 1) {
            ++ones_;
            return;
        }
        // A start bit: the 1s before it were carrier, or idle bits between bytes.
        PlaceOnes();
        data_.push_back(0);
        frameBitsLeft_ = kFrameBits - 1;
    }

    void PlaceOnes() {
        if (ones_ >= kToneBits) {
            FlushData();
            for (std::uint64_t cycles = static_cast<std::uint64_t>(ones_) * kCyclesPerOneBit; cycles > 0;) {
                const std::uint32_t part = static_cast<std::uint32_t>(std::min<std::uint64_t>(cycles, kMostUnits));
                Add(kChunkTapeTone, Le16Bytes(part));
                cycles -= part;
            }
        } else {
            data_.insert(data_.end(), ones_, 1);
        }
        ones_ = 0;
    }

    void EndRun() {
        PlaceOnes();
        FlushData();
        frameBitsLeft_ = 0;
    }

    // The bits held as explicit bits (&0102): the count of spare bits in the last byte, then the
    // bits, least significant first; the spare bits are 1s, idle line.
    void FlushData() {
        if (data_.empty()) return;
        const std::size_t bytes = (data_.size() + 7) / 8;
        std::vector<std::uint8_t> chunk(1 + bytes, 0xFF);
        chunk[0] = static_cast<std::uint8_t>(bytes * 8 - data_.size());
        for (std::size_t i = 0; i < data_.size(); ++i)
            if (!data_[i]) chunk[1 + i / 8] = static_cast<std::uint8_t>(chunk[1 + i / 8] & ~(1u << (i % 8)));
        data_.clear();
        Add(kChunkTapeBits, std::move(chunk));
    }

    void Add(std::uint16_t id, std::vector<std::uint8_t> data) {
        bytes_ += 6 + data.size();
        if (TooLong()) return;
        chunks_.push_back({id, std::move(data)});
    }

    static std::vector<std::uint8_t> Le16Bytes(std::uint32_t value) {
        return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    }

    double microsPerSample_;
    std::size_t maxBytes_;
    std::size_t bytes_ = 0;
    std::vector<TapeChunk> chunks_;
    std::vector<std::uint8_t> data_;  // bits of bytes, one a byte
    std::uint32_t ones_ = 0;          // 1 bits since the last byte
    int frameBitsLeft_ = 0;
    int shorts_ = 0;
    int longs_ = 0;
    double silenceMicros_ = 0;
};

}  // namespace

bool IsCswFile(std::span<const std::uint8_t> bytes) {
    return bytes.size() > kMagicLength && std::memcmp(bytes.data(), kMagic, kMagicLength) == 0 &&
           bytes[kMagicLength] == kMagicEnd;
}

Result<std::vector<TapeChunk>> ReadCswTape(std::span<const std::uint8_t> bytes, std::size_t maxBytes) {
    if (!IsCswFile(bytes)) return Error{"not a CSW file"};
    if (bytes.size() < kVersion1DataAt) return Error{"CSW file ends inside its header"};
    const std::uint8_t major = bytes[kVersionAt];
    const std::uint8_t minor = bytes[kVersionAt + 1];
    std::uint32_t rate = 0;
    std::uint8_t compression = 0;
    std::size_t dataAt = 0;
    if (major == 1) {
        rate = LoadLe16(&bytes[0x19]);
        compression = bytes[0x1B];
        dataAt = kVersion1DataAt;
    } else if (major == 2) {
        if (bytes.size() < kVersion2HeaderEnd) return Error{"CSW file ends inside its header"};
        rate = LoadLe32(&bytes[0x19]);
        compression = bytes[0x21];
        dataAt = kVersion2HeaderEnd + bytes[0x23];
        if (bytes.size() < dataAt) return Error{"CSW file ends inside its header"};
    } else {
        return Error{"CSW version " + Number(major) + "." + Number(minor) + " is not one this program reads"};
    }
    if (rate == 0) return Error{"CSW sample rate of 0"};
    if (compression != kRle && !(compression == kZrle && major == 2))
        return Error{"CSW compression " + Number(compression) + " is unknown"};

    std::span<const std::uint8_t> rle = bytes.subspan(dataAt);
    std::vector<std::uint8_t> inflated;
    if (compression == kZrle) {
        Result<std::vector<std::uint8_t>> read = Inflate(rle, maxBytes);
        if (!read) return read.error();
        inflated = std::move(read.value());
        rle = inflated;
    }

    CswDecoder decoder(1e6 / rate, maxBytes);
    for (std::size_t at = 0; at < rle.size() && !decoder.TooLong();) {
        std::uint64_t samples = rle[at++];
        if (samples == 0) {
            // A longer half-wave: its length in the next four bytes.
            if (rle.size() - at < 4) return Error{"CSW file ends inside a pulse"};
            samples = LoadLe32(&rle[at]);
            at += 4;
        }
        decoder.Pulse(samples);
    }
    if (decoder.TooLong()) return Error{"more than " + Number(static_cast<unsigned>(maxBytes >> 20)) + " MB as a tape"};
    return decoder.Finish();
}

std::vector<std::uint8_t> MakeCswFile(const std::vector<std::uint32_t>& pulses, std::uint32_t sampleRate, CswLayout layout) {
    std::vector<std::uint8_t> rle;
    for (const std::uint32_t pulse : pulses) {
        if (pulse > 0 && pulse < 256) {
            rle.push_back(static_cast<std::uint8_t>(pulse));
        } else {
            rle.push_back(0);
            PutLe32(rle, pulse);
        }
    }

    std::vector<std::uint8_t> out(kMagic, kMagic + kMagicLength);
    out.push_back(kMagicEnd);
    if (layout == CswLayout::kVersion1) {
        out.push_back(1);
        out.push_back(1);
        PutLe16(out, sampleRate);
        out.push_back(kRle);
        out.push_back(0);  // flags: the signal starts low
        out.resize(kVersion1DataAt, 0);
        out.insert(out.end(), rle.begin(), rle.end());
        return out;
    }
    const bool compressed = layout == CswLayout::kVersion2Compressed;
    out.push_back(2);
    out.push_back(0);
    PutLe32(out, sampleRate);
    PutLe32(out, static_cast<std::uint32_t>(pulses.size()));
    out.push_back(compressed ? kZrle : kRle);
    out.push_back(0);  // flags
    out.push_back(0);  // no header extension
    const std::string maker = "Kestrove";
    out.insert(out.end(), maker.begin(), maker.end());
    out.resize(kVersion2HeaderEnd, 0);
    if (!compressed) {
        out.insert(out.end(), rle.begin(), rle.end());
        return out;
    }
    uLongf size = compressBound(static_cast<uLong>(rle.size()));
    std::vector<std::uint8_t> packed(size);
    if (compress2(packed.data(), &size, rle.data(), static_cast<uLong>(rle.size()), 9) != Z_OK) return {};
    out.insert(out.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size));
    return out;
}

}  // namespace kestrove
