#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/UefFile.h"

namespace kestrove {

// Tape chunks (class &01) that a tape plays. Others of the class (&0120 position markers, &0130
// and &0131 tape and side information, &0113 base frequency) are passed over.
inline constexpr std::uint16_t kChunkTapeData = 0x0100;          // bytes, each framed 8N1
inline constexpr std::uint16_t kChunkTapeBits = 0x0102;          // spare bit count, then bits
inline constexpr std::uint16_t kChunkTapeDefinedData = 0x0104;   // data bits, parity, stop bits, data
inline constexpr std::uint16_t kChunkTapeTone = 0x0110;          // 16-bit length in cycles
inline constexpr std::uint16_t kChunkTapeToneWithByte = 0x0111;  // tone, dummy byte, tone
inline constexpr std::uint16_t kChunkTapeGap = 0x0112;           // 16-bit length
inline constexpr std::uint16_t kChunkTapeSecurity = 0x0114;      // 24-bit cycle count, pulses, cycles
inline constexpr std::uint16_t kChunkTapeFloatGap = 0x0116;      // 32-bit float, seconds
inline constexpr std::uint16_t kChunkTapeBaud = 0x0117;          // 16-bit baud rate

// Tape time is counted in ticks of 1/1.5 MHz: a whole number of them makes a scanline of 64 us,
// a cycle of the 2400 Hz carrier, and a bit at 1200 or at 300 baud.
inline constexpr std::uint32_t kTapeTicksPerSecond = 1500000;
inline constexpr std::uint32_t kTapeTicksPerLine = 96;
inline constexpr std::uint32_t kTapeTicksPerCycle = 625;  // also the unit of &0112 gaps
inline constexpr std::uint32_t kTapeDefaultBaud = 1200;

// One byte as the ULA's receiver assembles it, or a stretch of carrier.
struct TapeFrame {
    enum Kind : std::uint8_t { kByte, kCarrier, kEnd };
    Kind kind = kEnd;
    std::uint8_t byte = 0;
    std::uint32_t bits = 0;  // the bits of tape it took, idle bits before a byte included
};

// The ULA's cassette receiver reading a data chunk (&0100, &0102 or &0104) as the bit stream
// the tape carries. It waits for a start bit (a 0), shifts in the eight bits after it, least
// significant first, takes the next bit as the stop bit whatever its value, and delivers the
// byte. Frames of another shape deliver what that makes of them: 7E1 and 7N2 give the seven
// bits with the parity or first stop bit on top, 8E1 and 8N2 the eight data bits, while 7N1
// frames are one bit too short and the receiver loses its place, as the machine's own would.
// A run of at least kCarrierBits 1 bits between bytes is carrier, and the ULA hears high tone.
class TapeFrameReader {
public:
    static constexpr std::uint32_t kCarrierBits = 10;

    // False for a chunk that is not data, or a &0104 format the receiver cannot be given (data
    // bits other than 7 or 8, parity other than N, E or O, stop bits other than 1 or 2).
    // `swapParity`: the chunk's E and O mean the other (see DefinedParitySwapped).
    bool Begin(std::uint16_t id, const std::uint8_t* data, std::uint32_t length, bool swapParity = false);
    TapeFrame Next();

private:
    // The next bit of the chunk's stream; -1 after the last.
    int NextBit();

