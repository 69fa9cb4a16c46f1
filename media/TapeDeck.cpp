#include "media/TapeDeck.h"

#include <algorithm>

#include "core/Machine.h"

namespace kestrove {

namespace {

// The ULA sends at 1200 baud whatever the tape it plays: ten bits a byte.
constexpr std::int64_t kSendTicks = 10 * (kTapeTicksPerSecond / kTapeDefaultBaud);
// The longest count-down to a beat: a beat can be as long as 65535 cycles of carrier.
constexpr std::int64_t kMostLinesScheduled = 1 << 24;

}  // namespace

TapeDeck::TapeDeck(Machine& machine) : machine_(machine) { Schedule(); }

TapeDeck::~TapeDeck() { machine_.timers().Forget(*this); }

Status TapeDeck::Insert(const std::string& path) {
    // A file that fails to open stays closed, and the deck then plays as empty.
    Status opened = file_.OpenForReading(path);
    player_.SetBaud(kTapeDefaultBaud);
    player_.SetParitySwapped(DefinedParitySwapped(file_));
    LoadNextChunk();
    Restart();
    return opened;
}

void TapeDeck::Eject() {
    (void)file_.Close();
    chunkKind_ = kKindNone;
    Restart();
}

void TapeDeck::LoadNextChunk() {
    // Tape chunks the deck does not play are passed over so the tape moves on. Coming round to
    // the start of the file, the tape is at 1200 baud again until a &0117 says otherwise.
    const auto playable = [this](std::uint16_t id) {
        if (file_.CurrentIndex() == 0) player_.SetBaud(kTapeDefaultBaud);
        return (id >> 8) == kUefClassTape && BeginChunk();
    };
    if (file_.IsOpen() && file_.FindIf(playable)) return;
    chunkKind_ = kKindNone;
}

bool TapeDeck::BeginChunk() {
    const UefFile::Chunk& chunk = file_.Chunks()[file_.CurrentIndex()];
    if (!player_.Begin(chunk.id, file_.ChunkData(chunk), chunk.length)) return false;
    chunkKind_ = chunk.id & 0xFF;
    return true;
}

void TapeDeck::PlayFrom(std::size_t index) {
    const std::vector<UefFile::Chunk>& chunks = file_.Chunks();
    if (!file_.IsOpen() || chunks.empty()) return;
    index = std::min(index, chunks.size() - 1);
    // The baud rate in force there: the one the last &0117 before it set.
    player_.SetBaud(kTapeDefaultBaud);
    for (std::size_t i = 0; i < index; ++i)
        if (chunks[i].id == kChunkTapeBaud) (void)player_.Begin(chunks[i].id, file_.ChunkData(chunks[i]), chunks[i].length);
    // The search for the next chunk starts after the current one.
    file_.SeekChunk((index + chunks.size() - 1) % chunks.size());
    LoadNextChunk();
    Restart();
}

void TapeDeck::PlayBeat() {
    const TapeBeat beat = player_.NextBeat();
    switch (beat.event) {
        case TapeEvent::kByte:
            dataByte_ = beat.byte;
            [[fallthrough]];
        case TapeEvent::kEmptyByte:
            machine_.ula().RaiseCassetteInterrupt(kIrqReceiveFull);
            machine_.ula().RaiseCassetteInterrupt(kIrqTransmitEmpty);
            break;
        case TapeEvent::kTone:
            machine_.ula().RaiseInterrupt(kIrqHighTone);
            dataByte_ = 0xFF;
            break;
        case TapeEvent::kSilence:
            // No interrupt, and the data byte keeps its value.
            break;
    }
    // The last beat of a chunk moves the tape on at once.
    if (!player_.HasBeat()) LoadNextChunk();
}

void TapeDeck::SendByte() {
    // The byte written since the last one went is sent now; with none, the ULA sends carrier.
    sentSinceMotorOn_ = sentSinceMotorOn_ || byteToSend_;
    if (recorder_.Recording()) {
        if (byteToSend_) recorder_.Send(dataByte_);
        else recorder_.SendCarrier(static_cast<std::uint32_t>(kSendTicks));
    }
    byteToSend_ = false;
    machine_.ula().RaiseCassetteInterrupt(kIrqTransmitEmpty);
}

void TapeDeck::SetDataByte(std::uint8_t value) {
    dataByte_ = value;
    if (outputMode_) byteToSend_ = true;
}

void TapeDeck::SetMotor(bool on) {
    if (on == motorOn_) return;
    CatchUp();
    motorOn_ = on;
    sentSinceMotorOn_ = false;
    if (!on) recorder_.MotorStopped();
    Schedule();
}

void TapeDeck::SetOutputMode(bool on) {
    if (on == outputMode_) return;
    CatchUp();
    outputMode_ = on;
    byteToSend_ = false;
    // The beat under way starts afresh: a byte to send, or the chunk's next beat.
    ticksOwed_ = on ? kSendTicks : chunkKind_ != kKindNone ? player_.NextTicks() : 0;
    Schedule();
}

void TapeDeck::Restart() {
    ticksOwed_ = outputMode_ ? kSendTicks : chunkKind_ != kKindNone ? player_.NextTicks() : 0;
    Schedule();
}

std::int64_t TapeDeck::LinesSinceScheduled() const {
    return static_cast<std::int64_t>((machine_.LineStart() - countedFrom_) / kTicksPerLine);
}

void TapeDeck::CatchUp() {
    if (Moving()) ticksOwed_ -= LinesSinceScheduled() * kTapeTicksPerLine;
    countedFrom_ = machine_.LineStart();
}

void TapeDeck::Schedule() {
    std::int64_t lines = kIdleLines;
    if (Moving()) lines = std::clamp<std::int64_t>((ticksOwed_ + kTapeTicksPerLine - 1) / kTapeTicksPerLine, 1, kMostLinesScheduled);
    countedFrom_ = machine_.LineStart();
    machine_.timers().CallAt(*this, countedFrom_ + static_cast<Cycles>(lines) * kTicksPerLine);
}

void TapeDeck::TimerDue(Cycles) {
    if (Moving()) {
        ticksOwed_ -= LinesSinceScheduled() * kTapeTicksPerLine;
        // Every beat due by now, each at least a tick long so that a tape of empty chunks still
        // takes time to go round.
        while (ticksOwed_ <= 0 && Moving()) {
            if (outputMode_) {
                SendByte();
                ticksOwed_ += kSendTicks;
            } else {
                PlayBeat();
                if (chunkKind_ != kKindNone) ticksOwed_ += std::max<std::uint32_t>(1, player_.NextTicks());
            }
        }
    } else if (!file_.IsOpen()) {
        dataByte_ = 0xFF;
    }
    Schedule();
}

}  // namespace kestrove
