#pragma once

#include <cstdint>
#include <vector>

#include "core/ExpansionPort.h"
#include "core/Result.h"

namespace kestrove {

class FloppyDrive;

// The Western Digital WD1770 floppy disc controller: command/status, track, sector and data
// registers, the motor line, and the transfer of bytes to and from the selected drive at the
// FM or MFM rate that the density input chooses.
//
// The chip runs lazily: every access carries its cycle, and the chip first catches up to it,
// acting out whatever its command did in between (steps, searches, bytes arriving, the end of
// the command). NextEvent says when something it shows (Busy, DRQ, INTRQ, the motor) will next
// change by itself, for a caller that wants to be told.
class Wd1770 {
public:
    // Register numbers (address - &FCC4 on the Plus 3).
    enum Register : int { kCommandStatus = 0, kTrack = 1, kSector = 2, kData = 3 };

    // Status bits. Type I commands (restore, seek, step) and a force interrupt when idle show
    // the first set; the others the second.
    static constexpr std::uint8_t kStatusBusy = 0x01;
    static constexpr std::uint8_t kStatusIndex = 0x02;        // type I
    static constexpr std::uint8_t kStatusDataRequest = 0x02;  // types II and III
    static constexpr std::uint8_t kStatusTrack0 = 0x04;       // type I
    static constexpr std::uint8_t kStatusLostData = 0x04;     // types II and III
    static constexpr std::uint8_t kStatusCrcError = 0x08;
    static constexpr std::uint8_t kStatusNotFound = 0x10;     // seek error (type I), record not found
    static constexpr std::uint8_t kStatusSpunUp = 0x20;       // type I
    static constexpr std::uint8_t kStatusDeleted = 0x20;      // record type: a deleted data mark was read
    static constexpr std::uint8_t kStatusWriteProtect = 0x40;
    static constexpr std::uint8_t kStatusMotorOn = 0x80;

    // Timing, in 2 MHz cycles. Bytes: 64 us FM, 32 us MFM. Steps at the rates r1 r0 choose.
    static constexpr Cycles kFmByteCycles = 128;
    static constexpr Cycles kMfmByteCycles = 64;
    static constexpr Cycles kStepCycles[4] = {12000, 24000, 40000, 60000};  // 6, 12, 20, 30 ms
    static constexpr Cycles kSettleCycles = 60000;                          // 30 ms (E, and verify)
    static constexpr int kSpinUpIndexPulses = 6;
    static constexpr int kMotorOffIndexPulses = 10;
    static constexpr int kSearchIndexPulses = 5;  // record not found after this many turns

    Wd1770() = default;

    // The drive the control latch selects (none: nullptr), the side and the density input
    // (true: double density, MFM). A change while a command waits on the disc makes it look again
    // from `now`.
    void SelectDrive(FloppyDrive* drive, Cycles now);
    void SetSide(int side, Cycles now);
    void SetDoubleDensity(bool mfm, Cycles now);
    // After a snapshot is restored: the drive the latch selects, with no other effect.
    void RestoreDrive(FloppyDrive* drive) { drive_ = drive; }
    // The disc in the selected drive was changed.
    void MediaChanged(Cycles now);
    // The master reset input (active low): held, the chip stops, shows status 0, holds the
    // sector register at 1 and ignores commands.
    void SetReset(bool held, Cycles now);

    std::uint8_t Read(int reg, Cycles now);
    void Write(int reg, std::uint8_t value, Cycles now);
    // What a read would give, without its effects (it does not catch up).
    std::uint8_t Peek(int reg) const;

    // Catches up to `now`.
    void Update(Cycles now);
    // The next cycle at which the chip's outputs change by themselves; kNever if none will.
    Cycles NextEvent() const;

    bool Busy() const { return busy_; }
    bool Intrq() const { return intrq_; }
    bool Drq() const { return drq_; }
    bool MotorOn() const { return motorOn_; }
    bool DoubleDensity() const { return mfm_; }
    int Side() const { return side_; }

