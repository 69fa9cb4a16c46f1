/*
 * Gathers what the ULA sends while recording into a list of tape chunks and writes them out as a
 * tape UEF. Send adds bytes to the data block under way and closes any carrier first, while
 * SendCarrier closes the block and adds up carrier ticks, so blocks and tones alternate in the
 * order they were sent. MotorStopped closes both and marks a save as due. kept_ counts the bytes
 * of closed chunks, headers included, against kMaxRecordedBytes. Chunks puts an origin chunk first
 * and adds the block and carrier still under way without closing them; Save writes that list
 * through a temporary file.
 */
#include "media/TapeRecorder.h"

#include <algorithm>

#include "core/AtomicFile.h"
#include "media/TapePlayer.h"
#include "media/UefFile.h"

namespace kestrove {

namespace {

// sizeof takes in the terminating zero, so the origin chunk holds a zero-terminated string.
constexpr char kOrigin[] = "Kestrove tape recorder";
// A chunk header is a 2-byte id and a 4-byte length.
constexpr std::size_t kChunkHeaderBytes = 6;
// The longest carrier one &0110 chunk holds, in cycles of 2400 Hz.
constexpr std::uint64_t kMostCyclesPerChunk = 0xFFFF;

// Carrier of this many ticks, to the nearest cycle, as one &0110 chunk after another.
void AppendCarrier(std::vector<TapeChunk>& chunks, std::uint64_t ticks) {
    // Rounds to the nearest cycle: 937 ticks give (937 + 312) / 625 = 1 cycle, and 312 ticks give
    // none and so no chunk. A run of 70000 cycles becomes one chunk of 65535 and one of 4465.
    for (std::uint64_t cycles = (ticks + kTapeTicksPerCycle / 2) / kTapeTicksPerCycle; cycles > 0;) {
        const std::uint64_t part = std::min(cycles, kMostCyclesPerChunk);
        // The length in cycles is stored as 16 bits, low byte first.
        chunks.push_back({kChunkTapeTone, {static_cast<std::uint8_t>(part), static_cast<std::uint8_t>(part >> 8)}});
        cycles -= part;
    }
}

}  // namespace

void TapeRecorder::Start(std::string path) {
    path_ = std::move(path);
    chunks_.clear();
    block_.clear();
    carrierTicks_ = 0;
    kept_ = 0;
    unsaved_ = saveDue_ = overflowed_ = false;
}

// An empty path makes Recording false.
void TapeRecorder::Stop() { Start({}); }

void TapeRecorder::Send(std::uint8_t byte) {
    if (!Recording()) return;
    // Closing the carrier first puts its tone chunks ahead of the block that follows it.
    CloseCarrier();
    // The block's own header is counted as well, because it is kept as a chunk once closed.
    if (kept_ + block_.size() + kChunkHeaderBytes >= kMaxRecordedBytes) {
        overflowed_ = true;
        return;
    }
    block_.push_back(byte);
    unsaved_ = true;
}

void TapeRecorder::SendCarrier(std::uint32_t ticks) {
    if (!Recording()) return;
    // Each break for carrier ends the block, so every block becomes its own &0100 chunk.
    CloseBlock();
    carrierTicks_ += ticks;
    unsaved_ = true;
}

void TapeRecorder::MotorStopped() {
    CloseBlock();
    CloseCarrier();
    // saveDue_ is set only when something recorded has not been written.
    if (unsaved_) saveDue_ = true;
}

void TapeRecorder::CloseBlock() {
    if (block_.empty()) return;
    // The block is cleared after the move so that it is known to be empty.
    Keep({kChunkTapeData, std::move(block_)});
    block_.clear();
}

void TapeRecorder::CloseCarrier() {
    std::vector<TapeChunk> carrier;
    AppendCarrier(carrier, carrierTicks_);
    carrierTicks_ = 0;
    for (TapeChunk& chunk : carrier) {
        // Each tone chunk takes 8 bytes. The first one that would reach the limit, and every one
        // after it, is dropped.
        if (kept_ + kChunkHeaderBytes + chunk.data.size() >= kMaxRecordedBytes) {
            overflowed_ = true;
            return;
        }
        Keep(std::move(chunk));
    }
}

void TapeRecorder::Keep(TapeChunk chunk) {
    kept_ += kChunkHeaderBytes + chunk.data.size();
    chunks_.push_back(std::move(chunk));
}

std::vector<TapeChunk> TapeRecorder::Chunks() const {
    std::vector<TapeChunk> chunks;
    // There is room for the origin chunk, the open block and one tone chunk.
    chunks.reserve(chunks_.size() + 3);
    chunks.push_back({kChunkOrigin, std::vector<std::uint8_t>(kOrigin, kOrigin + sizeof kOrigin)});
    chunks.insert(chunks.end(), chunks_.begin(), chunks_.end());
    // What is under way goes in as it stands.
    if (!block_.empty()) chunks.push_back({kChunkTapeData, block_});
    // carrierTicks_ stays as it is, so a later Save or CloseCarrier still sees this carrier.
    AppendCarrier(chunks, carrierTicks_);
    return chunks;
}

Status TapeRecorder::Save() {
    saveDue_ = false;
    if (!Recording()) return Error{"nothing is being recorded"};
    const std::vector<TapeChunk> chunks = Chunks();
    Status saved = WriteFileAtomically(path_, [&chunks](const std::string& temporary) { return WriteTapeChunks(temporary, chunks); });
    // unsaved_ stays true after a failure, so the next MotorStopped marks the save as due again.
    if (saved) unsaved_ = false;
    return saved;
}

}  // namespace kestrove
