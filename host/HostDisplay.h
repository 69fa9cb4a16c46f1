#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrove {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Rgb&) const = default;
};

using Palette = std::array<Rgb, 256>;

struct Point {
    int x = 0;
    int y = 0;
};

// A screen mode the display offers. Only 8-bit palettised modes can show our pictures.
struct ScreenMode {
    int width = 0;
    int height = 0;
    bool palettised = true;
};

// A view of an 8-bit indexed picture: each byte is a host palette index.
struct IndexedImage {
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;  // bytes from one row to the next

    std::uint8_t* Row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * pitch; }
};

// What the host's message queue delivers to the program's window. kOther is any message the
// program has no use for; it still takes its turn in the queue. A turn of the mouse wheel is one
// kWheelUp (away from the user) or kWheelDown message per notch. kDropFile: a file (or
// directory) was dropped on the window; TakeDroppedFile gives its path.
enum class HostEvent { kNone, kQuit, kPaint, kButtonDown, kButtonUp, kWheelUp, kWheelDown, kDropFile, kOther };

// The host's screen: a window showing one 8-bit palettised picture of the size of the chosen
// screen mode. The picture itself belongs to the caller; the display only brings it to the user.
class HostDisplay {
public:
    virtual ~HostDisplay() = default;

    virtual bool OpenWindow(std::string_view title) = 0;
    virtual void CloseWindow() = 0;
    // The modes offered, in the order a mode search meets them.
    virtual std::span<const ScreenMode> Modes() const = 0;
    virtual bool SetMode(int width, int height) = 0;
    // The window covering the whole desktop, or a window of its own size; false when the
    // host cannot switch (the mode and the picture are unchanged either way).
    virtual bool SetFullScreen(bool fullScreen) = 0;
    virtual bool FullScreen() const = 0;
    // Full screen the mode is scaled by the largest whole number that fits, with black borders.
    // Filtered: where a whole number would leave too much border, and in a window the user has
    // sized, the mode is scaled to fit with the pixels smoothed instead.
    virtual void SetFilteredScaling(bool filtered) = 0;
    // `screen` has the size of the current mode.
    virtual void Show(const IndexedImage& screen, const Palette& palette) = 0;
    virtual void ShowPointer(bool visible) = 0;
    // The pointer in screen-mode pixels.
    virtual Point PointerPosition() = 0;
    // Removes one waiting message from the queue; kNone when it is empty.
    virtual HostEvent NextEvent() = 0;
    // The path of the file dropped in the last kDropFile message; empty once taken.
    virtual std::string TakeDroppedFile() = 0;
};

}  // namespace kestrove
