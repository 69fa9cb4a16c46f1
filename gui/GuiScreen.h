#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "gui/GuiResources.h"
#include "video/HostPalette.h"
#include "video/HostScreen.h"

namespace kestrove {

// Text in the GUI font, drawn into any 8-bit picture: each glyph's box of shades added to
// `rampBase`, cut at the column `clipRight` and at the picture's edges. Returns the advance.
int DrawGlyph(const IndexedImage& image, int clipRight, const GuiFont& font, std::uint8_t character, int x, int y,
              int rampBase);
int DrawText(const IndexedImage& image, int clipRight, const GuiFont& font, std::string_view text, int x, int y,
             int rampBase);
int MeasureText(const GuiFont& font, std::string_view text);

// The GUI's own 640x512 picture, drawn with its font and backdrop and shown on the host screen
// in place of the Electron's while the menu is up.
class GuiScreen {
public:
    static constexpr int kGuiWidth = 640;
    static constexpr int kGuiHeight = 512;

    explicit GuiScreen(HostScreen& screen);
    GuiScreen(const GuiScreen&) = delete;
    GuiScreen& operator=(const GuiScreen&) = delete;

    // Takes the font and backdrop, and the backdrop's colours into the host palette.
    void UseResources(GuiResources resources);

    // GUI mode: a 640x512 screen mode with a visible pointer; leaving restores the Electron's.
    void EnterGuiMode();
    void LeaveGuiMode();
    bool Active() const { return active_; }
    // Reads the pointer into mouseX/mouseY (GuiImage coordinates); returns the button state.
    bool PollMouse();
    // Copies the visible screen into the GuiImage, where the two overlap.
    void CaptureDisplay();
    // Copies the GuiImage to the visible screen and shows it.
    void PresentGui();

    // Drawing into the GuiImage (Drawing.cpp). Nothing is ever written outside it.
    void SetClip(int left, int top, int right, int bottom) { clip_ = {left, top, right, bottom}; }
    int DrawGlyph(std::uint8_t character, int x, int y, int rampBase);
    int DrawText(std::string_view text, int x, int y, int rampBase);
    int MeasureText(std::string_view text) const;
    void FillSpan(int x0, int y, int x1, int colour);
    void FillRect(int x0, int y0, int x1, int y1, int colour);
    // A one-pixel frame just inside the box (right and bottom exclusive).
    void DrawOutline(const Rect& box, int colour);
    void DrawBackdrop();

    std::uint8_t Pixel(int x, int y) const { return image_[static_cast<std::size_t>(y) * kGuiWidth + x]; }
    const GuiFont& font() const { return resources_.font; }
    GuiFont& font() { return resources_.font; }
    const GuiBackdrop& backdrop() const { return resources_.backdrop; }
    GuiBackdrop& backdrop() { return resources_.backdrop; }
    const Rect& clip() const { return clip_; }
    HostScreen& host() { return screen_; }
    // The GuiImage as a picture.
    IndexedImage Image() const;

    int mouseX = 0;
    int mouseY = 0;

private:
    HostScreen& screen_;
    GuiResources resources_;
    std::unique_ptr<std::uint8_t[]> image_;  // kGuiWidth x kGuiHeight palette indices
    Rect clip_;
    bool active_ = false;
};

}  // namespace kestrove
