#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

#include "media/SdCardImage.h"

namespace kestrove {

class StateReader;
class StateWriter;

// Bytes the card sends for one command at most: a read block with the gaps before it, its
// token and its CRC.
inline constexpr std::size_t kSdMaxResponse = 520;
// A written block's data, then its CRC.
inline constexpr std::size_t kSdWriteBytes = kSdBlockBytes + 2;

// What the card is doing, as plain data: its SPI lines and shift registers, where it is in a
// command, what it still has to send and the block it is taking. The card image's bytes are not
// here: they stay in the image, which the SdCard holds beside this.
struct SdCardState {
    enum class Phase : std::uint8_t {
        kCommand,    // taking command frames
        kWaitToken,  // a write was accepted: waiting for the data token &FE
        kWriteData,  // taking the block and its CRC
    };

    // The serial number of the card this state is the card's for (0: no card).
    std::uint32_t card = 0;

    // The lines as the interface drives them, and the bit framing of a byte.
    bool selected = false;
    bool clock = false;
    std::uint8_t inShift = 0xFF;  // MOSI's last bits (an idle line is high)
    std::uint8_t inBits = 0;      // rising clock edges into the byte under way
    std::uint8_t outShift = 0xFF;  // bit 7 is on MISO
    std::uint8_t nextOut = 0xFF;   // the byte to show at the falling edge after a byte ends
    bool loadPending = false;

    // The card.
    bool spiMode = false;  // a CMD0 with chip select held took it out of its native mode
    bool ready = false;    // initialised: out of the idle state
    bool appCommand = false;
    bool crcChecks = false;  // CMD59 turned the CRC checks on
    std::uint8_t initPolls = 0;
    std::uint16_t blockLength = 512;
    bool writeProtectViolation = false;  // for the next CMD13
    Phase phase = Phase::kCommand;
    std::array<std::uint8_t, 6> command{};
    std::uint8_t commandBytes = 0;
    bool commandStarted = false;  // a start bit was found: the byte under way is a command's first
    std::array<std::uint8_t, kSdMaxResponse> response{};
    std::uint16_t responseLength = 0;
    std::uint16_t responseAt = 0;
    std::uint16_t busyBytes = 0;  // &00 bytes still to send while a written block is programmed
    std::array<std::uint8_t, kSdWriteBytes> data{};
    std::uint16_t dataBytes = 0;
    std::uint64_t writeOffset = 0;

    bool operator==(const SdCardState&) const = default;
};

// An SD card in SPI mode, as MMFS drives it: the commands CMD0 (go idle), CMD1 and ACMD41 (start
// initialising, with CMD55 before an ACMD), CMD8 (interface condition, R7), CMD58 (the OCR,
// R3), CMD59 (CRC checks on or off), CMD9 and CMD10 (the CSD and CID registers), CMD13 (status,
// R2), CMD16 (block length), CMD17 (read one block) and CMD24 (write one block). A card of up
// to 2 GB is standard-capacity (SDSC: byte addresses); a larger one high-capacity (SDHC: block
// addresses), as the image's size decides. Other commands are answered as illegal.
//
// It answers as a card does: R1 one byte after the command's last (the byte sent meanwhile is
// &FF), &FF while it has nothing to say, one &FF before a data token, a data response after a
// written block (&05 taken, &0B bad CRC, &0D write error: also a write-protected card, since
// an SD card refuses the write itself) and then &00 while it programs the block. After power-on
// it answers nothing until a CMD0 with a good CRC puts it in SPI mode; from then on the CRC is
// checked only for CMD0 and CMD8, unless CMD59 turns the checks on (a bad one gives R1 with
// the CRC error bit). Until it is initialised only CMD0, CMD1, CMD8, CMD55/ACMD41, CMD58 and
// CMD59 are legal. Without a card nothing answers: MISO stays high.
//
// Between commands it looks for a command's start bit at every clock and counts the bytes of
// the command and its answer from there, so that a host whose clocking slipped a bit (a stray
// edge while setting up a port, with the card selected for good) is met where it is.
//
// Two ways to drive it, which may be mixed:
//  - bit by bit, as a bit-banged port or a shift register does: Select for the chip select
//    line, Clock for SCK with MOSI (the card takes MOSI on each rising edge and moves MISO to
//    the next bit on each falling edge, so SPI modes 0 and 3 both work), Miso for its output;
//    a 6522's port B (PB0 MOSI, PB1 SCK) with MISO on CB2 and its shift register clocked by
//    CB1 needs no more than these three;
//  - a byte at a time, as an SPI controller does: Exchange.
class SdCard {
public:
    // What the card answers in R1.
    static constexpr std::uint8_t kR1Idle = 0x01;
    static constexpr std::uint8_t kR1IllegalCommand = 0x04;
    static constexpr std::uint8_t kR1CrcError = 0x08;
    static constexpr std::uint8_t kR1AddressError = 0x20;
    static constexpr std::uint8_t kR1ParameterError = 0x40;
    // Tokens.
    static constexpr std::uint8_t kDataToken = 0xFE;
    static constexpr std::uint8_t kDataAccepted = 0x05;
    static constexpr std::uint8_t kDataCrcError = 0x0B;
    static constexpr std::uint8_t kDataWriteError = 0x0D;
    static constexpr std::uint8_t kReadErrorToken = 0x01;
    // ACMD41s answered "still idle" before the card is ready, as a card takes a moment.
    static constexpr std::uint8_t kInitPolls = 2;
    // &00 bytes after a written block's data response, while the card programs it.
    static constexpr std::uint16_t kWriteBusyBytes = 24;

