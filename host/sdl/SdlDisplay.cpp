#include "host/sdl/SdlDisplay.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "host/ScreenModes.h"

namespace kestrove {

namespace {

// The size the window opens at, before the first mode is chosen.
constexpr int kInitialWidth = 640;
constexpr int kInitialHeight = 480;

// Events nobody reads: a queue filled with motion events would hide a window close behind them.
// SDL's keyboard state and pointer position still follow these events while they are ignored.
// Key presses and releases are not ignored: the keyboard takes them from the queue (SdlKeyboard),
// as it takes composed text while the PC symbols key map asks for it.
constexpr SDL_EventType kIgnoredEvents[] = {
    SDL_TEXTEDITING, SDL_TEXTINPUT, SDL_KEYMAPCHANGED,
#if SDL_VERSION_ATLEAST(2, 0, 22)
    SDL_TEXTEDITING_EXT,
#endif
    SDL_MOUSEMOTION,
    SDL_FINGERDOWN, SDL_FINGERUP, SDL_FINGERMOTION, SDL_DOLLARGESTURE, SDL_DOLLARRECORD, SDL_MULTIGESTURE,
    SDL_JOYAXISMOTION, SDL_JOYBALLMOTION, SDL_JOYHATMOTION, SDL_JOYBUTTONDOWN, SDL_JOYBUTTONUP,
    SDL_JOYDEVICEADDED, SDL_JOYDEVICEREMOVED,
    SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP, SDL_CONTROLLERDEVICEADDED,
    SDL_CONTROLLERDEVICEREMOVED, SDL_CONTROLLERDEVICEREMAPPED,
    SDL_CLIPBOARDUPDATE, SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE,
    SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED, SDL_SENSORUPDATE,
    SDL_DISPLAYEVENT, SDL_LOCALECHANGED, SDL_SYSWMEVENT,
};


constexpr std::uint32_t Argb(const Rgb& colour) {
    return 0xFF000000u | static_cast<std::uint32_t>(colour.red) << 16 | static_cast<std::uint32_t>(colour.green) << 8 |
           colour.blue;
}

}  // namespace

SdlDisplay::~SdlDisplay() { CloseWindow(); }

// Runs as SDL takes each event from the system, before the event waits its turn in the queue:
// a window uncovered or resized, or a renderer that lost its textures, is drawn again at the
// next frame; a window the user resized keeps its size from then on.
int SdlDisplay::WatchEvent(void* display, SDL_Event* event) {
    auto* self = static_cast<SdlDisplay*>(display);
    if (event->type == SDL_WINDOWEVENT) {
        const SDL_WindowEvent& window = event->window;
        if (window.event == SDL_WINDOWEVENT_EXPOSED || window.event == SDL_WINDOWEVENT_SIZE_CHANGED) self->repaint_ = true;
        if (window.event == SDL_WINDOWEVENT_SIZE_CHANGED) self->rescale_ = true;
        // SDL reports a size of our own making as well; only another size is the user's.
        if (window.event == SDL_WINDOWEVENT_RESIZED && !self->fullScreen_ &&
            (window.data1 != self->sizeSet_.x || window.data2 != self->sizeSet_.y))
            self->userSized_ = true;
    }
    if (event->type == SDL_RENDER_TARGETS_RESET || event->type == SDL_RENDER_DEVICE_RESET) self->repaint_ = true;
    return 0;
}

bool SdlDisplay::OpenWindow(std::string_view title) {
    CloseWindow();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    videoStarted_ = true;
    for (const SDL_EventType type : kIgnoredEvents) SDL_EventState(type, SDL_IGNORE);
    SDL_AddEventWatch(WatchEvent, this);
    userSized_ = false;

    // Hidden until the renderer is made: a renderer may have to make the window again for its
    // own use, and the user should see one window appear once.
    const std::string name(title);
    if (!fullScreen_) {
        window_ = SDL_CreateWindow(name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kInitialWidth,
                                   kInitialHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        sizeSet_ = {kInitialWidth, kInitialHeight};
    } else {
        // Made as large as the desktop from the start: without a window manager to act on the
        // full-screen request the window would otherwise keep its first size.
        SDL_Rect desktop{0, 0, kInitialWidth, kInitialHeight};
        SDL_GetDisplayBounds(0, &desktop);
        window_ = SDL_CreateWindow(name.c_str(), desktop.x, desktop.y, desktop.w, desktop.h,
                                   SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
    }
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) {
        CloseWindow();
        return false;
    }
    SDL_ShowWindow(window_);
    // The keyboard is read as key presses and releases; text is composed from them only for the
    // PC symbols key map.
    SDL_StopTextInput();

    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    return true;
}

void SdlDisplay::CloseWindow() {
    if (videoStarted_) SDL_DelEventWatch(WatchEvent, this);
    events_.Clear();
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    modeWidth_ = 0;
    modeHeight_ = 0;
    shownPixels_.clear();
    repaint_ = true;
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted_ = false;
}

std::span<const ScreenMode> SdlDisplay::Modes() const { return kClassicScreenModes; }

bool SdlDisplay::SetMode(int width, int height) {
    if (!renderer_ || width <= 0 || height <= 0) return false;
    SDL_Texture* texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!texture) return false;
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = texture;
    modeWidth_ = width;
    modeHeight_ = height;
    repaint_ = true;
    // The mode keeps its shape in any window: the renderer scales it and adds black bars.
    SDL_RenderSetLogicalSize(renderer_, width, height);
    if (!fullScreen_ && !userSized_) FitWindowToMode();
    ApplyScaling();
    return true;
}

void SdlDisplay::SetFilteredScaling(bool filtered) {
    filtered_ = filtered;
    ApplyScaling();
    repaint_ = true;
}

void SdlDisplay::ApplyScaling() {
    rescale_ = false;
    if (!renderer_ || !texture_ || modeWidth_ <= 0 || modeHeight_ <= 0) return;
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0 || width <= 0 || height <= 0) return;
    const double fit = std::min(static_cast<double>(width) / modeWidth_, static_cast<double>(height) / modeHeight_);
    const double whole = std::floor(fit);
    // A whole-number scale smaller than this share of the fitting one leaves too much border.
    constexpr double kLeastWholeShare = 0.85;
    const bool useWhole = fullScreen_ && whole >= 1.0 && !(filtered_ && whole < fit * kLeastWholeShare);
    SDL_RenderSetIntegerScale(renderer_, useWhole ? SDL_TRUE : SDL_FALSE);
    const bool smooth = filtered_ && !useWhole && fit != whole;
    SDL_SetTextureScaleMode(texture_, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    repaint_ = true;
}

bool SdlDisplay::SetFullScreen(bool on) {
    if (!window_) return false;
    if (on == fullScreen_) return true;
    const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
    if (on) {
        SDL_GetWindowPosition(window_, &windowedPlace_.x, &windowedPlace_.y);
        SDL_GetWindowSize(window_, &windowedSize_.x, &windowedSize_.y);
        SDL_Rect desktop{0, 0, kInitialWidth, kInitialHeight};
        SDL_GetDisplayBounds(display, &desktop);
        // The window is given the desktop's size before the request, for a desktop without a
        // window manager to act on it.
        SDL_SetWindowResizable(window_, SDL_FALSE);
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, desktop.x, desktop.y);
        SDL_SetWindowSize(window_, desktop.w, desktop.h);
        if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return false;
        fullScreen_ = true;
    } else {
        if (SDL_SetWindowFullscreen(window_, 0) != 0) return false;
        fullScreen_ = false;
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowResizable(window_, SDL_TRUE);
        if (windowedSize_.x > 0) {
            // Back to the window the user had.
            SetWindowSize(windowedSize_.x, windowedSize_.y);
            SDL_SetWindowPosition(window_, windowedPlace_.x, windowedPlace_.y);
        } else {
            FitWindowToMode();
        }
    }
    ApplyScaling();
    return true;
}