    std::uint16_t id_ = 0;
    const std::uint8_t* data_ = nullptr;
    std::uint32_t length_ = 0;
    std::uint64_t bit_ = 0;        // the next bit's place in the stream
    std::uint64_t bitCount_ = 0;   // &0102: the bits the chunk holds
    std::uint32_t frameBits_ = 0;  // &0104: bits per packet
    std::uint8_t dataBits_ = 8;
    std::uint8_t parity_ = 'N';
    bool startPending_ = false;  // the start bit that ended a carrier has been read
};

// What happens at the end of a beat of tape.
enum class TapeEvent : std::uint8_t {
    kByte,       // a byte has arrived: receive full and transmit empty
    kEmptyByte,  // the same interrupts with no new byte: an empty data chunk
    kTone,       // high tone
    kSilence,    // nothing
};

struct TapeBeat {
    TapeEvent event = TapeEvent::kSilence;
    std::uint8_t byte = 0;
    std::uint32_t ticks = 0;  // the beat's length at the tape's real rate
};

// Plays one tape chunk as a series of beats at the tape's real rate: a byte lasts its bits at the
// tape's baud rate, a tone raises high tone every 16 cycles, and every chunk lasts its real
// length in `ticks`.
class TapePlayer {
public:
    // The tape's baud rate, as the last &0117 chunk played set it.
    std::uint32_t Baud() const { return baud_; }
    void SetBaud(std::uint32_t baud) { baud_ = baud; }
    // The &0104 chunks of the tape have their E and O the wrong way round.
    void SetParitySwapped(bool swapped) { paritySwapped_ = swapped; }

    // Makes a chunk current; false for one that is passed over (a &0117 sets the baud rate
    // then, and a zero baud rate is ignored).
    bool Begin(std::uint16_t id, const std::uint8_t* data, std::uint32_t length);
    // True while the current chunk has a beat to play.
    bool HasBeat() const { return pending_.has; }
    // The next beat; HasBeat must be true.
    TapeBeat NextBeat();
    // The length of the beat NextBeat returns next.
    std::uint32_t NextTicks() const { return pending_.beat.ticks; }

private:
    struct Pending {
        bool has = false;
        TapeBeat beat;
    };
    enum class Part : std::uint8_t { kFrames, kRun, kToneByte, kDone };

    // Makes the beat after the one pending, if any, pending.
    void Advance();
    // Beats of tone or silence lasting `ticks`; what plays after them is afterRun_.
    void StartRun(TapeEvent event, std::uint64_t ticks);
    std::uint32_t BitTicks() const { return kTapeTicksPerSecond / baud_; }

    std::uint32_t baud_ = kTapeDefaultBaud;
    bool paritySwapped_ = false;
    Part part_ = Part::kDone;
    Pending pending_;
    TapeFrameReader frames_;
    bool framesDelivered_ = false;  // a data chunk delivered a byte or heard carrier
    // A run of tone or silence: the beats left, each beat's ticks, and the last one's.
    TapeEvent runEvent_ = TapeEvent::kSilence;
    std::uint32_t runBeats_ = 0;
    std::uint32_t runBeatTicks_ = 0;
    std::uint32_t runLastTicks_ = 0;
    Part afterRun_ = Part::kDone;
    // &0111: the tone after the dummy byte.
    std::uint32_t secondToneCycles_ = 0;
};

// A block of the cassette filing system as a tape holds it, or any other data chunk.
struct TapeBlock {
    std::size_t chunk = 0;  // the data chunk's place in the file
    std::size_t lead = 0;   // where playing it starts: the first of the tape chunks before it
    bool catalogued = false;  // it holds a filing system header (what follows is read from it)
    std::string name;
    std::uint16_t number = 0;
    std::uint32_t load = 0;
    std::uint32_t exec = 0;
    std::uint16_t length = 0;
    std::uint8_t flags = 0;
    std::uint32_t chunkLength = 0;
};

// Every data chunk of the tape in order, read as the ULA would receive it, at most
// kMaxTapeBlocks of them.
inline constexpr std::size_t kMaxTapeBlocks = 20000;
std::vector<TapeBlock> ListTapeBlocks(const UefFile& file);
// The block that chunk `index` holds when it is a data chunk (its lead is the chunk itself).
std::optional<TapeBlock> TapeBlockAt(const UefFile& file, std::size_t index);

// Whether the file's &0104 chunks have their parity the wrong way round: MakeUEF before version
// 2.4 wrote E for odd parity and O for even. Its origin chunk tells it: "MakeUEF V2.3" and the
// like. Every other file is taken at its word.
bool DefinedParitySwapped(const UefFile& file);

// How long the tape plays from its first chunk to its last, in seconds.
double TapePlayingSeconds(const UefFile& file);

}  // namespace kestrove
