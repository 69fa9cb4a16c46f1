/*
 * Owns one frame's pixel bytes. Create fills every pixel with the blank-line colour, Release frees
 * the storage, and LockForWrite fails while nothing is stored.
 */
#include "video/FrameSurface.h"

#include <new>

#include "video/HostPalette.h"

namespace kestrove {

bool FrameSurface::Create(int frameWidth, int frameHeight) {
    if (frameWidth <= 0 || frameHeight <= 0) return false;
    try {
        // The size is multiplied in size_t so that a large width times height cannot overflow int;
        // a failed allocation leaves the frame empty.
        storage_.assign(static_cast<std::size_t>(frameWidth) * static_cast<std::size_t>(frameHeight), kHostBlankLine);
    } catch (const std::bad_alloc&) {
        storage_.clear();
        return false;
    }
    width_ = frameWidth;
    height_ = frameHeight;
    return true;
}

void FrameSurface::Release() {
    storage_.clear();
    storage_.shrink_to_fit();
    locked_ = false;
}

bool FrameSurface::LockForWrite() {
    if (storage_.empty()) return false;
    locked_ = true;
    return true;
}

}  // namespace kestrove