void SdlDisplay::SetWindowSize(int width, int height) {
    sizeSet_ = {width, height};
    SDL_SetWindowSize(window_, width, height);
}

void SdlDisplay::FitWindowToMode() {
    if (modeWidth_ <= 0 || modeHeight_ <= 0) return;
    const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) usable = {0, 0, modeWidth_, modeHeight_};
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right);
    const int scale = std::max(1, std::min((usable.w - left - right) / modeWidth_, (usable.h - top - bottom) / modeHeight_));

    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    if (width == modeWidth_ * scale && height == modeHeight_ * scale) return;
    SetWindowSize(modeWidth_ * scale, modeHeight_ * scale);
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

bool SdlDisplay::RememberPicture(const IndexedImage& screen, const Palette& palette) {
    const std::size_t rowBytes = static_cast<std::size_t>(std::max(screen.width, 0));
    const std::size_t size = rowBytes * static_cast<std::size_t>(std::max(screen.height, 0));
    bool same = !repaint_ && shownPixels_.size() == size && palette == shownPalette_;
    for (int y = 0; same && y < screen.height; ++y)
        same = std::memcmp(shownPixels_.data() + y * rowBytes, screen.Row(y), rowBytes) == 0;
    if (same) return false;
    shownPixels_.resize(size);
    for (int y = 0; y < screen.height; ++y) std::memcpy(shownPixels_.data() + y * rowBytes, screen.Row(y), rowBytes);
    shownPalette_ = palette;
    repaint_ = false;
    return true;
}

