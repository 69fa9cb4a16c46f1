#include "media/TapePlayer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string_view>

#include "media/CassetteFile.h"

namespace kestrove {

namespace {

// Tones are counted in cycles of the 2400 Hz carrier and integer gaps in the same unit. A &0116
// gap is in seconds, held to the longest an integer gap can be (65535 units, 27 s), so that a
// huge or invalid value cannot keep the tape silent for ever.
constexpr std::uint32_t kLongestGapUnits = 0xFFFF;
// A tone raises high tone every 16 cycles.
constexpr std::uint32_t kToneBeatTicks = 16 * kTapeTicksPerCycle;

// Bits of a frame as the ULA sends and expects it: a start bit, eight data bits, a stop bit.
constexpr std::uint32_t kFrameBits = 10;
// The byte a &0111 tone carries between its two halves.
constexpr std::uint8_t kDummyByte = 0xAA;

// &0104 formats.
constexpr std::uint32_t kDefinedHeader = 3;
constexpr std::uint8_t kStopBitsShortWave = 0x80;  // a negative count: the same bits, and a short wave

std::uint64_t SecondsToTicks(float seconds) {
    if (!(seconds > 0)) return 0;
    const double ticks = std::round(static_cast<double>(seconds) * kTapeTicksPerSecond);
    return static_cast<std::uint64_t>(std::min(ticks, static_cast<double>(kLongestGapUnits) * kTapeTicksPerCycle));
}

// A little-endian field of a chunk, or 0 when the chunk is too short to hold it.
std::uint32_t Field16(const std::uint8_t* data, std::uint32_t length, std::uint32_t at) {
    return length >= at + 2 ? LoadLe16(data + at) : 0;
}

// &0114: a 24-bit count of cycles, two pulse flags ('P': the first or last cycle is only half
// of one, 'W': whole), then one bit per cycle, most significant first: 1 a cycle of 2400 Hz,
// 0 a cycle of 1200 Hz. Only the time they take matters here: no byte comes of them.
std::uint64_t SecurityCycleTicks(const std::uint8_t* data, std::uint32_t length) {
    constexpr std::uint32_t kHeader = 5;
    if (length < kHeader) return 0;
    const std::uint64_t count = data[0] | data[1] << 8 | data[2] << 16;
    const std::uint64_t held = std::min<std::uint64_t>(count, static_cast<std::uint64_t>(length - kHeader) * 8);
    if (held == 0) return 0;
    const std::uint8_t* cycles = data + kHeader;
    auto cycleTicks = [cycles](std::uint64_t i) -> std::uint64_t {
        const bool high = (cycles[i / 8] >> (7 - i % 8)) & 1;
        return high ? kTapeTicksPerCycle : 2 * kTapeTicksPerCycle;
    };
    std::uint64_t ones = 0;
    for (std::uint64_t i = 0; i < held / 8; ++i) ones += static_cast<std::uint64_t>(std::popcount(cycles[i]));
    for (std::uint64_t i = held / 8 * 8; i < held; ++i) ones += (cycles[i / 8] >> (7 - i % 8)) & 1;
    std::uint64_t ticks = ones * kTapeTicksPerCycle + (held - ones) * 2 * kTapeTicksPerCycle;
    if (data[3] == 'P') ticks -= cycleTicks(0) / 2;
    if (data[4] == 'P') ticks -= cycleTicks(held - 1) / 2;
    return ticks;
}

}  // namespace

bool TapeFrameReader::Begin(std::uint16_t id, const std::uint8_t* data, std::uint32_t length, bool swapParity) {
    id_ = id;
    data_ = data;
    length_ = length;
    bit_ = 0;
    bitCount_ = 0;
    startPending_ = false;
    switch (id) {
        case kChunkTapeData:
            bitCount_ = static_cast<std::uint64_t>(length) * kFrameBits;
            return true;
        case kChunkTapeBits: {
            // The first byte counts the spare bits at the end of the last. Writers differ on
            // whether the length it is taken from includes that first byte; counting it in and
            // holding the count to the bits there are reads both kinds, since the few spare bits
            // the other kind then reads can never make a whole frame.
            if (length == 0) return true;
            const std::uint64_t held = static_cast<std::uint64_t>(length - 1) * 8;
            const std::uint64_t claimed = static_cast<std::uint64_t>(length) * 8;
            bitCount_ = std::min(held, claimed - std::min<std::uint64_t>(claimed, data[0]));
            data_ = data + 1;
            return true;
        }
        case kChunkTapeDefinedData: {
            if (length < kDefinedHeader) return false;
            const std::uint8_t dataBits = data[0];
            const std::uint8_t parity = data[1];
            // Negative stop bit counts ask for an extra short wave, which the receiver does not see.
            std::uint8_t stopBits = data[2];
            if (stopBits & kStopBitsShortWave) stopBits = static_cast<std::uint8_t>(-stopBits);
            if ((dataBits != 7 && dataBits != 8) || (parity != 'N' && parity != 'E' && parity != 'O') ||
                (stopBits != 1 && stopBits != 2))
                return false;
            dataBits_ = dataBits;
            parity_ = !swapParity || parity == 'N' ? parity : parity == 'E' ? 'O' : 'E';
            frameBits_ = 1u + dataBits + (parity == 'N' ? 0u : 1u) + stopBits;
            data_ = data + kDefinedHeader;
            bitCount_ = static_cast<std::uint64_t>(length - kDefinedHeader) * frameBits_;
            return true;
        }
        default:
            return false;
    }
}

int TapeFrameReader::NextBit() {
    if (bit_ >= bitCount_) return -1;
    const std::uint64_t at = bit_++;
    switch (id_) {
        case kChunkTapeData: {
            const std::uint32_t place = static_cast<std::uint32_t>(at % kFrameBits);
            if (place == 0) return 0;
            if (place == kFrameBits - 1) return 1;
            return (data_[at / kFrameBits] >> (place - 1)) & 1;
        }
        case kChunkTapeBits:
            // Bits in the order they are played, the least significant of each byte first.
            return (data_[at / 8] >> (at % 8)) & 1;
        default: {
            const std::uint32_t place = static_cast<std::uint32_t>(at % frameBits_);
            const std::uint8_t value = data_[at / frameBits_];
            if (place == 0) return 0;
            if (place <= dataBits_) return (value >> (place - 1)) & 1;
            if (place == dataBits_ + 1u && parity_ != 'N') {
                // The parity bit makes the count of 1s even (E) or odd (O).
                const int ones = std::popcount(static_cast<unsigned>(value & ((1u << dataBits_) - 1)));
                return (ones & 1) ^ (parity_ == 'O' ? 1 : 0);
            }
            return 1;
        }
    }
}

TapeFrame TapeFrameReader::Next() {
    std::uint32_t idle = 0;
    if (!startPending_) {
        for (;;) {
            // Whole bytes of carrier in an explicit bit stream are counted at once.
            if (id_ == kChunkTapeBits) {
                while (bit_ % 8 == 0 && bit_ + 8 <= bitCount_ && data_[bit_ / 8] == 0xFF && idle < 0xFFFFFF00u) {
                    bit_ += 8;
                    idle += 8;
                }
            }
            const int bit = NextBit();
            if (bit < 0) return {idle >= kCarrierBits ? TapeFrame::kCarrier : TapeFrame::kEnd, 0, idle};
            if (bit == 0) break;  // a start bit
            if (++idle == 0xFFFFFFFFu) return {TapeFrame::kCarrier, 0, idle};
        }
        if (idle >= kCarrierBits) {
            // The carrier ends here; the byte whose start bit ended it comes next.
            startPending_ = true;
            return {TapeFrame::kCarrier, 0, idle};
        }
    }
    startPending_ = false;
    std::uint8_t byte = 0;
    for (int i = 0; i < 8; ++i) {
        const int bit = NextBit();
        // A byte cut off by the end of the chunk never arrives.
        if (bit < 0) return {TapeFrame::kEnd, 0, 0};
        byte = static_cast<std::uint8_t>(byte | bit << i);
    }
    // The stop bit's place, whatever it holds.
    const bool stop = NextBit() >= 0;
    return {TapeFrame::kByte, byte, idle + 9 + (stop ? 1u : 0u)};
}

bool TapePlayer::Begin(std::uint16_t id, const std::uint8_t* data, std::uint32_t length) {
    part_ = Part::kDone;
    framesDelivered_ = false;
    switch (id) {
        case kChunkTapeData:
        case kChunkTapeBits:
        case kChunkTapeDefinedData:
            if (!frames_.Begin(id, data, length, paritySwapped_)) return false;
            part_ = Part::kFrames;
            break;
        case kChunkTapeTone:
        case kChunkTapeGap: {
            // A chunk too short to hold its length has none, and lasts the shortest time.
            const std::uint32_t units = Field16(data, length, 0);
            StartRun(id == kChunkTapeTone ? TapeEvent::kTone : TapeEvent::kSilence,
                     static_cast<std::uint64_t>(units) * kTapeTicksPerCycle);
            afterRun_ = Part::kDone;
            break;
        }
        case kChunkTapeToneWithByte: {
            const std::uint32_t before = length >= 4 ? LoadLe16(data) : 0;
            secondToneCycles_ = length >= 4 ? LoadLe16(data + 2) : 0;
            StartRun(TapeEvent::kTone, static_cast<std::uint64_t>(before) * kTapeTicksPerCycle);
            afterRun_ = Part::kToneByte;
            break;
        }
        case kChunkTapeSecurity: {
            const std::uint64_t ticks = SecurityCycleTicks(data, length);
            StartRun(TapeEvent::kSilence, ticks);
            afterRun_ = Part::kDone;
            break;
        }
        case kChunkTapeFloatGap: {
            // IEEE 754 single precision, little-endian.
            const float seconds = length >= 4 ? std::bit_cast<float>(LoadLe32(data)) : 0.0f;
            StartRun(TapeEvent::kSilence, SecondsToTicks(seconds));
            afterRun_ = Part::kDone;
            break;
        }
        case kChunkTapeBaud:
            // The rate of the data chunks after it. No rate at all is no change.
            if (const std::uint32_t baud = Field16(data, length, 0); baud > 0) baud_ = baud;
            return false;
        default:
            return false;
    }
    Advance();
    return true;
}

void TapePlayer::StartRun(TapeEvent event, std::uint64_t ticks) {
    // Silence needs no beats of its own; a tone is heard every 16 cycles.
    std::uint64_t beats = event == TapeEvent::kTone ? std::max<std::uint64_t>(1, (ticks + kToneBeatTicks - 1) / kToneBeatTicks) : 1;
    beats = std::min<std::uint64_t>(beats, 0xFFFFFFFF);
    ticks = std::min<std::uint64_t>(ticks, beats * 0xFFFFFFFFull);
    runEvent_ = event;
    runBeats_ = static_cast<std::uint32_t>(beats);
    runBeatTicks_ = static_cast<std::uint32_t>(ticks / beats);
    runLastTicks_ = static_cast<std::uint32_t>(ticks - runBeatTicks_ * (beats - 1));
    part_ = Part::kRun;
}

TapeBeat TapePlayer::NextBeat() {
    const TapeBeat beat = pending_.beat;
    Advance();
    return beat;
}

void TapePlayer::Advance() {
    pending_.has = false;
    for (;;) {
        switch (part_) {
            case Part::kRun:
                if (runBeats_ > 0) {
                    --runBeats_;
                    pending_ = {true, {runEvent_, 0, runBeats_ == 0 ? runLastTicks_ : runBeatTicks_}};
                    return;
                }
                part_ = afterRun_;
                continue;
            case Part::kToneByte:
                pending_ = {true, {TapeEvent::kByte, kDummyByte, kFrameBits * BitTicks()}};
                StartRun(TapeEvent::kTone, static_cast<std::uint64_t>(secondToneCycles_) * kTapeTicksPerCycle);
                afterRun_ = Part::kDone;
                return;
            case Part::kFrames: {
                const TapeFrame frame = frames_.Next();
                const std::uint64_t ticks = static_cast<std::uint64_t>(frame.bits) * BitTicks();
                if (frame.kind == TapeFrame::kByte) {
                    framesDelivered_ = true;
                    pending_ = {true, {TapeEvent::kByte, frame.byte, static_cast<std::uint32_t>(std::min<std::uint64_t>(ticks, 0xFFFFFFFF))}};
                    return;
                }
                if (frame.kind == TapeFrame::kCarrier) {
                    framesDelivered_ = true;
                    StartRun(TapeEvent::kTone, ticks);
                    afterRun_ = Part::kFrames;
                    continue;
                }
                part_ = Part::kDone;
                // A data chunk with nothing in it takes one beat, with the interrupts of a byte
                // and no new byte.
                if (!framesDelivered_) {
                    pending_ = {true, {TapeEvent::kEmptyByte, 0, kFrameBits * BitTicks()}};
                    return;
                }
                // Stray bits after the last byte take their time.
                if (ticks > 0)
                    pending_ = {true, {TapeEvent::kSilence, 0, static_cast<std::uint32_t>(std::min<std::uint64_t>(ticks, 0xFFFFFFFF))}};
                return;
            }
            case Part::kDone:
                return;
        }
    }
}

namespace {

// Reads a filing system header from the start of a data chunk into `block`, when it holds one.
void ReadBlockHeader(TapeFrameReader& reader, TapeBlock& block) {
    // A header: &2A, a name of up to 10 characters and a zero, load and exec addresses, the block
    // number and length, the flags, four spare bytes and the header's CRC, high byte first.
    constexpr std::size_t kNameField = kCassetteNameMax + 1;
    constexpr std::size_t kAfterName = 4 + 4 + 2 + 2 + 1 + 4;
    constexpr std::size_t kLongestHeader = 1 + kNameField + kAfterName + 2;
    constexpr std::uint8_t kSync = 0x2A;

    std::vector<std::uint8_t> header;
    for (TapeFrame frame = reader.Next(); frame.kind != TapeFrame::kEnd && header.size() < kLongestHeader; frame = reader.Next())
        if (frame.kind == TapeFrame::kByte) header.push_back(frame.byte);
    std::size_t nameEnd = 1;
    while (nameEnd < header.size() && nameEnd < kNameField && header[nameEnd] != 0) ++nameEnd;
    const std::size_t crcAt = nameEnd + 1 + kAfterName;
    if (header.size() >= crcAt + 2 && header[0] == kSync && header[nameEnd] == 0 &&
        CassetteCrc(header.data() + 1, crcAt - 1) == (header[crcAt] << 8 | header[crcAt + 1])) {
        const std::uint8_t* p = header.data() + nameEnd + 1;
        block.catalogued = true;
        block.name.assign(header.begin() + 1, header.begin() + static_cast<std::ptrdiff_t>(nameEnd));
        block.load = LoadLe32(p);
        block.exec = LoadLe32(p + 4);
        block.number = LoadLe16(p + 8);
        block.length = LoadLe16(p + 10);
        block.flags = p[12];
    }
}

}  // namespace

std::optional<TapeBlock> TapeBlockAt(const UefFile& file, std::size_t index) {
    const std::vector<UefFile::Chunk>& chunks = file.Chunks();
    if (index >= chunks.size()) return std::nullopt;
    const UefFile::Chunk& chunk = chunks[index];
    TapeFrameReader reader;
    if (chunk.id >> 8 != kUefClassTape ||
        !reader.Begin(chunk.id, file.ChunkData(chunk), chunk.length, chunk.id == kChunkTapeDefinedData && DefinedParitySwapped(file)))
        return std::nullopt;
    TapeBlock block;
    block.chunk = block.lead = index;
    block.chunkLength = chunk.length;
    ReadBlockHeader(reader, block);
    return block;
}

std::vector<TapeBlock> ListTapeBlocks(const UefFile& file) {
    std::vector<TapeBlock> blocks;
    constexpr std::size_t kNoLead = static_cast<std::size_t>(-1);
    std::size_t lead = kNoLead;
    const std::vector<UefFile::Chunk>& chunks = file.Chunks();
    for (std::size_t i = 0; i < chunks.size() && blocks.size() < kMaxTapeBlocks; ++i) {
        if (chunks[i].id >> 8 != kUefClassTape) continue;
        std::optional<TapeBlock> block = TapeBlockAt(file, i);
        if (!block) {
            if (lead == kNoLead) lead = i;
            continue;
        }
        block->lead = lead == kNoLead ? i : lead;
        lead = kNoLead;
        blocks.push_back(std::move(*block));
    }
    return blocks;
}

bool DefinedParitySwapped(const UefFile& file) {
    constexpr std::string_view kMaker = "MakeUEF V";
    for (const UefFile::Chunk& chunk : file.Chunks()) {
        if (chunk.id != kChunkOrigin) continue;
        // The first origin chunk names the maker: "MakeUEF V<major>.<minor>".
        const char* text = reinterpret_cast<const char*>(file.ChunkData(chunk));
        const std::string_view origin(text, std::find(text, text + chunk.length, '\0') - text);
        if (origin.size() < kMaker.size() + 3 || origin.substr(0, kMaker.size()) != kMaker) return false;
        const std::string_view version = origin.substr(kMaker.size());
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        if (!digit(version[0]) || version[1] != '.' || !digit(version[2])) return false;
        const int major = version[0] - '0';
        const int minor = version[2] - '0';
        return major < 2 || (major == 2 && minor < 4);
    }
    return false;
}

double TapePlayingSeconds(const UefFile& file) {
    TapePlayer player;
    player.SetParitySwapped(DefinedParitySwapped(file));
    std::uint64_t ticks = 0;
    for (const UefFile::Chunk& chunk : file.Chunks()) {
        if (chunk.id >> 8 != kUefClassTape || !player.Begin(chunk.id, file.ChunkData(chunk), chunk.length)) continue;
        while (player.HasBeat()) ticks += player.NextBeat().ticks;
    }
    return static_cast<double>(ticks) / kTapeTicksPerSecond;
}

}  // namespace kestrove
