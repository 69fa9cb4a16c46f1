#include "video/HostScreen.h"

#include <cmath>
#include <cstring>
#include <new>

#include "video/FrameSurface.h"

namespace kestrove {

namespace {

// A mode whose border would take more than this share of the screen is a worst case, and so is
// one whose shape differs from the picture's by more than kAspectLimit.
constexpr double kBorderLimit = 0.4;
constexpr double kAspectLimit = 0.1;

constexpr int kWorstCase = 1;
constexpr int kGoodFit = 2;

std::uint8_t Intensity(float fraction) { return static_cast<std::uint8_t>(fraction * 255.0); }

// The largest size = picture + k x (picture / 2), k >= 0, that still fits.
int HalfMultiple(int picture, int screen) {
    int size = picture;
    const int half = picture / 2;
    while (half > 0 && size + half <= screen) size += half;
    return size;
}

}  // namespace

HostScreen::~HostScreen() { CloseHostScreen(); }

int HostScreen::OpenHostScreen(int width, int height, std::string_view title) {
    if (!display_.OpenWindow(title)) {
        CloseHostScreen();
        return 1;
    }
    windowOpen_ = true;
    if (SetDisplayMode(width, height)) {
        CloseHostScreen();
        return 1;
    }
    guiImage.reset(new (std::nothrow) std::uint8_t[kGuiWidth * kGuiHeight]());
    if (!guiImage) {
        CloseHostScreen();
        return 3;
    }
    // The pointer is hidden while the Electron runs.
    display_.ShowPointer(false);
    return 0;
}

bool HostScreen::SetDisplayMode(int width, int height) {
    if (width == requestedWidth && height == requestedHeight) return false;
    if (width < 0 || height < 0) return true;

    requestedWidth = width;
    requestedHeight = height;

    // The nearest mode at least as large as the picture; the first of equal ones wins.
    bool found = false;
    long long bestDistance = 0;
    for (const ScreenMode& mode : display_.Modes()) {
        if (!mode.palettised || mode.width < width || mode.height < height) continue;
        const long long dx = mode.width - width;
        const long long dy = mode.height - height;
        const long long distance = dx * dx + dy * dy;
        if (!found || distance < bestDistance) {
            found = true;
            bestDistance = distance;
            bestWidth = mode.width;
            bestHeight = mode.height;
        }
    }
    // With no mode large enough, the mode of an earlier call serves again.
    if (bestWidth == 0 || !display_.SetMode(bestWidth, bestHeight)) return true;
    modeSet_ = true;

    originX = bestWidth / 2 - width / 2;
    originY = bestHeight / 2 - height / 2;
    screen_.assign(static_cast<std::size_t>(bestWidth) * static_cast<std::size_t>(bestHeight), 0);
    ComputeScaleRect(bestWidth, bestHeight);
    return false;
}

void HostScreen::ComputeScaleRect(int modeWidth, int modeHeight) {
    const long long w = requestedWidth;
    const long long h = requestedHeight;
    const long long W = modeWidth;
    const long long H = modeHeight;

    scalingNeed = kGoodFit;
    if (W > 0 && H > 0) {
        const double border = static_cast<double>((W - w) * h + (H - h) * W) / static_cast<double>(W * H);
        if (border > kBorderLimit) scalingNeed = kWorstCase;
        if (std::fabs(static_cast<double>(w) / W - static_cast<double>(h) / H) > kAspectLimit)
            scalingNeed = kWorstCase;
    }

    if (scalingType == 0) {
        scaleRect = {0, 0, modeWidth, modeHeight};
        return;
    }
    const int width = HalfMultiple(requestedWidth, modeWidth);
    const int height = HalfMultiple(requestedHeight, modeHeight);
    scaleRect.left = modeWidth / 2 - width / 2;
    scaleRect.right = scaleRect.left + width;
    scaleRect.top = modeHeight / 2 - height / 2;
    scaleRect.bottom = scaleRect.top + height;
}

void HostScreen::SetPaletteEntry(int index, float red, float green, float blue) {
    if (index < 0 || index > 255) return;
    palette[index] = {Intensity(red), Intensity(green), Intensity(blue)};
}

void HostScreen::SetPaletteRamp(int first, float startRed, float startGreen, float startBlue, float endRed,
                                float endGreen, float endBlue) {
    // Eight entries from the start colour towards the end colour; the eighth is still one step
    // short of it. Steps and sums are single precision.
    const float stepRed = (endRed - startRed) * 0.125f;
    const float stepGreen = (endGreen - startGreen) * 0.125f;
    const float stepBlue = (endBlue - startBlue) * 0.125f;
    float red = startRed;
    float green = startGreen;
    float blue = startBlue;
    for (int i = 0; i < 8; ++i) {
        SetPaletteEntry(first + i, red, green, blue);
        red += stepRed;
        green += stepGreen;
        blue += stepBlue;
    }
}

void HostScreen::UploadPalette() {
    if (modeSet_) display_.Show(Screen(), palette);
}

void HostScreen::CloseHostScreen() {
    if (windowOpen_) display_.CloseWindow();
    windowOpen_ = false;
    modeSet_ = false;
    screen_.clear();
    for (Glyph& glyph : font.glyphs) glyph = Glyph{};
    font.tallestGlyphHeight = 0;
}

IndexedImage HostScreen::Screen() {
    return {screen_.data(), bestWidth, bestHeight, bestWidth};
}

void HostScreen::Present(FrameSurface& frame) {
    if (!modeSet_ || screen_.empty()) return;
    const IndexedImage screen = Screen();

    if (scaleWhen < scalingNeed) {
        // As it is, centred at the origin.
        const int rows = std::min(frame.height, screen.height - originY);
        const int columns = std::min(frame.width, screen.width - originX);
        if (rows > 0 && columns > 0 && originX >= 0 && originY >= 0)
            for (int y = 0; y < rows; ++y)
                std::memcpy(screen.Row(originY + y) + originX, frame.RowPointer(y), static_cast<std::size_t>(columns));
    } else {
        // Stretched to the scale rectangle, nearest pixel. Each source row is expanded once; the
        // host rows that repeat it are copies.
        const Rect r{std::max(scaleRect.left, 0), std::max(scaleRect.top, 0), std::min(scaleRect.right, screen.width),
                     std::min(scaleRect.bottom, screen.height)};
        const int width = scaleRect.right - scaleRect.left;
        const int height = scaleRect.bottom - scaleRect.top;
        if (width > 0 && height > 0 && r.right > r.left) {
            const auto span = static_cast<std::size_t>(r.right - r.left);
            if (columnMapFor_ != std::array<int, 4>{frame.width, scaleRect.left, r.left, width}) {
                columnMapFor_ = {frame.width, scaleRect.left, r.left, width};
                columnMap_.resize(span);
                for (int x = r.left; x < r.right; ++x)
                    columnMap_[static_cast<std::size_t>(x - r.left)] = (x - scaleRect.left) * frame.width / width;
            }
            const bool sameWidth = width == frame.width && r.left == scaleRect.left;
            int previousRow = -1;
            for (int y = r.top; y < r.bottom; ++y) {
                const int sourceRow = (y - scaleRect.top) * frame.height / height;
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
        }
    }
    display_.Show(screen, palette);
}

void HostScreen::WindowProcedure(HostEvent event) {
    switch (event) {
        case HostEvent::kPaint:
            RepaintGui();
            if (modeSet_) display_.Show(Screen(), palette);
            break;
        case HostEvent::kButtonDown:
            leftButton = 1;
            break;
        case HostEvent::kButtonUp:
            leftButton = 0;
            break;
        default:
            break;
    }
}

HostEvent HostScreen::PumpOneMessage() {
    const HostEvent event = display_.NextEvent();
    if (event != HostEvent::kNone) WindowProcedure(event);
    return event;
}

}  // namespace kestrove
