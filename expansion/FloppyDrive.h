#pragma once

#include <cstdint>
#include <optional>

#include "core/ExpansionPort.h"
#include "media/DiscImage.h"

namespace kestrove {

// A disc drive: a head that steps between tracks, a spindle turning at 300 rpm with an index
// hole, a write-protect sensor, and the disc in it (if any).
//
// The spindle is taken to turn steadily through emulated time: the angle at cycle t is
// t mod kRevolutionCycles, the same for both drives, and the controller's motor line decides
// only whether the controller looks. With no disc the index sensor is held asserted (no
// pulses). Its write-protect sensor reports a disc whose file cannot be written, one with the
// drive's write-protect switch on, no disc, or (for writes) a side the image does not have.
class FloppyDrive {
public:
    // 300 rpm: 200 ms, 400,000 cycles a turn; the index pulse lasts about 4 ms.
    static constexpr Cycles kRevolutionCycles = 400000;
    static constexpr Cycles kIndexPulseCycles = 8000;

    FloppyDrive() = default;
    FloppyDrive(const FloppyDrive&) = delete;
    FloppyDrive& operator=(const FloppyDrive&) = delete;

    // Puts a disc in (the head stays where it is). The previous disc, if any, is dropped: the
    // caller flushes it first.
    void Insert(DiscImage image) { disc_ = std::move(image); }
    void Eject() { disc_.reset(); }
    bool HasDisc() const { return disc_.has_value(); }
    DiscImage* disc() { return disc_ ? &*disc_ : nullptr; }
    const DiscImage* disc() const { return disc_ ? &*disc_ : nullptr; }

    // The write-protect switch (the disc's tab, from the user's side).
    void SetWriteProtectSwitch(bool on) { writeProtectSwitch_ = on; }
    bool writeProtectSwitch() const { return writeProtectSwitch_; }
    // The write-protect sensor for a write on `side`.
    bool WriteProtected(int side) const {
        return writeProtectSwitch_ || !disc_ || disc_->readOnly() || !disc_->HasSide(side);
    }
    // What the sensor shows when nothing is being written (the status register's bit 6).
    bool WriteProtectSensor() const { return writeProtectSwitch_ || !disc_ || disc_->readOnly(); }

    // The head: 0 is the outermost track; stepping out at track 0 does nothing, stepping in
    // stops at the drive's last track.
    int headTrack() const { return headTrack_; }
    void SetHeadTrack(int track);
    void Step(int direction);
    bool Track0() const { return headTrack_ == 0; }

    // The index sensor at cycle `now`.
    bool Index(Cycles now) const { return !disc_ || now % kRevolutionCycles < kIndexPulseCycles; }
    // The first index pulse (rising edge) after `after`; kNever with no disc.
    Cycles NextIndexEdge(Cycles after) const {
        return disc_ ? (after / kRevolutionCycles + 1) * kRevolutionCycles : ExpansionPort::kNever;
    }

    // The track under the head on `side`: the disc's, or an unformatted one with no disc.
    DiscTrack& TrackUnderHead(int side);
    // The controller has written on that track.
    void TrackWritten(int side, Cycles now);

private:
    std::optional<DiscImage> disc_;
    bool writeProtectSwitch_ = false;
    int headTrack_ = 0;
    DiscTrack noDisc_ = BlankTrack(DiscEncoding::kMfm);
};

}  // namespace kestrove