void SdlDisplay::Show(const IndexedImage& screen, const Palette& palette) {
    if (!texture_ || !screen.pixels) return;
    if (rescale_) ApplyScaling();
    // An idle Electron shows the same frame fifty times a second: drawing it once is enough.
    if (!RememberPicture(screen, palette)) return;

    std::array<std::uint32_t, 256> colours;
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = Argb(palette[i]);

    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    const int rows = std::min(screen.height, modeHeight_);
    const int columns = std::min(screen.width, modeWidth_);
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* in = screen.Row(y);
        auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch);
        for (int x = 0; x < columns; ++x) out[x] = colours[in[x]];
    }
    SDL_UnlockTexture(texture_);

    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

void SdlDisplay::ShowPointer(bool visible) {
    if (videoStarted_) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

Point SdlDisplay::PointerPosition() {
    if (!renderer_ || modeWidth_ == 0) return {};
    SDL_PumpEvents();
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    // Window coordinates through the scaling and the black bars to mode pixels.
    float modeX = 0, modeY = 0;
    SDL_RenderWindowToLogical(renderer_, x, y, &modeX, &modeY);
    return {std::clamp(static_cast<int>(std::floor(modeX)), 0, modeWidth_ - 1),
            std::clamp(static_cast<int>(std::floor(modeY)), 0, modeHeight_ - 1)};
}

HostEvent SdlDisplay::NextEvent() {
    if (!videoStarted_) return HostEvent::kNone;
    events_.Pump();
    SDL_Event event;
    if (!events_.NextWindowEvent(event)) return HostEvent::kNone;
    switch (event.type) {
        case SDL_QUIT:
            return HostEvent::kQuit;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) return HostEvent::kQuit;
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED) return HostEvent::kPaint;
            return HostEvent::kOther;
        case SDL_MOUSEBUTTONDOWN:
            return event.button.button == SDL_BUTTON_LEFT ? HostEvent::kButtonDown : HostEvent::kOther;
        case SDL_MOUSEBUTTONUP:
            return event.button.button == SDL_BUTTON_LEFT ? HostEvent::kButtonUp : HostEvent::kOther;
        case SDL_MOUSEWHEEL: {
            // One message per event: a notch, or a run of them a fast turn gathered.
            const int away = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            if (away == 0) return HostEvent::kOther;
            return away > 0 ? HostEvent::kWheelUp : HostEvent::kWheelDown;
        }
        case SDL_DROPFILE:
            // The path is ours to free.
            dropped_ = event.drop.file ? event.drop.file : "";
            SDL_free(event.drop.file);
            return dropped_.empty() ? HostEvent::kOther : HostEvent::kDropFile;
        case SDL_DROPTEXT:
            // Ignored above; should one slip through, its text is ours to free.
            SDL_free(event.drop.file);
            return HostEvent::kOther;
        default:
            return HostEvent::kOther;
    }
}

std::string SdlDisplay::TakeDroppedFile() { return std::exchange(dropped_, {}); }

bool SdlDisplay::HasKeyboardFocus() const { return window_ && SDL_GetKeyboardFocus() == window_; }

std::uint32_t SdlDisplay::WindowId() const { return window_ ? SDL_GetWindowID(window_) : 0; }

}  // namespace kestrove