    // Puts a card in the slot (its power comes on) or takes it out.
    void Insert(SdCardImage image);
    void Eject();
    bool HasCard() const { return image_.has_value(); }
    const SdCardImage* image() const { return image_ ? &*image_ : nullptr; }

    // Bit level: the chip select line (true: selected), SCK with MOSI, and MISO.
    void Select(bool selected);
    void Clock(bool high, bool mosi);
    bool Miso() const { return !state_.selected || !image_ || (state_.outShift & 0x80); }
    // Byte level: eight clocks, MOSI from `mosi`'s bit 7 first; returns what MISO gave.
    std::uint8_t Exchange(std::uint8_t mosi);

    // The interface's power went off and on: the card is back in its native mode.
    void PowerOn();

    const SdCardState& state() const { return state_; }
    // Takes a state back (a rewind, a snapshot). A state that was another card's (or no card's)
    // leaves this card as at power-on: nothing under way for one card goes on with another.
    void SetState(const SdCardState& state);
    // The state as snapshot bytes, and back (for SetState); nothing when the bytes are no
    // sound state.
    void Save(StateWriter& w) const;
    [[nodiscard]] static std::optional<SdCardState> Load(StateReader& r);

    // The 16-byte CID and CSD registers, with their CRC7.
    std::array<std::uint8_t, 16> Cid() const;
    std::array<std::uint8_t, 16> Csd() const;

private:
    SdCardState Fresh() const;
    // Between commands, with nothing to send: ready for the next command's start.
    bool Waiting() const {
        return state_.phase == SdCardState::Phase::kCommand && state_.commandBytes == 0 && !state_.commandStarted &&
               state_.responseLength == 0 && state_.busyBytes == 0;
    }
    void Receive(std::uint8_t byte);
    std::uint8_t NextOut();
    void Execute();
    std::uint8_t R1() const { return state_.ready ? 0 : kR1Idle; }
    void Answer(std::initializer_list<std::uint8_t> bytes);
    void AnswerBlock(std::uint8_t r1, std::span<const std::uint8_t> block);
    void StartReadOrWrite(std::uint8_t command, std::uint32_t argument);
    void FinishWrite();
    void SendOpCond(std::uint32_t argument);

    SdCardState state_;
    std::optional<SdCardImage> image_;
};

// The CRC7 of command frames and the CID and CSD registers (x^7 + x^3 + 1).
std::uint8_t SdCrc7(std::span<const std::uint8_t> bytes);
// The CRC16 of data blocks (CCITT, from zero).
std::uint16_t SdCrc16(std::span<const std::uint8_t> bytes);

}  // namespace kestrove
