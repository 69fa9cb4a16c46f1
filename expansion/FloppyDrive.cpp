/*
 * Keeps the drive's head between track 0 and DiscImage::kTrackLimit and gives the controller the
 * track under it.
 */
#include "expansion/FloppyDrive.h"

#include <algorithm>

namespace kestrove {

void FloppyDrive::SetHeadTrack(int track) { headTrack_ = std::clamp(track, 0, DiscImage::kTrackLimit); }

void FloppyDrive::Step(int direction) { SetHeadTrack(headTrack_ + (direction < 0 ? -1 : 1)); }

DiscTrack& FloppyDrive::TrackUnderHead(int side) {
    if (!disc_) {
        // With no disc, a fresh blank track is made on each call, so nothing written to it lasts.
        noDisc_ = BlankTrack(DiscEncoding::kMfm);
        return noDisc_;
    }
    return disc_->Track(side, headTrack_);
}

void FloppyDrive::TrackWritten(int side, Cycles now) {
    if (disc_) disc_->TrackWritten(side, headTrack_, now);
}

}  // namespace kestrove
