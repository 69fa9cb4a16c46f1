#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/DeviceTimers.h"
#include "expansion/SdCard.h"

namespace kestrove {

class StateReader;
class StateWriter;

// The SPI controller's registers and the byte it is sending, as plain data.
struct ElkSdSpiState {
    std::uint8_t previous = 0xFF;  // the input latch before the byte under way
    std::uint8_t received = 0xFF;  // the byte the card sent back
    Cycles started = 0;
    Cycles ends = 0;          // the transfer's last clock; not busy from then on
    bool fastTransfer = false;  // the clock the byte under way is sent with
    bool fast = false;          // the clock chosen for the next
    bool operator==(const ElkSdSpiState&) const = default;
};

// The byte-wide SPI controller of Ramtop Retro's ElkSD-Plus 1 (revision 2) and ElkSD128, with
// its SD card, which it keeps selected:
//   &FC80  write: the byte to send, which starts its eight clocks (most significant bit first);
//          read: the input latch, into whose bit 0 each clock shifts MISO
//   &FC81  read: bit 0 = 1 while a byte is being sent (the other bits 0); write: bit 0 the
//          clock, 0 slow, 1 fast
// The clock rates are the ones the MMFS driver written for the revision 2 board gives: slow
// 250 kHz (32 us a byte), fast 2 MHz (4 us a byte). (MAME's model has fast at 4 MHz, marked
// there as unconfirmed; the driver's comment describes the board.) The card sees the byte at
// once; the latch fills bit by bit as the clocks go by.
class ElkSdSpi {
public:
    static constexpr std::uint16_t kData = 0xFC80;
    static constexpr std::uint16_t kControl = 0xFC81;
    static constexpr std::uint8_t kBusy = 0x01;
    static constexpr std::uint8_t kFastClock = 0x01;
    // Machine cycles (2 MHz) for one bit.
    static constexpr Cycles kSlowBitCycles = 8;
    static constexpr Cycles kFastBitCycles = 1;

    ElkSdSpi() { card_.Select(true); }

    std::uint8_t ReadData(Cycles now) const;
    std::uint8_t ReadStatus(Cycles now) const { return now < state_.ends ? kBusy : 0; }
    void WriteData(std::uint8_t value, Cycles now);
    void WriteControl(std::uint8_t value) { state_.fast = (value & kFastClock) != 0; }
    // The processor's reset line: a byte under way stops (the clock chosen stays).
    void Reset();
    // The power went off and on: the card too.
    void PowerOn();

    SdCard& card() { return card_; }
    const SdCard& card() const { return card_; }
    const ElkSdSpiState& state() const { return state_; }

    // The controller's and the card's state as snapshot bytes, times relative to `now`; and
    // back, checked before anything changes.
    void Save(StateWriter& w, Cycles now) const;
    struct Saved {
        ElkSdSpiState spi;
        SdCardState card;
    };
    [[nodiscard]] static std::optional<Saved> Load(StateReader& r, Cycles now);
    void Restore(const Saved& saved);

private:
    ElkSdSpiState state_;
    SdCard card_;
};

// An ElkSD board's flash image (cut to `maxBytes`) as `count` 16 KB banks, erased (&FF) past the
// image's end; a bank the image does not reach at all is empty, for no bank to be filled.
std::vector<std::vector<std::uint8_t>> ElkSdFlashBanks(std::span<const std::uint8_t> flash, std::size_t maxBytes, int count);

}  // namespace kestrove
