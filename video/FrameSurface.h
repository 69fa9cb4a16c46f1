#pragma once

#include <cstdint>
#include <vector>

namespace kestrove {

// An off-screen frame of host palette indices that a renderer draws into, one byte per pixel,
// rows one after another. Locked for writing from line 0 to line 256 of a drawn frame.
class FrameSurface {
public:
    // False when the frame cannot be made (its size is zero or memory is short).
    bool Create(int frameWidth, int frameHeight);
    void Release();
    bool LockForWrite();
    void Unlock() { locked_ = false; }
    std::uint8_t* RowPointer(int row) { return storage_.data() + static_cast<std::ptrdiff_t>(row) * width_; }
    const std::uint8_t* RowPointer(int row) const { return storage_.data() + static_cast<std::ptrdiff_t>(row) * width_; }

    bool Exists() const { return !storage_.empty(); }
    bool Locked() const { return locked_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    std::vector<std::uint8_t> storage_;
    int width_ = 0;
    int height_ = 0;
    bool locked_ = false;
};

}  // namespace kestrove
