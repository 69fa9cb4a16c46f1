#pragma once

#include <cstdint>
#include <vector>

namespace kestrove {

class HostScreen;

// An off-screen frame of host palette indices that a renderer draws into. Locked for writing
// from line 0 to line 256 of a drawn frame, and for reading by a screen grab.
class FrameSurface {
public:
    // False when the frame cannot be made (its size is zero or memory is short).
    bool Create(HostScreen& hostScreen, int frameWidth, int frameHeight);
    void Release();
    bool LockForWrite();
    bool LockForRead();
    void Unlock() { locked_ = false; }
    std::uint8_t* RowPointer(int row) { return pixels + static_cast<std::ptrdiff_t>(row) * pitch; }
    const std::uint8_t* RowPointer(int row) const { return pixels + static_cast<std::ptrdiff_t>(row) * pitch; }
    void Present();

    bool Exists() const { return !storage_.empty(); }
    bool Locked() const { return locked_; }

    int pitch = 0;
    HostScreen* hostScreen = nullptr;
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;

private:
    bool Lock();

    std::vector<std::uint8_t> storage_;
    bool locked_ = false;
};

}  // namespace kestrove
