#include "media/TapeDeck.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "core/Machine.h"

namespace kestrove {

namespace {

// Chunk kinds: the low byte of a tape chunk's id.
constexpr std::uint8_t kKindData = kChunkTapeData & 0xFF;
constexpr std::uint8_t kKindDefinedData = kChunkTapeDefinedData & 0xFF;
constexpr std::uint8_t kKindTone = kChunkTapeTone & 0xFF;
constexpr std::uint8_t kKindToneWithByte = kChunkTapeToneWithByte & 0xFF;
constexpr std::uint8_t kKindGap = kChunkTapeGap & 0xFF;
constexpr std::uint8_t kKindFloatGap = kChunkTapeFloatGap & 0xFF;

// Durations. One step is 256 scanlines of 64 us: 16.384 ms. Tones are counted in cycles of the
// 2400 Hz carrier and integer gaps in the same unit (1/2400 s at 1200 baud); the deck plays 16
// units per step, so a 16-bit length n lasts n / 16 steps. A &0111 tone uses that rule for each
// of its halves. A &0116 gap is in seconds and lasts seconds / 16.384 ms steps, rounded to the
// nearest. Anything shorter than one step still lasts one step, so every chunk ends, and a
// floating gap is held to the longest an integer gap can be (65535 / 16 steps, about 67 s), so
// a huge or invalid value cannot keep the tape silent for ever.
constexpr std::uint32_t kUnitsPerStep = 16;
constexpr double kSecondsPerStep = 256 * 64e-6;
constexpr std::uint32_t kLongestGapSteps = 0xFFFF / kUnitsPerStep;

std::uint32_t UnitsToSteps(std::uint32_t units) { return std::max<std::uint32_t>(1, units / kUnitsPerStep); }

std::uint32_t SecondsToSteps(float seconds) {
    if (!(seconds > 0)) return 1;  // zero, negative or not a number
    const double steps = std::round(static_cast<double>(seconds) / kSecondsPerStep);
    return static_cast<std::uint32_t>(std::clamp(steps, 1.0, static_cast<double>(kLongestGapSteps)));
}

// &0104 formats the deck plays: 8 data bits, no parity, 1 stop bit, as the Acorn filing
// systems write; anything else is passed over.
constexpr std::uint8_t kPlayedDataBits = 8;
constexpr std::uint8_t kPlayedParity = 'N';
constexpr std::uint8_t kPlayedStopBits = 1;

}  // namespace

TapeDeck::TapeDeck(Machine& machine) : machine_(machine) {}

Status TapeDeck::Insert(const std::string& path) {
    // A file that fails to open stays closed, and the deck then plays as empty.
    Status opened = file_.OpenForReading(path);
    LoadNextChunk();
    // A data block that insertion lands on plays at normal pace; only blocks reached while
    // playing load at full speed.
    fastLoad_ = false;
    return opened;
}

void TapeDeck::Eject() {
    (void)file_.Close();
    fastLoad_ = false;
    chunkKind_ = kKindNone;
}

void TapeDeck::LoadNextChunk() {
    stepCount_ = 0;
    // Tape chunks the deck does not play are passed over so the tape moves on.
    if (file_.IsOpen() && file_.FindIf([this](std::uint16_t id) { return (id >> 8) == kUefClassTape && BeginChunk(); }))
        return;
    chunkKind_ = kKindNone;
    fastLoad_ = false;
}

bool TapeDeck::BeginChunk() {
    const std::uint8_t kind = file_.ChunkId() & 0xFF;
    std::array<std::uint8_t, 4> bytes{};
    switch (kind) {
        case kKindData:
            break;
        case kKindDefinedData:
            if (file_.Read(bytes.data(), 3) != 3 || bytes[0] != kPlayedDataBits || bytes[1] != kPlayedParity ||
                bytes[2] != kPlayedStopBits)
                return false;
            break;
        case kKindTone:
        case kKindGap:
            // A chunk too short to hold its length has none, and lasts the shortest time.
            if (file_.Read(bytes.data(), 2) != 2) bytes.fill(0);
            stepLimit_ = UnitsToSteps(LoadLe16(&bytes[0]));
            break;
        case kKindToneWithByte:
            if (file_.Read(bytes.data(), 4) != 4) bytes.fill(0);
            stepLimit_ = UnitsToSteps(LoadLe16(&bytes[0]));
            stepsAfterByte_ = UnitsToSteps(LoadLe16(&bytes[2]));
            tonePart_ = TonePart::kBefore;
            break;
        case kKindFloatGap: {
            // IEEE 754 single precision, little-endian.
            if (file_.Read(bytes.data(), 4) != 4) bytes.fill(0);
            stepLimit_ = SecondsToSteps(std::bit_cast<float>(LoadLe32(bytes.data())));
            break;
        }
        default:
            return false;
    }
    chunkKind_ = kind;
    // Data blocks load at full speed; tones and gaps play at normal pace with the screen drawn.
    fastLoad_ = kind == kKindData || kind == kKindDefinedData;
    return true;
}

void TapeDeck::Step() {
    if (!file_.IsOpen()) {
        dataByte_ = 0xFF;
        return;
    }
    if (!motorOn_) return;
    ++stepCount_;

    switch (chunkKind_) {
        case kKindData:
        case kKindDefinedData: {
            std::uint8_t byte = 0;
            const bool delivered = file_.Read(&byte, 1) == 1;
            DeliverByte(byte, delivered);
            // A block cut short by the end of the file ends where its bytes do.
            if (file_.ChunkDone() || !delivered) LoadNextChunk();
            break;
        }
        case kKindTone:
            PlayTone();
            if (stepCount_ >= stepLimit_) LoadNextChunk();
            break;
        case kKindToneWithByte:
            switch (tonePart_) {
                case TonePart::kBefore:
                    PlayTone();
                    if (stepCount_ >= stepLimit_) tonePart_ = TonePart::kByte;
                    break;
                case TonePart::kByte:
                    DeliverByte(kDummyByte, true);
                    tonePart_ = TonePart::kAfter;
                    stepCount_ = 0;
                    stepLimit_ = stepsAfterByte_;
                    break;
                case TonePart::kAfter:
                    PlayTone();
                    if (stepCount_ >= stepLimit_) LoadNextChunk();
                    break;
            }
            break;
        case kKindGap:
        case kKindFloatGap:
            // Silence: no interrupt, and the data byte keeps its value.
            if (stepCount_ >= stepLimit_) LoadNextChunk();
            break;
        default:
            break;
    }
}

void TapeDeck::DeliverByte(std::uint8_t value, bool delivered) {
    // A read that got nothing leaves the register as it was; the interrupts come all the same.
    if (delivered) dataByte_ = value;
    machine_.RaiseCassetteInterrupt(kIrqReceiveFull);
    machine_.RaiseCassetteInterrupt(kIrqTransmitEmpty);
}

void TapeDeck::PlayTone() {
    machine_.RaiseInterrupt(kIrqHighTone);
    dataByte_ = 0xFF;
}

}  // namespace kestrove