    // The chip's state for a snapshot, and its restoration at cycle `now` (a reason when the
    // bytes are not one). A machine whose clock reads differently from the one saved gets the
    // chip's pending events moved on by whole turns of the disc, so that what passes under the
    // head stays where it was and nothing pending falls in the past.
    std::vector<std::uint8_t> SaveState() const;
    [[nodiscard]] Status LoadState(const std::vector<std::uint8_t>& bytes, Cycles now);

private:
    enum class Phase : std::uint8_t {
        kIdle,
        kSpinUp,        // waiting for index pulses before acting
        kSettle,        // the E delay of types II and III
        kStep,          // type I: the next step (or the end of stepping)
        kVerify,        // type I: looking for an ID field of the track register's track
        kSearch,        // type II: looking for the sector; type III read address: for any ID
        kFoundId,       // the ID field has passed the head
        kReadByte,      // a byte of a sector (or of an ID field) has been read
        kReadCrc,       // the data field's CRC has passed
        kWriteFirst,    // write sector: the first byte had to be there by now
        kWriteByte,     // write sector: the next byte goes on the disc now
        kWriteTrackWait,   // write track: the first byte had to be there by now
        kWriteTrackByte,   // write track: the next byte goes on the disc now
        kReadTrackByte,    // read track: a byte has passed the head
        kEnd,           // the command ends
    };
    enum class Command : std::uint8_t {
        kNone, kRestore, kSeek, kStep, kReadSector, kWriteSector, kReadAddress, kReadTrack, kWriteTrack,
    };

    void StartCommand(std::uint8_t command, Cycles now);
    void ForceInterrupt(std::uint8_t command, Cycles now);
    void RunPhase();
    void AfterSpinUp();
    void StartSearch(Cycles from);
    void StepOrFinish();
    void NextSectorOrFinish(Cycles t);
    std::uint8_t TakeByteToWrite();
    void FinishCommand(Cycles at, std::uint8_t bits = 0);
    void Stop(Cycles now);
    void Verify(Cycles from);
    void Resume(Cycles now);
    struct Found {
        bool found = false;
        std::uint64_t mark = 0;  // the ID address mark's byte
    };
    Found SearchId(std::uint64_t from, bool matchSector, bool anyId);
    void StartMotor(Cycles now);
    void BeginWatchingMotor(Cycles from);

    Cycles ByteCycles() const { return mfm_ ? kMfmByteCycles : kFmByteCycles; }
    // The byte of the track (counted from the start of time) whose last bit passes at or after `t`.
    std::uint64_t ByteAt(Cycles t) const { return (t + ByteCycles() - 1) / ByteCycles(); }
    Cycles TimeOfByte(std::uint64_t byte) const { return byte * ByteCycles(); }
    Cycles IndexPulsesAfter(Cycles from, int count) const;
    bool DiscReadable() const;
    std::uint8_t TrackByte(std::uint64_t byte) const;
    void WriteTrackByte(std::uint64_t byte, std::uint8_t value, bool mark);
    std::uint8_t ComposeStatus(Cycles now) const;
    int SectorBytes() const;

    FloppyDrive* drive_ = nullptr;
    int side_ = 0;
    bool mfm_ = true;
    bool resetHeld_ = false;

    // Registers.
    std::uint8_t statusBits_ = 0;  // the bits the command set; busy, DRQ and the live type I bits are added
    std::uint8_t track_ = 0;
    std::uint8_t sector_ = 0;
    std::uint8_t data_ = 0;
    std::uint8_t command_ = 0;
    bool typeIStatus_ = true;
    bool busy_ = false;
    bool drq_ = false;
    bool intrq_ = false;
    bool motorOn_ = false;
    bool spunUp_ = false;

    // The command under way.
    Command kind_ = Command::kNone;
    Phase phase_ = Phase::kIdle;
    Cycles phaseAt_ = ExpansionPort::kNever;
    int direction_ = 1;       // the last step's: +1 in, -1 out
    int steps_ = 0;
    std::uint64_t position_ = 0;  // a byte of the track, counted from the start of time
    int count_ = 0;               // bytes moved so far
    int length_ = 0;              // bytes to move
    Cycles deadline_ = ExpansionPort::kNever;  // record not found at this cycle
    std::uint64_t dataMark_ = 0;  // read sector: where the data mark was
    std::uint16_t crc_ = 0;
    bool crcSecondByte_ = false;  // write track: the second CRC byte comes next
    bool spinUpWait_ = false;     // the motor was started by this command, which waits for it
    bool wroteTrack_ = false;     // the command has written on the track since the last report
    bool interruptAtEnd_ = true;
    std::uint8_t endBits_ = 0;    // status bits the command's end adds
    std::uint8_t idBytes_[6] = {};  // the ID field found: track, side, sector, length code, CRC
    bool idCrcGood_ = false;
    Cycles now_ = 0;              // the last cycle caught up to

    // The motor stops after this many index pulses without a command.
    Cycles motorOffAt_ = ExpansionPort::kNever;
    // Force interrupt &D4: INTRQ at this index pulse.
    Cycles indexInterruptAt_ = ExpansionPort::kNever;
};

}  // namespace kestrove
