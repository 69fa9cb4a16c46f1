#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/HostDisplay.h"
#include "host/sdl/SdlEventPump.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;
union SDL_Event;

namespace kestrove {

// The program's window. It offers the classic screen modes, shows the chosen one as a streaming
// texture scaled to the window with its shape kept (black bars fill the rest), and turns the SDL
// events the program cares about into host messages. Full screen it covers the desktop and the
// mode is scaled by a whole number (or filtered, when asked and a whole number leaves too much
// border); windowed it is a whole multiple of the mode's size that fits the desktop, until the
// user resizes it.
class SdlDisplay final : public HostDisplay {
public:
    // windowed: start as a window instead of covering the desktop.
    explicit SdlDisplay(bool windowed) : fullScreen_(!windowed) {}
    ~SdlDisplay() override;
    SdlDisplay(const SdlDisplay&) = delete;
    SdlDisplay& operator=(const SdlDisplay&) = delete;

    bool OpenWindow(std::string_view title) override;
    void CloseWindow() override;
    std::span<const ScreenMode> Modes() const override;
    bool SetMode(int width, int height) override;
    bool SetFullScreen(bool on) override;
    bool FullScreen() const override { return fullScreen_; }
    void SetFilteredScaling(bool filtered) override;
    void Show(const IndexedImage& screen, const Palette& palette) override;
    void ShowPointer(bool visible) override;
    Point PointerPosition() override;
    HostEvent NextEvent() override;
    std::string TakeDroppedFile() override;

    bool IsOpen() const { return window_ != nullptr; }
    // Keys typed while another program has the keyboard belong to that program.
    bool HasKeyboardFocus() const;
    // SDL's id of the window, as its events carry it; 0 while it is closed.
    std::uint32_t WindowId() const;
    // The events that reach the window; the keyboard takes its own from here too.
    SdlEventPump& events() { return events_; }

private:
    static int WatchEvent(void* display, SDL_Event* event);
    void FitWindowToMode();
    // Whole-number or filtered scaling of the mode, for the window's present size.
    void ApplyScaling();
    void SetWindowSize(int width, int height);
    // True when the picture differs from the one last shown, which it then becomes.
    bool RememberPicture(const IndexedImage& screen, const Palette& palette);

    bool fullScreen_;
    bool userSized_ = false;   // the user resized the window: mode changes keep its size
    Point sizeSet_;            // the last size the program gave the window
    Point windowedSize_;       // the window's size and place before it went full screen
    Point windowedPlace_;
    bool videoStarted_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int modeWidth_ = 0;
    int modeHeight_ = 0;
    // What the window shows, so that an unchanged frame costs no drawing; a window uncovered or
    // resized, or a new mode, forces the next picture through.
    std::vector<std::uint8_t> shownPixels_;
    Palette shownPalette_{};
    bool repaint_ = true;
    bool filtered_ = false;
    bool rescale_ = true;  // the window's size changed since the scaling was chosen
    std::string dropped_;
    SdlEventPump events_;
};

}  // namespace kestrove
