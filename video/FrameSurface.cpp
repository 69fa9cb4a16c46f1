#include "video/FrameSurface.h"

#include <new>

#include "video/HostScreen.h"

namespace kestrove {

bool FrameSurface::Create(HostScreen& screen, int frameWidth, int frameHeight) {
    if (frameWidth <= 0 || frameHeight <= 0) return false;
    try {
        storage_.assign(static_cast<std::size_t>(frameWidth) * static_cast<std::size_t>(frameHeight), kHostBlankLine);
    } catch (const std::bad_alloc&) {
        storage_.clear();
        return false;
    }
    hostScreen = &screen;
    width = frameWidth;
    height = frameHeight;
    return true;
}

void FrameSurface::Release() {
    storage_.clear();
    storage_.shrink_to_fit();
    pixels = nullptr;
    locked_ = false;
}

bool FrameSurface::Lock() {
    if (storage_.empty()) return false;
    pixels = storage_.data();
    pitch = width;
    locked_ = true;
    return true;
}

bool FrameSurface::LockForWrite() { return Lock(); }
bool FrameSurface::LockForRead() { return Lock(); }

void FrameSurface::Present() {
    if (hostScreen && Exists()) hostScreen->Present(*this);
}

}  // namespace kestrove
