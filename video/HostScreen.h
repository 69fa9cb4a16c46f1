#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/Result.h"
#include "host/HostDisplay.h"

namespace kestrove {

class FrameSurface;

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const Rect&) const = default;
};

// When a frame is stretched to fill the screen, and how.
enum ScaleWhen : int {
    kNoScaling = 0,
    kWorstCaseScaling = 1,  // only when the mode fits the picture badly
    kAlwaysScale = 2,
};
enum ScalingType : std::uint8_t {
    kScaleAny = 0,           // to the whole screen
    kScaleHalfMultiple = 1,  // to the picture plus whole halves of it, centred
};

// Something drawn over the Electron's picture each time a frame is shown: into the host
// screen's visible picture, never into the frame, so screen grabs never hold it.
class ScreenOverlay {
public:
    virtual ~ScreenOverlay() = default;
    // `picture` is the rectangle of `screen` the frame covers (right and bottom exclusive).
    virtual void Draw(const IndexedImage& screen, const Rect& picture) = 0;
};

// The program's window on the host: it picks the screen mode that best fits the picture, decides
// whether a frame is shown as it is or stretched, copies finished frames to the screen, and holds
// the one fixed host palette.
class HostScreen {
public:
    explicit HostScreen(HostDisplay& display) : display_(display) {}
    ~HostScreen();
    HostScreen(const HostScreen&) = delete;
    HostScreen& operator=(const HostScreen&) = delete;

    // Opens the window in the mode nearest to width x height.
    [[nodiscard]] Status Open(int width, int height, std::string_view title);
    void Close();
    // Switches to the mode nearest to (and at least) width x height; false when no mode serves.
    // The frame's origin centres a picture of that size.
    [[nodiscard]] bool SetDisplayMode(int width, int height);
    void ComputeScaleRect(int modeWidth, int modeHeight);

    // The size of the frames to come, and when and how they are stretched.
    void SetPictureFormat(int width, int height, int scaleWhen, ScalingType scalingType);
    // Switches to the mode for the picture format (after the GUI had the screen).
    [[nodiscard]] bool RestorePictureMode() { return SetDisplayMode(sourceWidth_, sourceHeight_); }

    void SetPalette(const Palette& palette);
    void SetPaletteEntry(int index, Rgb colour) { palette_[index] = colour; }
    const Palette& palette() const { return palette_; }
    // Shows the visible picture again with the palette in force.
    void Refresh();

    // Shows a finished frame: as it is at the origin, or stretched to the scale rectangle, with
    // the overlay (if any) drawn over it.
    void Present(const FrameSurface& frame);
    void SetOverlay(ScreenOverlay* overlay) { overlay_ = overlay; }

    // Takes one waiting host message, if any, acts on it (a paint shows the picture again, a
    // button changes the button state) and returns it.
    HostEvent PumpOneMessage();

    // The visible screen: the current mode's picture as the user sees it.
    IndexedImage Screen();
    HostDisplay& host() { return display_; }

    int sourceWidth() const { return sourceWidth_; }
    int sourceHeight() const { return sourceHeight_; }
    int scaleWhen() const { return scaleWhen_; }
    ScalingType scalingType() const { return scalingType_; }
    int scalingNeed() const { return scalingNeed_; }
    const Rect& scaleRect() const { return scaleRect_; }
    int originX() const { return originX_; }
    int originY() const { return originY_; }
    int requestedWidth() const { return requestedWidth_; }
    int requestedHeight() const { return requestedHeight_; }
    bool LeftButton() const { return leftButton_; }

private:
    HostDisplay& display_;
    ScreenOverlay* overlay_ = nullptr;
    bool windowOpen_ = false;
    bool modeSet_ = false;

    int requestedWidth_ = 0;
    int requestedHeight_ = 0;
    int originX_ = 0;
    int originY_ = 0;
    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    int scaleWhen_ = kNoScaling;
    int scalingNeed_ = 0;  // 2 the mode fits the picture well, 1 a worst case
    ScalingType scalingType_ = kScaleHalfMultiple;
    Rect scaleRect_;
    Palette palette_{};
    bool leftButton_ = false;

    // The mode search's result, kept between calls.
    int bestWidth_ = 0;
    int bestHeight_ = 0;

    std::vector<std::uint8_t> screen_;  // the visible picture, bestWidth x bestHeight
    std::vector<int> columnMap_;        // source column of each host column of a stretched frame
    std::array<int, 4> columnMapFor_{}; // the frame width and rectangle it was made for
};

}  // namespace kestrove
