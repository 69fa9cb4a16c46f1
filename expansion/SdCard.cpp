#include "expansion/SdCard.h"

#include <algorithm>
#include <vector>

#include "expansion/StateBytes.h"
#include "media/DiscTrack.h"

namespace kestrove {

namespace {

constexpr std::uint8_t kStartBits = 0x40;  // a command frame starts 01
constexpr std::uint8_t kStartMask = 0xC0;
constexpr std::uint8_t kCommandIndex = 0x3F;
constexpr std::uint8_t kIdle = 0xFF;
constexpr std::uint8_t kBusy = 0x00;

constexpr std::uint8_t kGoIdle = 0;
constexpr std::uint8_t kSendOpCond = 1;
constexpr std::uint8_t kSendIfCond = 8;
constexpr std::uint8_t kSendCsd = 9;
constexpr std::uint8_t kSendCid = 10;
constexpr std::uint8_t kSendStatus = 13;
constexpr std::uint8_t kSetBlockLength = 16;
constexpr std::uint8_t kReadBlock = 17;
constexpr std::uint8_t kWriteBlock = 24;
constexpr std::uint8_t kAppCommand = 55;
constexpr std::uint8_t kReadOcr = 58;
constexpr std::uint8_t kCrcOnOff = 59;
constexpr std::uint8_t kAppSendOpCond = 41;

constexpr std::uint32_t kHostCapacitySupport = 0x40000000;  // ACMD41's HCS
constexpr std::uint32_t kOcrPoweredUp = 0x80000000;
constexpr std::uint32_t kOcrHighCapacity = 0x40000000;       // CCS
constexpr std::uint32_t kOcrVoltages = 0x00FF8000;           // 2.7-3.6 V
constexpr std::uint32_t kVoltage27To36 = 1;                  // CMD8's VHS
constexpr std::uint8_t kStatusWriteProtectViolation = 0x20;  // R2's second byte

constexpr std::uint8_t kStateVersion = 1;

std::uint32_t Be32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 | static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Sets `width` bits ending at bit `low` of a 128-bit register held most significant byte
// first, as the CSD's fields are numbered.
void SetBits(std::array<std::uint8_t, 16>& reg, int low, int width, std::uint32_t value) {
    for (int i = 0; i < width; ++i) {
        const int bit = low + i;
        auto& byte = reg[static_cast<std::size_t>(15 - bit / 8)];
        const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
        byte = ((value >> i) & 1) ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
    }
}

void SealRegister(std::array<std::uint8_t, 16>& reg) {
    reg[15] = static_cast<std::uint8_t>(SdCrc7(std::span(reg).first(15)) << 1 | 1);
}

}  // namespace

std::uint8_t SdCrc7(std::span<const std::uint8_t> bytes) {
    std::uint8_t crc = 0;
    for (const std::uint8_t byte : bytes)
        for (int bit = 7; bit >= 0; --bit) {
            const bool feedback = (((byte >> bit) ^ (crc >> 6)) & 1) != 0;
            crc = static_cast<std::uint8_t>((crc << 1) & 0x7F);
            if (feedback) crc ^= 0x09;
        }
    return crc;
}

std::uint16_t SdCrc16(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0;
    for (const std::uint8_t byte : bytes) crc = CrcStep(crc, byte);
    return crc;
}

// --- the medium ---------------------------------------------------------------------------------

SdCardState SdCard::Fresh() const {
    SdCardState fresh;
    fresh.card = image_ ? image_->serial() : 0;
    fresh.selected = state_.selected;
    fresh.clock = state_.clock;
    fresh.initPolls = kInitPolls;
    return fresh;
}

void SdCard::Insert(SdCardImage image) {
    if (image.IsOpen()) image_ = std::move(image);
    else image_.reset();  // an image that did not open is no card
    state_ = Fresh();
}

void SdCard::Eject() {
    image_.reset();
    state_ = Fresh();
}

void SdCard::PowerOn() { state_ = Fresh(); }

void SdCard::SetState(const SdCardState& state) {
    if (state.card == (image_ ? image_->serial() : 0)) {
        state_ = state;
    } else {
        state_.selected = state.selected;
        state_.clock = state.clock;
        state_ = Fresh();
    }
}

// --- the lines ----------------------------------------------------------------------------------

void SdCard::Select(bool selected) {
    if (selected == state_.selected) return;
    state_.selected = selected;
    if (selected) return;
    // Released, the card lets go of MISO and drops whatever exchange was under way; the next
    // selection starts on a byte boundary. A block it took is written already.
    SdCardState& s = state_;
    s.inBits = 0;
    s.inShift = kIdle;
    s.outShift = kIdle;
    s.loadPending = false;
    s.commandBytes = 0;
    s.commandStarted = false;
    s.responseLength = s.responseAt = 0;
    s.busyBytes = 0;
    s.phase = SdCardState::Phase::kCommand;
}

void SdCard::Clock(bool high, bool mosi) {
    SdCardState& s = state_;
    const bool rising = high && !s.clock;
    const bool falling = !high && s.clock;
    s.clock = high;
    if (!s.selected || !image_) return;
    if (rising) {
        s.inShift = static_cast<std::uint8_t>(s.inShift << 1 | (mosi ? 1 : 0));
        // Between commands the card looks for a start bit (0) and transmission bit (1) at any
        // clock, and counts its bytes from there: with chip select held for good, a stray clock
        // edge (a port set to its idle level, say) must not leave it a bit out for ever.
        if (Waiting() && (s.inShift & 0x03) == (kStartBits >> 6)) {
            s.commandStarted = true;
            s.inBits = 2;
            return;
        }
        if (++s.inBits == 8) {
            s.inBits = 0;
            const bool waiting = Waiting();
            Receive(s.inShift);
            // A byte the card took is spent: its last bit is no start bit for what follows.
            if (!waiting) s.inShift = kIdle;
            s.nextOut = NextOut();
            s.loadPending = true;
        }
    } else if (falling) {
        // The falling edge after a byte's last bit shows the next byte's first.
        if (s.loadPending) {
            s.outShift = s.nextOut;
            s.loadPending = false;
        } else {
            s.outShift = static_cast<std::uint8_t>(s.outShift << 1 | 1);
        }
    }
}

std::uint8_t SdCard::Exchange(std::uint8_t mosi) {
    // Each bit: the clock falls (the card shows its bit), MISO is read, the clock rises (the
    // card takes MOSI). From a clock left low the first fall is no edge, and the bit shown is
    // the one the last fall left, as mode 0 has it.
    std::uint8_t in = 0;
    for (int bit = 7; bit >= 0; --bit) {
        const bool out = ((mosi >> bit) & 1) != 0;
        Clock(false, out);
        in = static_cast<std::uint8_t>(in << 1 | (Miso() ? 1 : 0));
        Clock(true, out);
    }
    return in;
}

// --- the card -----------------------------------------------------------------------------------

std::uint8_t SdCard::NextOut() {
    SdCardState& s = state_;
    if (s.responseAt < s.responseLength) {
        const std::uint8_t byte = s.response[s.responseAt++];
        if (s.responseAt == s.responseLength) s.responseAt = s.responseLength = 0;
        return byte;
    }
    if (s.busyBytes > 0) {
        --s.busyBytes;
        return kBusy;
    }
    return kIdle;
}

void SdCard::Answer(std::initializer_list<std::uint8_t> bytes) {
    // One byte goes by (&FF) between a command's last byte and its response.
    SdCardState& s = state_;
    s.response[0] = kIdle;
    std::copy(bytes.begin(), bytes.end(), s.response.begin() + 1);
    s.responseLength = static_cast<std::uint16_t>(bytes.size() + 1);
    s.responseAt = 0;
}

void SdCard::AnswerBlock(std::uint8_t r1, std::span<const std::uint8_t> block) {
    // R1, a byte's wait, the token, the block and its CRC.
    SdCardState& s = state_;
    Answer({r1, kIdle, kDataToken});
    std::copy(block.begin(), block.end(), s.response.begin() + s.responseLength);
    const std::uint16_t crc = SdCrc16(block);
    std::size_t at = s.responseLength + block.size();
    s.response[at++] = static_cast<std::uint8_t>(crc >> 8);
    s.response[at++] = static_cast<std::uint8_t>(crc);
    s.responseLength = static_cast<std::uint16_t>(at);
}

void SdCard::Receive(std::uint8_t byte) {
    SdCardState& s = state_;
    switch (s.phase) {
        case SdCardState::Phase::kCommand:
            // A command starts where its start bit was found; the card takes none while it is
            // still answering or programming.
            if (s.commandBytes == 0 && !s.commandStarted) return;
            s.commandStarted = false;
            s.command[s.commandBytes++] = byte;
            if (s.commandBytes == s.command.size()) {
                s.commandBytes = 0;
                Execute();
            }
            return;
        case SdCardState::Phase::kWaitToken:
            if (byte == kDataToken) {
                s.phase = SdCardState::Phase::kWriteData;
                s.dataBytes = 0;
            } else if ((byte & kStartMask) == kStartBits) {
                // The host gave up on the write and sends a command instead.
                s.phase = SdCardState::Phase::kCommand;
                s.responseLength = s.responseAt = 0;
                s.command[0] = byte;
                s.commandBytes = 1;
            }
            return;
        case SdCardState::Phase::kWriteData:
            s.data[s.dataBytes++] = byte;
            if (s.dataBytes == s.data.size()) {
                s.phase = SdCardState::Phase::kCommand;
                FinishWrite();
            }
            return;
    }
}

void SdCard::Execute() {
    SdCardState& s = state_;
    const std::uint8_t index = s.command[0] & kCommandIndex;
    const std::uint32_t argument = Be32(&s.command[1]);
    const bool crcGood = SdCrc7(std::span(s.command).first(5)) == (s.command[5] >> 1) && (s.command[5] & 1);

    if (!s.spiMode) {
        // In its native mode the card answers on lines the interface does not have; only a
        // sound CMD0 with chip select held switches it to SPI mode.
        if (index == kGoIdle && crcGood) {
            s.spiMode = true;
            Answer({kR1Idle});
        }
        return;
    }
    const bool app = s.appCommand;
    s.appCommand = false;
    if ((s.crcChecks || index == kGoIdle || index == kSendIfCond) && !crcGood) {
        Answer({static_cast<std::uint8_t>(R1() | kR1CrcError)});
        return;
    }
    const std::uint8_t illegal = R1() | kR1IllegalCommand;
    if (app) {
        if (index == kAppSendOpCond) SendOpCond(argument);
        else Answer({illegal});
        return;
    }
    // Until it is initialised the card takes only what initialising needs.
    const bool needsReady = index == kSendCsd || index == kSendCid || index == kSendStatus || index == kSetBlockLength ||
                            index == kReadBlock || index == kWriteBlock;
    if (needsReady && !s.ready) {
        Answer({illegal});
        return;
    }
    switch (index) {
        case kGoIdle:
            s.ready = false;
            s.initPolls = kInitPolls;
            s.blockLength = kSdBlockBytes;
            s.crcChecks = false;
            Answer({kR1Idle});
            return;
        case kSendOpCond: SendOpCond(argument); return;
        case kSendIfCond: {
            // R7 echoes the check pattern and accepts the 2.7-3.6 V range only.
            const std::uint8_t voltage = ((argument >> 8) & 0x0F) == kVoltage27To36 ? kVoltage27To36 : 0;
            Answer({R1(), 0x00, 0x00, voltage, static_cast<std::uint8_t>(argument)});
            return;
        }
        case kSendCsd: AnswerBlock(R1(), Csd()); return;
        case kSendCid: AnswerBlock(R1(), Cid()); return;
        case kSendStatus: {
            const std::uint8_t status = s.writeProtectViolation ? kStatusWriteProtectViolation : 0;
            s.writeProtectViolation = false;
            Answer({R1(), status});
            return;
        }
        case kSetBlockLength:
            // A high-capacity card's blocks are 512 bytes whatever is asked.
            if (image_->highCapacity()) {
                Answer({R1()});
            } else if (argument == 0 || argument > kSdBlockBytes) {
                Answer({static_cast<std::uint8_t>(R1() | kR1ParameterError)});
            } else {
                s.blockLength = static_cast<std::uint16_t>(argument);
                Answer({R1()});
            }
            return;
        case kReadBlock:
        case kWriteBlock: StartReadOrWrite(index, argument); return;
        case kAppCommand:
            s.appCommand = true;
            Answer({R1()});
            return;
        case kReadOcr: {
            std::uint32_t ocr = kOcrVoltages;
            if (s.ready) ocr |= kOcrPoweredUp | (image_->highCapacity() ? kOcrHighCapacity : 0);
            Answer({R1(), static_cast<std::uint8_t>(ocr >> 24), static_cast<std::uint8_t>(ocr >> 16),
                    static_cast<std::uint8_t>(ocr >> 8), static_cast<std::uint8_t>(ocr)});
            return;
        }
        case kCrcOnOff:
            s.crcChecks = (argument & 1) != 0;
            Answer({R1()});
            return;
        default: Answer({illegal}); return;
    }
}

void SdCard::SendOpCond(std::uint32_t argument) {
    SdCardState& s = state_;
    // A high-capacity card stays idle for a host that does not say it can address one.
    if (!s.ready && !(image_->highCapacity() && !(argument & kHostCapacitySupport))) {
        if (s.initPolls > 0) --s.initPolls;
        else s.ready = true;
    }
    Answer({R1()});
}

void SdCard::StartReadOrWrite(std::uint8_t command, std::uint32_t argument) {
    SdCardState& s = state_;
    const SdCardImage& image = *image_;
    const std::uint64_t offset = image.highCapacity() ? std::uint64_t{argument} * kSdBlockBytes : argument;
    const std::uint64_t length = image.highCapacity() ? kSdBlockBytes : s.blockLength;
    std::uint8_t error = 0;
    if (command == kWriteBlock && length != kSdBlockBytes) {
        error = kR1ParameterError;  // a standard-capacity card writes only whole blocks
    } else if (offset % kSdBlockBytes + length > kSdBlockBytes || (command == kWriteBlock && offset % kSdBlockBytes != 0)) {
        error = kR1AddressError;  // no part block may cross into the next
    } else if (offset > image.size() || length > image.size() - offset) {
        error = kR1ParameterError;  // out of range
    }
    if (error) {
        Answer({error});
        return;
    }
    if (command == kWriteBlock) {
        s.writeOffset = offset;
        s.phase = SdCardState::Phase::kWaitToken;
        Answer({0x00});
        return;
    }
    std::array<std::uint8_t, kSdBlockBytes> block{};
    const std::span<std::uint8_t> bytes = std::span(block).first(static_cast<std::size_t>(length));
    if (!image.Read(offset, bytes)) {
        Answer({0x00, kIdle, kReadErrorToken});
        return;
    }
    AnswerBlock(0x00, bytes);
}

void SdCard::FinishWrite() {
    SdCardState& s = state_;
    const std::span<const std::uint8_t> block = std::span(s.data).first(kSdBlockBytes);
    std::uint8_t response = kDataAccepted;
    if (s.crcChecks && SdCrc16(block) != (s.data[kSdBlockBytes] << 8 | s.data[kSdBlockBytes + 1])) {
        response = kDataCrcError;
    } else if (image_->readOnly()) {
        response = kDataWriteError;
        s.writeProtectViolation = true;
    } else if (!image_->Write(s.writeOffset, block)) {
        response = kDataWriteError;
    }
    // The data response follows the CRC's last byte at once; then the card is busy.
    s.response[0] = response;
    s.responseLength = 1;
    s.responseAt = 0;
    s.busyBytes = response == kDataAccepted ? kWriteBusyBytes : 0;
}

// --- registers ----------------------------------------------------------------------------------

std::array<std::uint8_t, 16> SdCard::Cid() const {
    // Manufacturer 'K', OEM "KS", product "KSTRV", revision 1.0, the card's serial number,
    // made in December 2024.
    std::array<std::uint8_t, 16> cid = {'K', 'K', 'S', 'K', 'S', 'T', 'R', 'V', 0x10};
    const std::uint32_t serial = image_ ? image_->serial() : 0;
    for (int i = 0; i < 4; ++i) cid[static_cast<std::size_t>(9 + i)] = static_cast<std::uint8_t>(serial >> (24 - 8 * i));
    cid[13] = 0x01;
    cid[14] = 0x8C;
    SealRegister(cid);
    return cid;
}

std::array<std::uint8_t, 16> SdCard::Csd() const {
    std::array<std::uint8_t, 16> csd{};
    const std::uint64_t size = image_ ? image_->size() : 0;
    SetBits(csd, 112, 8, 0x0E);   // TAAC: 1 ms
    SetBits(csd, 96, 8, 0x32);    // TRAN_SPEED: 25 MHz
    SetBits(csd, 84, 12, 0x5B5);  // command classes 0, 2, 4, 5, 7, 8, 10
    SetBits(csd, 46, 1, 1);       // ERASE_BLK_EN
    SetBits(csd, 39, 7, 0x7F);    // SECTOR_SIZE
    SetBits(csd, 26, 3, 2);       // R2W_FACTOR
    SetBits(csd, 22, 4, 9);       // WRITE_BL_LEN: 512
    SetBits(csd, 12, 1, image_ && image_->readOnly() ? 1 : 0);  // TMP_WRITE_PROTECT
    if (image_ && image_->highCapacity()) {
        SetBits(csd, 126, 2, 1);  // version 2.0
        SetBits(csd, 80, 4, 9);   // READ_BL_LEN: 512
        SetBits(csd, 48, 22, static_cast<std::uint32_t>(std::max<std::uint64_t>(size >> 19, 1) - 1));  // C_SIZE, 512 KB units
    } else {
        // Capacity = (C_SIZE + 1) x 2^(C_SIZE_MULT + 2) x 2^READ_BL_LEN, C_SIZE below 4096.
        const int readBlockLength = size > (std::uint64_t{1} << 30) ? 10 : 9;
        int multiplier = 0;
        while (multiplier < 7 && (size >> (multiplier + 2 + readBlockLength)) > 4096) ++multiplier;
        const std::uint64_t units = std::max<std::uint64_t>(size >> (multiplier + 2 + readBlockLength), 1);
        SetBits(csd, 80, 4, static_cast<std::uint32_t>(readBlockLength));
        SetBits(csd, 79, 1, 1);  // READ_BL_PARTIAL
        SetBits(csd, 62, 12, static_cast<std::uint32_t>(std::min<std::uint64_t>(units, 4096) - 1));
        SetBits(csd, 47, 3, static_cast<std::uint32_t>(multiplier));
    }
    SealRegister(csd);
    return csd;
}

// --- snapshots ----------------------------------------------------------------------------------

void SdCard::Save(StateWriter& w) const {
    const SdCardState& s = state_;
    w.U8(kStateVersion);
    w.U32(s.card);
    w.Bool(s.selected);
    w.Bool(s.clock);
    w.U8(s.inShift);
    w.U8(s.inBits);
    w.U8(s.outShift);
    w.U8(s.nextOut);
    w.Bool(s.loadPending);
    w.Bool(s.spiMode);
    w.Bool(s.ready);
    w.Bool(s.appCommand);
    w.Bool(s.crcChecks);
    w.U8(s.initPolls);
    w.U16(s.blockLength);
    w.Bool(s.writeProtectViolation);
    w.U8(static_cast<std::uint8_t>(s.phase));
    w.Bytes(s.command.data(), s.command.size());
    w.U8(s.commandBytes);
    w.Bool(s.commandStarted);
    w.U16(s.responseLength);
    w.U16(s.responseAt);
    w.Bytes(s.response.data(), s.responseLength);
    w.U16(s.busyBytes);
    w.U16(s.dataBytes);
    w.Bytes(s.data.data(), s.dataBytes);
    w.U64(s.writeOffset);
}

std::optional<SdCardState> SdCard::Load(StateReader& r) {
    SdCardState s;
    bool sound = r.U8() == kStateVersion;
    s.card = r.U32();
    s.selected = r.Bool();
    s.clock = r.Bool();
    s.inShift = r.U8();
    s.inBits = r.U8();
    s.outShift = r.U8();
    s.nextOut = r.U8();
    s.loadPending = r.Bool();
    s.spiMode = r.Bool();
    s.ready = r.Bool();
    s.appCommand = r.Bool();
    s.crcChecks = r.Bool();
    s.initPolls = r.U8();
    s.blockLength = r.U16();
    s.writeProtectViolation = r.Bool();
    const std::uint8_t phase = r.U8();
    r.Bytes(s.command.data(), s.command.size());
    s.commandBytes = r.U8();
    s.commandStarted = r.Bool();
    s.responseLength = r.U16();
    s.responseAt = r.U16();
    sound = sound && phase <= static_cast<std::uint8_t>(SdCardState::Phase::kWriteData) && s.inBits < 8 &&
            s.initPolls <= kInitPolls && s.blockLength >= 1 && s.blockLength <= kSdBlockBytes &&
            s.commandBytes < s.command.size() && s.responseLength <= kSdMaxResponse && s.responseAt <= s.responseLength &&
            (s.responseAt < s.responseLength || s.responseLength == 0);
    if (sound) r.Bytes(s.response.data(), s.responseLength);
    s.busyBytes = r.U16();
    s.dataBytes = r.U16();
    sound = sound && s.busyBytes <= kWriteBusyBytes && s.dataBytes < s.data.size();
    if (sound) r.Bytes(s.data.data(), s.dataBytes);
    s.writeOffset = r.U64();
    s.phase = static_cast<SdCardState::Phase>(phase);
    if (!sound || s.writeOffset % kSdBlockBytes != 0) return std::nullopt;
    return s;
}

}  // namespace kestrove
