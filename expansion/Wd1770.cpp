/*
 * Emulates a WD1770 floppy disc controller lazily: each register access or wiring change first
 * calls Update, which plays every due event in time order up to that cycle. A command written to
 * the command register becomes a kind_ plus a phase_ due at phaseAt_; RunPhase handles one phase
 * and sets the next, going from spin-up through stepping or settling to searching, byte-by-byte
 * transfer and kEnd, which sets the status and INTRQ. Disc bytes are named by absolute byte counts
 * that wrap on the track's size, so a transfer can run across the index. Motor-off and
 * index-interrupt times run beside the phases, and snapshots carry the whole state with times
 * moved by whole turns.
 */
#include "expansion/Wd1770.h"

#include <algorithm>

#include "expansion/FloppyDrive.h"
#include "expansion/StateBytes.h"
#include "media/DiscTrack.h"

namespace kestrove {

namespace {

constexpr Cycles kNever = ExpansionPort::kNever;

// Commands: the high bits.
constexpr std::uint8_t kCommandForceInterrupt = 0xD0;
// Force interrupt is told apart by the high nibble alone; its low nibble holds the conditions, of
// which kForceAtIndex and kForceNow are acted on.
constexpr std::uint8_t kCommandGroupMask = 0xF0;
// Flag bits: h (no spin-up), V (verify), u (update the track register), m (multiple sectors), E
// (settle), a0 (deleted data mark), r1 r0 (step rate).
constexpr std::uint8_t kFlagNoSpinUp = 0x08;
constexpr std::uint8_t kFlagVerify = 0x04;
constexpr std::uint8_t kFlagUpdate = 0x10;
// The same bit as kFlagUpdate: step reads it as u, while read and write sector read it as m, so
// which applies depends on kind_.
constexpr std::uint8_t kFlagMultiple = 0x10;
// The same bit as kFlagVerify: restore, seek and step read it as V in StepOrFinish, the other
// commands as E in AfterSpinUp.
constexpr std::uint8_t kFlagSettle = 0x04;
constexpr std::uint8_t kFlagDeletedMark = 0x01;
// Indexes kStepCycles, the delay from one step to the next.
constexpr std::uint8_t kStepRateMask = 0x03;
// Force interrupt: I2 at the next index pulse, I3 at once.
constexpr std::uint8_t kForceAtIndex = 0x04;
constexpr std::uint8_t kForceNow = 0x08;

// A restore gives up when track 0 has not appeared after this many steps.
constexpr int kRestoreStepLimit = 255;
// Busy falls and INTRQ rises 32 us after the command's last event.
constexpr Cycles kCommandEndCycles = 64;
// Write sector: the first byte is asked for 2 bytes after the ID field and must be there when
// the chip starts the data field's preamble, 11 bytes (FM) or 22 (MFM) after the ID field; the
// preamble is 6 x &00 (FM) or 12 x &00 and three syncs (MFM), as a formatter leaves it.
constexpr int kFmWriteGapBytes = 11;
constexpr int kMfmWriteGapBytes = 22;
constexpr int kFmPreambleZeros = 6;
constexpr int kMfmPreambleZeros = 12;
// Write track: the first byte must come within 3 byte times.
constexpr int kWriteTrackFirstByteBytes = 3;
// Write track's special bytes.
constexpr std::uint8_t kWriteSync = 0xF5;       // MFM: &A1 with a missing clock, CRC preset
constexpr std::uint8_t kWriteIndexSync = 0xF6;  // MFM: &C2 with a missing clock
constexpr std::uint8_t kWriteCrc = 0xF7;        // both: the two CRC bytes
constexpr std::uint8_t kFmIndexMark = 0xFC;
constexpr std::uint8_t kMfmIndexSync = 0xC2;
constexpr std::uint8_t kGapAfterCrc = 0xFF;
// Phases that act once the ID field has passed wait for TimeOfByte(mark + kIdFieldEnd).
constexpr int kIdFieldEnd = 1 + kIdFieldBytes + kCrcBytes;  // from the mark to just after the CRC

}  // namespace

// --- the wiring ---------------------------------------------------------------------------------

void Wd1770::SelectDrive(FloppyDrive* drive, Cycles now) {
    // Events due before the change run against the old drive first; Resume then re-times any wait
    // against the new one.
    Update(now);
    if (drive == drive_) return;
    drive_ = drive;
    Resume(now);
}

void Wd1770::SetSide(int side, Cycles now) {
    Update(now);
    // Only bit 0 counts, so side 2 selects side 0 and side 3 side 1.
    if (side_ == (side & 1)) return;
    side_ = side & 1;
    Resume(now);
}

void Wd1770::SetDoubleDensity(bool mfm, Cycles now) {
    Update(now);
    if (mfm_ == mfm) return;
    mfm_ = mfm;
    Resume(now);
}

// Nothing of the chip's own changes, but a different disc means new index pulses and new tracks to
// wait for.
void Wd1770::MediaChanged(Cycles now) {
    Update(now);
    Resume(now);
}

// What the chip waits for has changed: index pulses start or stop, another track passes the
// head. A wait on index pulses starts counting again, and a search looks again from now.
void Wd1770::Resume(Cycles now) {
    switch (phase_) {
        case Phase::kSpinUp:
            // The spin-up count of index pulses starts again from now; with no disc
            // IndexPulsesAfter gives kNever and the wait lasts until one arrives.
            if (spinUpWait_) phaseAt_ = IndexPulsesAfter(now, kSpinUpIndexPulses);
            break;
        case Phase::kSearch:
        case Phase::kFoundId:
            // Only commands that search for ID fields restart here, with a fresh deadline counted
            // from now.
            if (kind_ == Command::kReadSector || kind_ == Command::kWriteSector || kind_ == Command::kReadAddress)
                StartSearch(now);
            break;
        case Phase::kVerify:
            // A verify waiting for ever, having had no index pulses, searches again; one still
            // settling keeps its time.
            if (phaseAt_ == kNever || phaseAt_ < now) Verify(now);
            break;
        case Phase::kWriteTrackByte:
        case Phase::kReadTrackByte:
            // A read or write track waiting for an index pulse it could not see takes the new
            // drive's next one.
            if (phaseAt_ == kNever) phaseAt_ = drive_ ? drive_->NextIndexEdge(now) : kNever;
            break;
        default: break;
    }
    // While idle, the motor-off count of index pulses starts again from now.
    if (phase_ == Phase::kIdle && motorOn_) BeginWatchingMotor(now);
    // A pending index interrupt (force interrupt I2) moves to the new drive's next index edge, or
    // is dropped with no drive.
    if (indexInterruptAt_ != kNever) indexInterruptAt_ = drive_ ? drive_->NextIndexEdge(now) : kNever;
}

void Wd1770::SetReset(bool held, Cycles now) {
    Update(now);
    // Only the moment reset is first held clears the chip; holding it longer changes nothing more.
    // A track written partway is handed to the drive first; the track and data registers keep
    // their values and the sector register becomes 1.
    if (held && !resetHeld_) {
        if (wroteTrack_ && drive_) drive_->TrackWritten(side_, now);
        wroteTrack_ = false;
        phase_ = Phase::kIdle;
        phaseAt_ = kNever;
        kind_ = Command::kNone;
        busy_ = drq_ = intrq_ = false;
        motorOn_ = spunUp_ = false;
        motorOffAt_ = indexInterruptAt_ = kNever;
        statusBits_ = 0;
        typeIStatus_ = true;
        sector_ = 1;
    }
    resetHeld_ = held;
}

// --- registers ----------------------------------------------------------------------------------

std::uint8_t Wd1770::ComposeStatus(Cycles now) const {
    if (resetHeld_) return 0;
    std::uint8_t status = statusBits_;
    if (busy_) status |= kStatusBusy;
    if (motorOn_) status |= kStatusMotorOn;
    if (typeIStatus_) {
        if (spunUp_) status |= kStatusSpunUp;
        if (drive_ && drive_->WriteProtectSensor()) status |= kStatusWriteProtect;
        // Track 0 and the index hole follow the drive while the motor turns.
        if (motorOn_ && drive_) {
            if (drive_->Track0()) status |= kStatusTrack0;
            if (drive_->Index(now)) status |= kStatusIndex;
        }
    } else if (drq_) {
        status |= kStatusDataRequest;
    }
    return status;
}

std::uint8_t Wd1770::Read(int reg, Cycles now) {
    Update(now);
    // Only the low two address bits are decoded, so the four registers repeat through the range.
    switch (reg & 3) {
        case kCommandStatus: {
            const std::uint8_t status = ComposeStatus(now);
            // Reading the status acknowledges the interrupt.
            intrq_ = false;
            return status;
        }
        case kTrack: return track_;
        case kSector: return sector_;
        default:
            // Taking the data byte drops DRQ, which is how RunPhase tells whether the program kept
            // up; a program that is late gets lost data.
            drq_ = false;
            return data_;
    }
}

std::uint8_t Wd1770::Peek(int reg) const {
    switch (reg & 3) {
        // Const and without side effects: shows the status as at now_, the cycle the chip was last
        // run to, and clears neither INTRQ nor DRQ.
        case kCommandStatus: return ComposeStatus(now_);
        case kTrack: return track_;
        case kSector: return sector_;
        default: return data_;
    }
}

void Wd1770::Write(int reg, std::uint8_t value, Cycles now) {
    Update(now);
    switch (reg & 3) {
        case kCommandStatus:
            // Under reset command writes are dropped, as are sector writes below; the track and
            // data registers still take writes.
            if (resetHeld_) return;
            intrq_ = false;
            // Force interrupt is taken even while busy; any other command only when idle.
            if ((value & kCommandGroupMask) == kCommandForceInterrupt) ForceInterrupt(value, now);
            else if (!busy_) StartCommand(value, now);  // a command written while busy is ignored
            break;
        case kTrack: track_ = value; break;
        case kSector:
            if (!resetHeld_) sector_ = value;
            break;
        default:
            data_ = value;
            // Dropping DRQ tells a write command that its next byte has come (see
            // TakeByteToWrite).
            drq_ = false;
            break;
    }
}

// --- time ---------------------------------------------------------------------------------------

Cycles Wd1770::IndexPulsesAfter(Cycles from, int count) const {
    // Index pulses fall on every multiple of kRevolutionCycles from cycle 0; this gives the
    // count-th after the turn holding `from`. With a 1000-cycle revolution, from 2500 and count 6
    // give 8000, the sixth pulse after; with no drive or no disc there are none and it is kNever.
    if (!drive_ || !drive_->HasDisc()) return kNever;
    return (from / FloppyDrive::kRevolutionCycles + static_cast<Cycles>(count)) * FloppyDrive::kRevolutionCycles;
}

Cycles Wd1770::NextEvent() const {
    // The earliest of the events Update plays; phaseAt_ counts only while a command is under way.
    Cycles next = std::min(motorOffAt_, indexInterruptAt_);
    if (phase_ != Phase::kIdle) next = std::min(next, phaseAt_);
    return next;
}

void Wd1770::Update(Cycles now) {
    // Plays events one at a time, recomputing the earliest after each, because RunPhase often
    // schedules the next phase for the same or a nearby cycle. At equal times the index interrupt
    // goes first, then motor off, then the phase; now_ follows each event's time.
    for (;;) {
        const Cycles phaseAt = phase_ == Phase::kIdle ? kNever : phaseAt_;
        const Cycles next = std::min({phaseAt, motorOffAt_, indexInterruptAt_});
        if (next > now) break;
        now_ = next;
        if (next == indexInterruptAt_) {
            intrq_ = true;
            indexInterruptAt_ = kNever;
        } else if (next == motorOffAt_) {
            motorOn_ = spunUp_ = false;
            motorOffAt_ = kNever;
        } else {
            RunPhase();
        }
    }
    // now_ never moves back, even when an earlier `now` is given.
    now_ = std::max(now_, now);
}

void Wd1770::StartMotor(Cycles now) {
    // A motor already turning loses any pending switch-off; it is counted again from when the
    // command ends.
    motorOn_ = true;
    motorOffAt_ = kNever;
}

void Wd1770::BeginWatchingMotor(Cycles from) {
    // The motor stops after kMotorOffIndexPulses index pulses from `from`, when Update clears
    // motor-on and spun-up; with no disc it never stops by itself.
    motorOffAt_ = motorOn_ ? IndexPulsesAfter(from, kMotorOffIndexPulses) : kNever;
}

// --- the disc -----------------------------------------------------------------------------------

bool Wd1770::DiscReadable() const {
    // A track recorded in the other density shows no marks and no data.
    return drive_ && drive_->HasDisc() &&
           drive_->TrackUnderHead(side_).encoding == (mfm_ ? DiscEncoding::kMfm : DiscEncoding::kFm);
}

// An unreadable track reads as 0. The absolute byte count wraps on the track's length: on a
// 3125-byte track, byte 6255 is its byte 5.
std::uint8_t Wd1770::TrackByte(std::uint64_t byte) const {
    if (!DiscReadable()) return 0;
    const DiscTrack& track = drive_->TrackUnderHead(side_);
    return track.bytes[static_cast<std::size_t>(byte % static_cast<std::uint64_t>(track.size()))];
}

// Writes even into a track of the other density, recording the mark flag in track.marks.
// wroteTrack_ makes Stop, reset or kEnd hand the track to the drive if the command has not.
void Wd1770::WriteTrackByte(std::uint64_t byte, std::uint8_t value, bool mark) {
    if (!drive_ || !drive_->HasDisc()) return;
    DiscTrack& track = drive_->TrackUnderHead(side_);
    const std::size_t at = static_cast<std::size_t>(byte % static_cast<std::uint64_t>(track.size()));
    track.bytes[at] = value;
    track.marks[at] = mark ? 1 : 0;
    wroteTrack_ = true;
}

// The length comes from the size code of the ID field SearchId last found.
int Wd1770::SectorBytes() const { return SectorBytesFromCode(idBytes_[3]); }

// Walks the ID marks forward from absolute byte `from`, turning each mark's place in the track
// back into an absolute byte: from 10000 on a 3125-byte track is byte 625, and a mark at 700 is
// absolute byte 10075. It fails on an unreadable track, with no mark, or when an ID field would
// end after deadline_.
Wd1770::Found Wd1770::SearchId(std::uint64_t from, bool matchSector, bool anyId) {
    if (!DiscReadable()) return {};
    const DiscTrack& track = drive_->TrackUnderHead(side_);
    const std::uint64_t size = static_cast<std::uint64_t>(track.size());
    for (std::uint64_t at = from;;) {
        const int within = static_cast<int>(at % size);
        const std::optional<int> mark = FindMark(track, within, IsIdMark);
        if (!mark) return {};
        const std::uint64_t markByte = at + static_cast<std::uint64_t>(*mark - within);
        if (TimeOfByte(markByte + kIdFieldEnd) > deadline_) return {};
        const IdField id = ReadIdField(track, static_cast<int>(markByte % size));
        // The next look starts past this mark, so a rejected ID is not found again.
        at = markByte + 1;
        // anyId (read address) takes the first ID field as it is, bad CRC and all; otherwise the
        // track, and with matchSector the sector, must match the registers.
        if (!anyId) {
            if (id.track != track_ || (matchSector && id.sector != sector_)) continue;
            // A damaged ID field of the sector wanted is noted, and the search goes on.
            if (!id.crcGood) {
                statusBits_ |= kStatusCrcError;
                continue;
            }
            statusBits_ &= static_cast<std::uint8_t>(~kStatusCrcError);
        }
        // The found field is kept for read address and SectorBytes, its two CRC bytes as they lie
        // on the track, wrapping past its end.
        idBytes_[0] = id.track;
        idBytes_[1] = id.side;
        idBytes_[2] = id.sector;
        idBytes_[3] = id.sizeCode;
        const std::size_t crcAt = static_cast<std::size_t>((markByte + 1 + kIdFieldBytes) % size);
        idBytes_[4] = track.bytes[crcAt];
        idBytes_[5] = track.bytes[(crcAt + 1) % size];
        idCrcGood_ = id.crcGood;
        return {true, markByte};
    }
}

// --- commands -----------------------------------------------------------------------------------

void Wd1770::StartCommand(std::uint8_t command, Cycles now) {
    // A new command clears the status bits, any pending index interrupt and any motor-off count.
    command_ = command;
    busy_ = true;
    drq_ = false;
    statusBits_ = 0;
    endBits_ = 0;
    interruptAtEnd_ = true;
    indexInterruptAt_ = kNever;
    motorOffAt_ = kNever;
    steps_ = 0;
    // Decoded from the high nibble; &2-&3 steps in direction_ as the last step or seek left it. &D
    // never arrives here, as Write hands it to ForceInterrupt, so the default is &F.
    switch (command >> 4) {
        case 0x0: kind_ = Command::kRestore; break;
        case 0x1: kind_ = Command::kSeek; break;
        case 0x2: case 0x3: kind_ = Command::kStep; break;
        case 0x4: case 0x5: kind_ = Command::kStep; direction_ = 1; break;
        case 0x6: case 0x7: kind_ = Command::kStep; direction_ = -1; break;
        case 0x8: case 0x9: kind_ = Command::kReadSector; break;
        case 0xA: case 0xB: kind_ = Command::kWriteSector; break;
        case 0xC: kind_ = Command::kReadAddress; break;
        case 0xE: kind_ = Command::kReadTrack; break;
        default: kind_ = Command::kWriteTrack; break;
    }
    typeIStatus_ = kind_ == Command::kRestore || kind_ == Command::kSeek || kind_ == Command::kStep;
    // With the motor off the chip starts it and, unless told not to (h), waits six turns.
    spinUpWait_ = !motorOn_ && !(command & kFlagNoSpinUp);
    if (!motorOn_) StartMotor(now);
    phase_ = Phase::kSpinUp;
    // Without a wait the phase is due at once and runs at the next Update.
    phaseAt_ = spinUpWait_ ? IndexPulsesAfter(now, kSpinUpIndexPulses) : now;
}

void Wd1770::ForceInterrupt(std::uint8_t command, Cycles now) {
    if (busy_) {
        // The command stops where it is; its status stays, without Busy, and (unless asked
        // for below) with no interrupt.
        Stop(now);
    } else {
        typeIStatus_ = true;
        statusBits_ = 0;
    }
    // I3 raises INTRQ at once and I2 schedules it at the drive's next index edge; with neither, a
    // pending index interrupt is cancelled.
    if (command & kForceNow) intrq_ = true;
    indexInterruptAt_ = (command & kForceAtIndex) && drive_ ? drive_->NextIndexEdge(now) : kNever;
}

void Wd1770::Stop(Cycles now) {
    // A track written partway is handed to the drive before the chip goes idle, and the motor-off
    // count starts from now.
    if (wroteTrack_ && drive_) drive_->TrackWritten(side_, now);
    wroteTrack_ = false;
    phase_ = Phase::kIdle;
    phaseAt_ = kNever;
    busy_ = drq_ = false;
    BeginWatchingMotor(now);
}

void Wd1770::FinishCommand(Cycles at, std::uint8_t bits) {
    // The bits reach the status only when kEnd runs at `at`, so Busy stays up until then: a failed
    // search holds Busy until its deadline.
    endBits_ |= bits;
    phase_ = Phase::kEnd;
    phaseAt_ = at;
}

void Wd1770::StartSearch(Cycles from) {
    // The search gets kSearchIndexPulses index pulses from `from`; a deadline of kNever (no disc)
    // never times out.
    deadline_ = IndexPulsesAfter(from, kSearchIndexPulses);
    // Read address takes any ID field; read and write sector need the sector register's number
    // too.
    const Found found = SearchId(ByteAt(from), kind_ != Command::kReadAddress, kind_ == Command::kReadAddress);
    if (found.found) {
        position_ = found.mark;
        phase_ = Phase::kFoundId;
        // Read address hands the ID field over as it passes; the others act once it has.
        phaseAt_ = TimeOfByte(found.mark + (kind_ == Command::kReadAddress ? 1 : kIdFieldEnd));
    } else if (deadline_ == kNever) {
        // No index pulses to count: the chip waits for ever (or until the disc changes).
        phase_ = Phase::kSearch;
        phaseAt_ = kNever;
    } else {
        FinishCommand(deadline_, kStatusNotFound);
    }
}

void Wd1770::Verify(Cycles from) {
    phase_ = Phase::kVerify;
    // Verify looks for any ID field of the track register's track, whatever its sector.
    deadline_ = IndexPulsesAfter(from, kSearchIndexPulses);
    const Found found = SearchId(ByteAt(from), false, false);
    // The command ends 32 us after that ID field has passed; without one it ends with not found at
    // the deadline, or, with no index pulses, waits until Resume starts it again.
    if (found.found) FinishCommand(TimeOfByte(found.mark + kIdFieldEnd) + kCommandEndCycles);
    else if (deadline_ == kNever) phaseAt_ = kNever;
    else FinishCommand(deadline_, kStatusNotFound);
}

void Wd1770::StepOrFinish() {
    // t is the cycle this step was due, so steps stay spaced by exactly the rate's step time
    // whenever Update runs.
    const Cycles t = phaseAt_;
    const Cycles stepTime = kStepCycles[command_ & kStepRateMask];
    bool stepping = false;
    if (kind_ == Command::kStep) {
        // A step command takes a single step (steps_ is 0 on the first call) and changes the track
        // register only with u; on the next call it goes on to verify or end.
        if (steps_ == 0) {
            if (command_ & kFlagUpdate) track_ = static_cast<std::uint8_t>(track_ + direction_);
            if (drive_) drive_->Step(direction_);
            stepping = true;
        }
    } else if (track_ != data_) {
        direction_ = data_ > track_ ? 1 : -1;
        // Track 0 is tested before each step out, so a restore starting on track 0 takes no step.
        // From physical track 40 it steps 40 times, the register going from &FF to &D7, then sets
        // it to 0; a seek outward also stops here on track 0 whatever the data register holds.
        if (direction_ < 0 && drive_ && drive_->Track0()) {
            // Track 0 seen while stepping out: the head is home.
            track_ = 0;
        } else if (kind_ == Command::kRestore && steps_ >= kRestoreStepLimit) {
            // After 255 steps without track 0, a restore gives up.
            FinishCommand(t + kCommandEndCycles, kStatusNotFound);
            return;
        } else {
            track_ = static_cast<std::uint8_t>(track_ + direction_);
            if (drive_) drive_->Step(direction_);
            stepping = true;
        }
    }
    if (stepping) {
        ++steps_;
        phaseAt_ = t + stepTime;
        return;
    }
    // After the last step, V sends the command to verify once the head settles; otherwise it ends
    // 32 us after the last step's time.
    if (command_ & kFlagVerify) {
        // The head settles, then an ID field must show the track register's track.
        phase_ = Phase::kVerify;
        phaseAt_ = t + kSettleCycles;
        return;
    }
    FinishCommand(t + kCommandEndCycles);
}

void Wd1770::AfterSpinUp() {
    const Cycles t = phaseAt_;
    // Spun up is reported only when the full spin-up wait was made; with the motor already on, or
    // with h, it stays as it was.
    if (spinUpWait_) spunUp_ = true;
    spinUpWait_ = false;
    switch (kind_) {
        case Command::kRestore:
            // A seek to 0 from a track register of &FF: it ends when track 0 is seen.
            track_ = 0xFF;
            data_ = 0;
            [[fallthrough]];
        case Command::kSeek:
        case Command::kStep:
            phase_ = Phase::kStep;
            phaseAt_ = t;
            return;
        default:
            phase_ = Phase::kSettle;
            // Read and write commands wait to settle only when E is set, then search or start the
            // track.
            phaseAt_ = (command_ & kFlagSettle) ? t + kSettleCycles : t;
            return;
    }
}

// After a sector: the next one for a multiple-sector command, else the end.
void Wd1770::NextSectorOrFinish(Cycles t) {
    // With m the sector register counts on and the search starts from t; the chain ends when the
    // next number is not found, so a multiple-sector command ends with not found unless an error
    // stops it sooner. The register wraps from &FF to 0.
    if (command_ & kFlagMultiple) {
        sector_ = static_cast<std::uint8_t>(sector_ + 1);
        StartSearch(t);
    } else {
        FinishCommand(t + kCommandEndCycles);
    }
}

// The byte the program gave for writing; a program too slow to give one gets a zero written
// instead, and lost data, and the write goes on.
std::uint8_t Wd1770::TakeByteToWrite() {
    // DRQ still up means nothing was written to the data register since the byte was asked for.
    if (!drq_) return data_;
    statusBits_ |= kStatusLostData;
    return 0;
}

void Wd1770::RunPhase() {
    // t is the cycle the phase was due, not the current access, so each next time counts from when
    // the last event happened.
    const Cycles t = phaseAt_;
    switch (phase_) {
        case Phase::kIdle: return;
        case Phase::kSpinUp: AfterSpinUp(); return;
        case Phase::kStep: StepOrFinish(); return;
        case Phase::kVerify: Verify(t); return;
        case Phase::kSettle: {
            const bool writes = kind_ == Command::kWriteSector || kind_ == Command::kWriteTrack;
            // With no drive, a write is refused as write protected.
            if (writes && (!drive_ || drive_->WriteProtected(side_))) {
                FinishCommand(t + kCommandEndCycles, kStatusWriteProtect);
                return;
            }
            if (kind_ == Command::kWriteTrack) {
                drq_ = true;
                phase_ = Phase::kWriteTrackWait;
                // The program has three byte times to give the first byte, or the command ends
                // with lost data and nothing written.
                phaseAt_ = t + kWriteTrackFirstByteBytes * ByteCycles();
            } else if (kind_ == Command::kReadTrack) {
                // From one index pulse to the next, the byte straight after the pulse included.
                const Cycles edge = drive_ ? drive_->NextIndexEdge(t) : kNever;
                // position_ is the byte under the head at the index edge, and byte n is handed
                // over at TimeOfByte(n + 1). With no index edge the phase waits until Resume finds
                // one.
                position_ = edge == kNever ? 0 : edge / ByteCycles();
                count_ = 0;
                // One nominal turn of bytes for the density, whatever the track holds.
                length_ = mfm_ ? kMfmTrackBytes : kFmTrackBytes;
                phase_ = Phase::kReadTrackByte;
                phaseAt_ = edge == kNever ? kNever : TimeOfByte(position_ + 1);
            } else {
                StartSearch(t);
            }
            return;
        }
        case Phase::kSearch: StartSearch(t); return;
        case Phase::kFoundId: {
            const std::uint64_t idEnd = position_ + kIdFieldEnd;
            // Read address hands over the six bytes kept in idBytes_, the first once the byte
            // after the mark has passed.
            if (kind_ == Command::kReadAddress) {
                count_ = 0;
                length_ = static_cast<int>(sizeof idBytes_);
                position_ += 1;
                phase_ = Phase::kReadByte;
                phaseAt_ = TimeOfByte(position_ + 1);
                return;
            }
            if (kind_ == Command::kWriteSector) {
                // DRQ asks for the first byte now; kWriteFirst comes when the data field's
                // preamble must start.
                drq_ = true;
                phase_ = Phase::kWriteFirst;
                phaseAt_ = TimeOfByte(idEnd + (mfm_ ? kMfmWriteGapBytes : kFmWriteGapBytes));
                return;
            }
            // The track became unreadable after the ID was found: search again from now.
            if (!DiscReadable()) {
                StartSearch(t);
                return;
            }
            // Read sector: the data mark must follow within the window, or the search goes on.
            const DiscTrack& track = drive_->TrackUnderHead(side_);
            const std::uint64_t size = static_cast<std::uint64_t>(track.size());
            const int within = static_cast<int>(idEnd % size);
            const std::optional<int> mark = FindMark(track, within, IsDataMark);
            // DataMarkWindow bounds how far past the ID field the data mark may lie; beyond it, or
            // with none, the next matching ID is looked for from the end of this one, under the
            // same deadline.
            if (!mark || *mark - within > DataMarkWindow(track.encoding)) {
                const Cycles saved = deadline_;
                const Found next = SearchId(idEnd, true, false);
                deadline_ = saved;
                if (next.found) {
                    position_ = next.mark;
                    phaseAt_ = TimeOfByte(next.mark + kIdFieldEnd);
                } else {
                    FinishCommand(deadline_, kStatusNotFound);
                }
                return;
            }
            dataMark_ = idEnd + static_cast<std::uint64_t>(*mark - within);
            // A deleted data mark sets the deleted flag, and the sector is read all the same.
            if (track.bytes[static_cast<std::size_t>(dataMark_ % size)] == kDeletedDataMark) statusBits_ |= kStatusDeleted;
            // The data starts after the mark; its byte n is handed over at TimeOfByte(position_ +
            // n + 1).
            position_ = dataMark_ + 1;
            count_ = 0;
            length_ = SectorBytes();
            phase_ = Phase::kReadByte;
            phaseAt_ = TimeOfByte(position_ + 1);
            return;
        }
        case Phase::kReadByte: {
            const std::uint8_t byte =
                kind_ == Command::kReadAddress ? idBytes_[count_] : TrackByte(position_ + static_cast<std::uint64_t>(count_));
            // The program had not taken the last byte: it is lost, and the read goes on.
            if (drq_) statusBits_ |= kStatusLostData;
            data_ = byte;
            drq_ = true;
            ++count_;
            if (count_ < length_) {
                phaseAt_ = TimeOfByte(position_ + static_cast<std::uint64_t>(count_) + 1);
            } else if (kind_ == Command::kReadAddress) {
                // Read address ends by copying the ID's track number into the sector register, and
                // reports a bad ID CRC.
                sector_ = idBytes_[0];
                FinishCommand(t + kCommandEndCycles, idCrcGood_ ? 0 : kStatusCrcError);
            } else {
                // Read sector waits until the two CRC bytes have passed before checking them.
                phase_ = Phase::kReadCrc;
                phaseAt_ = TimeOfByte(position_ + static_cast<std::uint64_t>(length_) + kCrcBytes);
            }
            return;
        }
        case Phase::kReadCrc: {
            bool good = false;
            if (DiscReadable()) {
                const DiscTrack& track = drive_->TrackUnderHead(side_);
                // The check covers the field from the data mark through length_ bytes; a bad one
                // ends the command, even partway through a multiple-sector read.
                good = FieldCrcGood(track, static_cast<int>(dataMark_ % static_cast<std::uint64_t>(track.size())), length_);
            }
            if (!good) FinishCommand(t + kCommandEndCycles, kStatusCrcError);
            else NextSectorOrFinish(t);
            return;
        }
        case Phase::kWriteFirst: {
            if (drq_) {
                // Nothing came for the first byte: nothing is written.
                FinishCommand(t + kCommandEndCycles, kStatusLostData);
                return;
            }
            // The preamble begins at the byte under the head at t, over what the formatter left
            // there.
            std::uint64_t at = ByteAt(t);
            // The CRC covers the syncs (MFM) and the mark, then every data byte.
            crc_ = kCrcPreset;
            const std::uint8_t mark = (command_ & kFlagDeletedMark) ? kDeletedDataMark : kDataMark;
            if (mfm_) {
                for (int i = 0; i < kMfmPreambleZeros; ++i) WriteTrackByte(at++, 0x00, false);
                for (int i = 0; i < kMfmSyncCount; ++i) {
                    // In MFM the sync bytes carry the mark flag and the data mark follows as a
                    // plain byte; in FM the data mark itself carries it.
                    WriteTrackByte(at++, kMfmSync, true);
                    crc_ = CrcStep(crc_, kMfmSync);
                }
                WriteTrackByte(at++, mark, false);
            } else {
                for (int i = 0; i < kFmPreambleZeros; ++i) WriteTrackByte(at++, 0x00, false);
                WriteTrackByte(at++, mark, true);
            }
            crc_ = CrcStep(crc_, mark);
            position_ = at;
            count_ = 0;
            length_ = SectorBytes();
            phase_ = Phase::kWriteByte;
            // The first byte was given while waiting, so it goes down straight away at position_.
            phaseAt_ = TimeOfByte(position_);
            return;
        }
        case Phase::kWriteByte: {
            // Each byte is taken from the data register and DRQ raised for the next; a late
            // program gets a zero and lost data.
            if (count_ < length_) {
                const std::uint8_t byte = TakeByteToWrite();
                WriteTrackByte(position_ + static_cast<std::uint64_t>(count_), byte, false);
                crc_ = CrcStep(crc_, byte);
                ++count_;
                if (count_ < length_) {
                    drq_ = true;
                    phaseAt_ = TimeOfByte(position_ + static_cast<std::uint64_t>(count_));
                } else {
                    // After the last byte come the CRC, high byte first, and one &FF gap byte;
                    // count_ becomes length_ + 1 so the next run, once the gap byte is down, takes
                    // the branch below.
                    const std::uint64_t end = position_ + static_cast<std::uint64_t>(length_);
                    WriteTrackByte(end, static_cast<std::uint8_t>(crc_ >> 8), false);
                    WriteTrackByte(end + 1, static_cast<std::uint8_t>(crc_), false);
                    WriteTrackByte(end + 2, kGapAfterCrc, false);
                    ++count_;
                    phaseAt_ = TimeOfByte(end + kCrcBytes + 1);
                }
                return;
            }
            // The sector is on the disc.
            if (drive_) drive_->TrackWritten(side_, t);
            wroteTrack_ = false;
            NextSectorOrFinish(t);
            return;
        }
        case Phase::kWriteTrackWait: {
            // No first byte within three byte times: the command ends with lost data, writing
            // nothing.
            if (drq_) {
                FinishCommand(t + kCommandEndCycles, kStatusLostData);
                return;
            }
            // Writing starts at the next index pulse and ends at the one after.
            const Cycles edge = drive_ ? drive_->NextIndexEdge(t) : kNever;
            // Writing starts with the byte under the head at the index edge and runs for a nominal
            // turn; with no index edge the phase waits for Resume.
            position_ = edge == kNever ? 0 : edge / ByteCycles();
            count_ = 0;
            length_ = mfm_ ? kMfmTrackBytes : kFmTrackBytes;
            // crcSecondByte_ carries the CRC's low byte into the next byte time.
            crcSecondByte_ = false;
            crc_ = kCrcPreset;
            phase_ = Phase::kWriteTrackByte;
            phaseAt_ = edge;
            return;
        }
        case Phase::kWriteTrackByte: {
            // Only at the first byte: a track in the other density is replaced by a blank one in
            // the chip's.
            if (count_ == 0 && drive_ && drive_->HasDisc()) {
                // The track is recorded afresh in the chip's density.
                DiscTrack& track = drive_->TrackUnderHead(side_);
                const DiscEncoding encoding = mfm_ ? DiscEncoding::kMfm : DiscEncoding::kFm;
                if (track.encoding != encoding) track = BlankTrack(encoding);
            }
            // After length_ bytes the track goes to the drive and the command ends 32 us later.
            if (count_ >= length_) {
                if (drive_) drive_->TrackWritten(side_, t);
                wroteTrack_ = false;
                FinishCommand(t + kCommandEndCycles);
                return;
            }
            const std::uint64_t at = position_ + static_cast<std::uint64_t>(count_);
            // The slot after an &F7 writes the CRC's low byte and takes nothing from the program,
            // leaving DRQ as it was.
            if (crcSecondByte_) {
                WriteTrackByte(at, static_cast<std::uint8_t>(crc_), false);
                crcSecondByte_ = false;
            } else {
                const std::uint8_t byte = TakeByteToWrite();
                drq_ = true;
                // &F7 writes the CRC's high byte now and the low one in the next slot; the CRC is
                // not advanced over them.
                if (byte == kWriteCrc) {
                    WriteTrackByte(at, static_cast<std::uint8_t>(crc_ >> 8), false);
                    crcSecondByte_ = true;
                } else if (mfm_ && byte == kWriteSync) {
                    // MFM &F5 writes the &A1 sync with its mark flag and restarts the CRC from
                    // FieldCrcStart each time.
                    WriteTrackByte(at, kMfmSync, true);
                    crc_ = FieldCrcStart(DiscEncoding::kMfm);
                } else if (mfm_ && byte == kWriteIndexSync) {
                    // MFM &F6 writes the &C2 index sync marked and leaves the CRC as it is.
                    WriteTrackByte(at, kMfmIndexSync, true);
                } else if (!mfm_ && (IsDataMark(byte) || byte == kIdAddressMark)) {
                    // In FM the data and ID address marks are written marked and restart the CRC
                    // from the preset with the mark itself.
                    WriteTrackByte(at, byte, true);
                    crc_ = CrcStep(kCrcPreset, byte);
                } else if (!mfm_ && byte == kFmIndexMark) {
                    // FM &FC is the index mark, written marked and outside any CRC.
                    WriteTrackByte(at, byte, true);
                } else {
                    // Every other byte, mark values in MFM included, is written as it is and added
                    // to the CRC.
                    WriteTrackByte(at, byte, false);
                    crc_ = CrcStep(crc_, byte);
                }
            }
            ++count_;
            phaseAt_ = TimeOfByte(position_ + static_cast<std::uint64_t>(count_));
            return;
        }
        case Phase::kReadTrackByte: {
            // As in kReadByte, a byte the program left untaken is lost and the read goes on.
            if (drq_) statusBits_ |= kStatusLostData;
            // Track bytes come as they lie, marks and gaps alike; a track of the other density
            // reads as zeros.
            data_ = TrackByte(position_ + static_cast<std::uint64_t>(count_));
            drq_ = true;
            ++count_;
            if (count_ < length_) phaseAt_ = TimeOfByte(position_ + static_cast<std::uint64_t>(count_) + 1);
            else FinishCommand(t + kCommandEndCycles);
            return;
        }
        case Phase::kEnd: {
            // A part-written track is handed over before the end is reported.
            if (wroteTrack_ && drive_) drive_->TrackWritten(side_, t);
            wroteTrack_ = false;
            // The bits gathered by FinishCommand reach the status; INTRQ rises and the motor-off
            // count starts from t.
            statusBits_ |= endBits_;
            endBits_ = 0;
            busy_ = false;
            drq_ = false;
            if (interruptAtEnd_) intrq_ = true;
            phase_ = Phase::kIdle;
            phaseAt_ = kNever;
            BeginWatchingMotor(t);
            return;
        }
    }
}

// --- snapshots ----------------------------------------------------------------------------------

namespace {
// LoadState refuses any other version, so it changes with the field order below.
constexpr std::uint8_t kStateVersion = 1;
}

std::vector<std::uint8_t> Wd1770::SaveState() const {
    // Written in a fixed order that LoadState reads back field for field; the drive is not in it,
    // being wired from outside.
    StateWriter w;
    w.U8(kStateVersion);
    w.U8(static_cast<std::uint8_t>(side_));
    w.Bool(mfm_);
    w.Bool(resetHeld_);
    w.U8(statusBits_);
    w.U8(track_);
    w.U8(sector_);
    w.U8(data_);
    w.U8(command_);
    w.Bool(typeIStatus_);
    w.Bool(busy_);
    w.Bool(drq_);
    w.Bool(intrq_);
    w.Bool(motorOn_);
    w.Bool(spunUp_);
    w.U8(static_cast<std::uint8_t>(kind_));
    w.U8(static_cast<std::uint8_t>(phase_));
    w.U64(phaseAt_);
    // direction_ is stored as &FF for -1 and 1 otherwise.
    w.U8(static_cast<std::uint8_t>(direction_ < 0 ? 0xFF : 1));
    w.U32(static_cast<std::uint32_t>(steps_));
    w.U64(position_);
    w.U32(static_cast<std::uint32_t>(count_));
    w.U32(static_cast<std::uint32_t>(length_));
    w.U64(deadline_);
    w.U64(dataMark_);
    w.U16(crc_);
    w.Bool(crcSecondByte_);
    w.Bool(spinUpWait_);
    w.Bool(interruptAtEnd_);
    w.U8(endBits_);
    w.Bytes(idBytes_, sizeof idBytes_);
    w.Bool(idCrcGood_);
    w.U64(now_);
    w.U64(motorOffAt_);
    w.U64(indexInterruptAt_);
    return std::move(w.bytes());
}

Status Wd1770::LoadState(const std::vector<std::uint8_t>& bytes, Cycles now) {
    StateReader r(bytes);
    if (r.U8() != kStateVersion) return Error{"the disc controller's state is of a version this program does not read"};
    // The snapshot is read into a fresh chip and copied over this one only once all of it checks,
    // so a damaged snapshot changes nothing.
    Wd1770 s;
    s.side_ = r.U8() & 1;
    s.mfm_ = r.Bool();
    s.resetHeld_ = r.Bool();
    s.statusBits_ = r.U8();
    s.track_ = r.U8();
    s.sector_ = r.U8();
    s.data_ = r.U8();
    s.command_ = r.U8();
    s.typeIStatus_ = r.Bool();
    s.busy_ = r.Bool();
    s.drq_ = r.Bool();
    s.intrq_ = r.Bool();
    s.motorOn_ = r.Bool();
    s.spunUp_ = r.Bool();
    const std::uint8_t kind = r.U8();
    const std::uint8_t phase = r.U8();
    s.phaseAt_ = r.U64();
    s.direction_ = r.U8() == 0xFF ? -1 : 1;
    // Counts are masked to 16 bits before the range checks below.
    s.steps_ = static_cast<int>(r.U32() & 0xFFFF);
    s.position_ = r.U64();
    s.count_ = static_cast<int>(r.U32() & 0xFFFF);
    s.length_ = static_cast<int>(r.U32() & 0xFFFF);
    s.deadline_ = r.U64();
    s.dataMark_ = r.U64();
    s.crc_ = r.U16();
    s.crcSecondByte_ = r.Bool();
    s.spinUpWait_ = r.Bool();
    s.interruptAtEnd_ = r.Bool();
    s.endBits_ = r.U8();
    r.Bytes(s.idBytes_, sizeof s.idBytes_);
    s.idCrcGood_ = r.Bool();
    s.now_ = r.U64();
    s.motorOffAt_ = r.U64();
    s.indexInterruptAt_ = r.U64();
    // kind and phase must be enumerators; count_ may reach one past a full MFM track, as write
    // sector stops at length_ + 1, and length_ a full MFM track.
    if (!r.ok() || kind > static_cast<std::uint8_t>(Command::kWriteTrack) || phase > static_cast<std::uint8_t>(Phase::kEnd) ||
        s.count_ > kMfmTrackBytes + 1 || s.length_ > kMfmTrackBytes)
        return Error{"the disc controller's state is damaged"};
    s.kind_ = static_cast<Command>(kind);
    // kReadByte indexes idBytes_ with count_ for read address, so the check below keeps that index
    // inside the array.
    s.phase_ = static_cast<Phase>(phase);
    // Read address hands over the six bytes of the ID field it found.
    if (s.kind_ == Command::kReadAddress && s.phase_ == Phase::kReadByte &&
        (s.count_ >= static_cast<int>(sizeof idBytes_) || s.length_ != static_cast<int>(sizeof idBytes_)))
        return Error{"the disc controller's state is damaged"};
    // Whole turns, so that every byte position keeps its place on the track, and enough of them
    // that nothing pending falls before `now`: the transfer goes on at most a turn later.
    const std::int64_t revolution = static_cast<std::int64_t>(FloppyDrive::kRevolutionCycles);
    // Both branches round difference / revolution up, since C++ division truncates toward zero.
    // With a 1000-cycle revolution and now_ 2500: now 4700 gives 3 turns and now_ 5500; now 100
    // gives -2400 / 1000 = -2 turns and now_ 500.
    const std::int64_t difference = static_cast<std::int64_t>(now) - static_cast<std::int64_t>(s.now_);
    const std::int64_t turns = difference > 0 ? (difference + revolution - 1) / revolution : difference / revolution;
    const std::int64_t shift = turns * revolution;
    auto moved = [shift](Cycles t) {
        if (t == kNever) return t;
        const std::int64_t m = static_cast<std::int64_t>(t) + shift;
        // A time moved below zero is held at 0; kNever stays kNever.
        return m < 0 ? Cycles{0} : static_cast<Cycles>(m);
    };
    s.phaseAt_ = moved(s.phaseAt_);
    s.deadline_ = moved(s.deadline_);
    s.motorOffAt_ = moved(s.motorOffAt_);
    s.indexInterruptAt_ = moved(s.indexInterruptAt_);
    s.now_ = moved(s.now_);
    // Byte positions move by the same time counted in byte times of the loaded density, so they
    // stay in step with the moved times.
    const std::int64_t byteShift = shift / static_cast<std::int64_t>(s.ByteCycles());
    auto movedByte = [byteShift](std::uint64_t b) {
        const std::int64_t m = static_cast<std::int64_t>(b) + byteShift;
        return m < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(m);
    };
    s.position_ = movedByte(s.position_);
    s.dataMark_ = movedByte(s.dataMark_);
    // The drive is kept from the current wiring.
    s.drive_ = drive_;
    *this = s;
    return Ok();
}

}  // namespace kestrove
