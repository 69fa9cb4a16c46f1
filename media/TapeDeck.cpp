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

int TapeDeck::Insert(const std::string& name) {
    // A file that fails to open stays closed, and the deck then plays as empty.
    file.Open(name, "r", kUefMinorVersion, kUefMajorVersion);
    LoadNextChunk();
    // A data block that insertion lands on plays at normal pace; only blocks reached while
    // playing load at full speed.
    fastLoad = 0;
    return 0;
}

void TapeDeck::Eject() {
    file.Close();
    fastLoad = 0;
    chunkKind = kKindNone;
}

void TapeDeck::LoadNextChunk() {
    stepCount = 0;
    // Tape chunks the deck does not play are passed over so the tape moves on.
    if (file.IsOpen() && file.FindIf([this](std::uint16_t id) { return (id >> 8) == kUefClassTape && BeginChunk(); }))
        return;
    chunkKind = kKindNone;
    fastLoad = 0;
}

bool TapeDeck::BeginChunk() {
    const std::uint8_t kind = file.ChunkId() & 0xFF;
    std::array<std::uint8_t, 4> bytes{};
    switch (kind) {
        case kKindData:
            break;
        case kKindDefinedData:
            if (file.Read(bytes.data(), 3) != 3 || bytes[0] != kPlayedDataBits || bytes[1] != kPlayedParity ||
                bytes[2] != kPlayedStopBits)
                return false;
            break;
        case kKindTone:
        case kKindGap:
            // A chunk too short to hold its length has none, and lasts the shortest time.
            if (file.Read(bytes.data(), 2) != 2) bytes.fill(0);
            stepLimit = UnitsToSteps(LoadLe16(&bytes[0]));
            break;
        case kKindToneWithByte:
            if (file.Read(bytes.data(), 4) != 4) bytes.fill(0);
            stepLimit = UnitsToSteps(LoadLe16(&bytes[0]));
            stepsAfterByte_ = UnitsToSteps(LoadLe16(&bytes[2]));
            tonePart_ = TonePart::kBefore;
            break;
        case kKindFloatGap: {
            // IEEE 754 single precision, little-endian.
            if (file.Read(bytes.data(), 4) != 4) bytes.fill(0);
            stepLimit = SecondsToSteps(std::bit_cast<float>(LoadLe32(bytes.data())));
            break;
        }
        default:
            return false;
    }
    chunkKind = kind;
    // Data blocks load at full speed; tones and gaps play at normal pace with the screen drawn.
    fastLoad = (kind == kKindData || kind == kKindDefinedData) ? 1 : 0;
    return true;
}

void TapeDeck::Step() {
    if (!file.IsOpen()) {
        dataByte = 0xFF;
        return;
    }
    if (!motorOn) return;
    ++stepCount;

    switch (chunkKind) {
        case kKindData:
        case kKindDefinedData: {
            std::uint8_t byte = 0;
            const bool delivered = file.Read(&byte, 1) == 1;
            DeliverByte(byte, delivered);
            // A block cut short by the end of the file ends where its bytes do.
            if (file.ChunkDone() || !delivered) LoadNextChunk();
            break;
        }
        case kKindTone:
            PlayTone();
            if (stepCount >= stepLimit) LoadNextChunk();
            break;
        case kKindToneWithByte:
            switch (tonePart_) {
                case TonePart::kBefore:
                    PlayTone();
                    if (stepCount >= stepLimit) tonePart_ = TonePart::kByte;
                    break;
                case TonePart::kByte:
                    DeliverByte(kDummyByte, true);
                    tonePart_ = TonePart::kAfter;
                    stepCount = 0;
                    stepLimit = stepsAfterByte_;
                    break;
                case TonePart::kAfter:
                    PlayTone();
                    if (stepCount >= stepLimit) LoadNextChunk();
                    break;
            }
            break;
        case kKindGap:
        case kKindFloatGap:
            // Silence: no interrupt, and the data byte keeps its value.
            if (stepCount >= stepLimit) LoadNextChunk();
            break;
        default:
            break;
    }
}

void TapeDeck::DeliverByte(std::uint8_t value, bool delivered) {
    // A read that got nothing leaves the register as it was; the interrupts come all the same.
    if (delivered) dataByte = value;
    machine_.RaiseCassetteInterrupt(kIrqReceiveFull);
    machine_.RaiseCassetteInterrupt(kIrqTransmitEmpty);
}

void TapeDeck::PlayTone() {
    machine_.RaiseInterrupt(kIrqHighTone);
    dataByte = 0xFF;
}

}  // namespace kestrove
