/*
 * Opens the host window, picks a palettised screen mode for the requested picture and copies each
 * finished frame into a screen-sized buffer of palette indices. SetDisplayMode chooses the mode,
 * centres the origin, clears the buffer and calls ComputeScaleRect, which rates how well the
 * picture fits and derives the scale rectangle. Present uses that rating and scaleWhen_ to decide
 * whether to copy the frame unscaled at the origin or stretch it into the rectangle. It then draws
 * any overlay and shows the buffer with the stored palette.
 */
#include "video/HostScreen.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "video/FrameSurface.h"

namespace kestrove {

namespace {

// A mode whose border would take more than this share of the screen is a worst case, and so is
// one whose shape differs from the picture's by more than kAspectLimit.
constexpr double kBorderLimit = 0.4;
constexpr double kAspectLimit = 0.1;

// These are values of scalingNeed_. Present scales when scaleWhen_ is at least scalingNeed_, so
// scaleWhen 0 never scales, 1 scales only worst cases and 2 always scales.
constexpr int kWorstCase = 1;
constexpr int kGoodFit = 2;

// The largest size = picture + k x (picture / 2), k >= 0, that still fits.
int HalfMultiple(int picture, int screen) {
    int size = picture;
    const int half = picture / 2;
    while (half > 0 && size + half <= screen) size += half;
    return size;
}

}  // namespace

HostScreen::~HostScreen() { Close(); }

Status HostScreen::Open(int width, int height, std::string_view title) {
    if (!display_.OpenWindow(title)) {
        // Close undoes whatever part of the opening succeeded.
        Close();
        return Error{"no window could be opened"};
    }
    windowOpen_ = true;
    if (!SetDisplayMode(width, height)) {
        Close();
        return Error{"no screen mode shows " + std::to_string(width) + "x" + std::to_string(height)};
    }
    // The pointer is hidden while the Electron runs.
    display_.ShowPointer(false);
    return Ok();
}

bool HostScreen::SetDisplayMode(int width, int height) {
    // Asking again for the requested size changes nothing and reports success.
    if (width == requestedWidth_ && height == requestedHeight_) return true;
    if (width < 0 || height < 0) return false;

    requestedWidth_ = width;
    requestedHeight_ = height;

    // The nearest mode at least as large as the picture; the first of equal ones wins.
    bool found = false;
    long long bestDistance = 0;
    for (const ScreenMode& mode : display_.Modes()) {
        // Example: for 320x256, a 320x240 mode is skipped because it is too short, and 400x300
        // (distance 80² + 44² = 8336) beats 640x480 (distance 152576).
        if (!mode.palettised || mode.width < width || mode.height < height) continue;
        const long long dx = mode.width - width;
        const long long dy = mode.height - height;
        const long long distance = dx * dx + dy * dy;
        if (!found || distance < bestDistance) {
            found = true;
            bestDistance = distance;
            bestWidth_ = mode.width;
            bestHeight_ = mode.height;
        }
    }
    // With no mode large enough, the mode of an earlier call serves again.
    if (bestWidth_ == 0 || !display_.SetMode(bestWidth_, bestHeight_)) return false;
    modeSet_ = true;

    // For example, 320x256 on a 400x300 mode puts the origin at 40,22.
    originX_ = bestWidth_ / 2 - width / 2;
    originY_ = bestHeight_ / 2 - height / 2;
    screen_.assign(static_cast<std::size_t>(bestWidth_) * static_cast<std::size_t>(bestHeight_), 0);
    ComputeScaleRect(bestWidth_, bestHeight_);
    return true;
}

void HostScreen::ComputeScaleRect(int modeWidth, int modeHeight) {
    const long long w = requestedWidth_;
    const long long h = requestedHeight_;
    const long long W = modeWidth;
    const long long H = modeHeight;

    scalingNeed_ = kGoodFit;
    if (W > 0 && H > 0) {
        // This is the share of the screen left uncovered: strips beside the picture's rows plus
        // whole rows above and below. For 320x256 on 640x480 it is 0.73, a worst case; on 400x300
        // it is 0.32.
        const double border = static_cast<double>((W - w) * h + (H - h) * W) / static_cast<double>(W * H);
        if (border > kBorderLimit) scalingNeed_ = kWorstCase;
        if (std::fabs(static_cast<double>(w) / W - static_cast<double>(h) / H) > kAspectLimit)
            scalingNeed_ = kWorstCase;
    }

    // kScaleAny fills the whole mode and does not keep the picture's shape.
    if (scalingType_ == kScaleAny) {
        scaleRect_ = {0, 0, modeWidth, modeHeight};
        return;
    }
    // Example: 320x256 on 640x480 gives a 640x384 rectangle centred at 0,48 to 640,432.
    const int width = HalfMultiple(requestedWidth_, modeWidth);
    const int height = HalfMultiple(requestedHeight_, modeHeight);
    scaleRect_.left = modeWidth / 2 - width / 2;
    scaleRect_.right = scaleRect_.left + width;
    scaleRect_.top = modeHeight / 2 - height / 2;
    scaleRect_.bottom = scaleRect_.top + height;
}

void HostScreen::SetPictureFormat(int width, int height, int scaleWhen, ScalingType scalingType) {
    // The values are only stored here; the scale rectangle is recomputed only by SetDisplayMode.
    sourceWidth_ = width;
    sourceHeight_ = height;
    scaleWhen_ = scaleWhen;
    scalingType_ = scalingType;
}

void HostScreen::SetPalette(const Palette& palette) {
    palette_ = palette;
    // The current buffer is shown again so that the new colours appear at once.
    Refresh();
}

void HostScreen::Refresh() {
    if (modeSet_) display_.Show(Screen(), palette_);
}

void HostScreen::Close() {
    if (windowOpen_) display_.CloseWindow();
    // Clearing the flags makes later Refresh and Present calls do nothing until a mode is set
    // again.
    windowOpen_ = false;
    modeSet_ = false;
    screen_.clear();
}

IndexedImage HostScreen::Screen() { return {screen_.data(), bestWidth_, bestHeight_, bestWidth_}; }

void HostScreen::Present(const FrameSurface& frame) {
    if (!modeSet_ || screen_.empty()) return;
    const IndexedImage screen = Screen();
    const int frameWidth = frame.width();
    const int frameHeight = frame.height();

    Rect picture;
    if (scaleWhen_ < scalingNeed_) {
        // As it is, centred at the origin.
        const int rows = std::min(frameHeight, screen.height - originY_);
        const int columns = std::min(frameWidth, screen.width - originX_);
        if (rows > 0 && columns > 0 && originX_ >= 0 && originY_ >= 0) {
            for (int y = 0; y < rows; ++y)
                std::memcpy(screen.Row(originY_ + y) + originX_, frame.RowPointer(y), static_cast<std::size_t>(columns));
            picture = {originX_, originY_, originX_ + columns, originY_ + rows};
        }
    } else {
        // Stretched to the scale rectangle, nearest pixel. Each source row is expanded once; the
        // host rows that repeat it are copies.
        const Rect& s = scaleRect_;
        // r is the scale rectangle clipped to the screen.
        const Rect r{std::max(s.left, 0), std::max(s.top, 0), std::min(s.right, screen.width), std::min(s.bottom, screen.height)};
        const int width = s.right - s.left;
        const int height = s.bottom - s.top;
        if (width > 0 && height > 0 && r.right > r.left) {
            const auto span = static_cast<std::size_t>(r.right - r.left);
            // The column map is rebuilt only when the frame width or the rectangle's position or
            // width changes. Example: a 320-wide frame stretched to 640 maps host column x to
            // source column x/2.
            if (columnMapFor_ != std::array<int, 4>{frameWidth, s.left, r.left, width}) {
                columnMapFor_ = {frameWidth, s.left, r.left, width};
                columnMap_.resize(span);
                for (int x = r.left; x < r.right; ++x)
                    columnMap_[static_cast<std::size_t>(x - r.left)] = (x - s.left) * frameWidth / width;
            }
            // When the scaled width matches the frame width and nothing is clipped on the left,
            // rows are copied straight across.
            const bool sameWidth = width == frameWidth && r.left == s.left;
            int previousRow = -1;
            for (int y = r.top; y < r.bottom; ++y) {
                // Example: a 256-row frame stretched to 384 rows maps host rows 0 and 1 to source
                // row 0, so row 1 is copied from the host row above.
                const int sourceRow = (y - s.top) * frameHeight / height;
                std::uint8_t* out = screen.Row(y) + r.left;
                if (sourceRow == previousRow) {
                    std::memcpy(out, screen.Row(y - 1) + r.left, span);
                } else if (sameWidth) {
                    std::memcpy(out, frame.RowPointer(sourceRow), span);
                } else {
                    const std::uint8_t* source = frame.RowPointer(sourceRow);
                    for (std::size_t x = 0; x < span; ++x) out[x] = source[columnMap_[x]];
                }
                previousRow = sourceRow;
            }
            picture = r;
        }
    }
    // The overlay is drawn only over a picture area that was actually written.
    if (overlay_ && picture.right > picture.left && picture.bottom > picture.top) overlay_->Draw(screen, picture);
    display_.Show(screen, palette_);
}

// Takes one host event, handles repaints and the left button's state, and returns the event so the
// caller can act on it too.
HostEvent HostScreen::PumpOneMessage() {
    const HostEvent event = display_.NextEvent();
    switch (event) {
        case HostEvent::kPaint:
            Refresh();
            break;
        case HostEvent::kButtonDown:
            leftButton_ = true;
            break;
        case HostEvent::kButtonUp:
            leftButton_ = false;
            break;
        default:
            break;
    }
    return event;
}

}  // namespace kestrove
