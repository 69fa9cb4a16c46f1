#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/GuiResources.h"
#include "host/HostDisplay.h"

namespace kestrove {

class FrameSurface;

// The bits of an Electron colour code: a primary is lit when its bit is clear.
inline constexpr std::uint8_t kRedOff = 0x04;
inline constexpr std::uint8_t kGreenOff = 0x02;
inline constexpr std::uint8_t kBlueOff = 0x01;

// Host palette layout, shared by video and GUI.
enum HostColour : std::uint8_t {
    kHostBlankLine = 7,       // 0-7 black; 7 is the colour of blank lines
    kHostElectronFirst = 8,   // 8-15: 8 + colour code (the bits below)
    kHostBlendFirst = 64,     // 64-127: blends of two Electron colours
    kHostGuiBlack = 128,
    kHostGuiNavy = 129,
    kHostGuiGrey = 130,       // button borders, scroll button backgrounds
    kHostGuiLightGrey = 131,  // menu bar, radio borders
    kHostGuiPaleGrey = 132,   // pull-down background
    kHostGuiWhite = 133,
    kHostRampFirst = 136,     // seven 8-entry ramps, 136-191
};

// The GUI's text ramps: a glyph pixel is the ramp's first entry plus its shade.
enum GuiRamp : std::uint8_t {
    kRampMenuTitle = 136,   // light grey to black: menu bar titles
    kRampMenuItem = 144,    // lighter grey to blue: pull-down entries with a command
    kRampGreyedItem = 152,  // lighter grey to light grey: pull-down entries without one
    kRampText = 160,        // black to white: dialog text, captions, directory names
    kRampBlue = 176,        // black to blue: file names, headings
    kRampRed = 184,         // black to red: dialog titles, cheat finder messages
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const Rect&) const = default;
};

// The program's window on the host: it picks the screen mode that best fits the picture, decides
// whether a frame is shown as it is or stretched, copies finished frames to the screen, and holds
// the one fixed host palette. It also carries the GUI's font, backdrop and 640x512 image.
class HostScreen {
public:
    static constexpr int kGuiWidth = 640;
    static constexpr int kGuiHeight = 512;

    explicit HostScreen(HostDisplay& display) : display_(display) {}
    ~HostScreen();
    HostScreen(const HostScreen&) = delete;
    HostScreen& operator=(const HostScreen&) = delete;

    // 0 on success, 1 when the window or display cannot be set up, 3 when the GUI image cannot
    // be allocated.
    int OpenHostScreen(int width, int height, std::string_view title);
    // Returns true on failure.
    bool SetDisplayMode(int width, int height);
    void ComputeScaleRect(int modeWidth, int modeHeight);
    // Fractions 0-1 of full intensity.
    void SetPaletteEntry(int index, float red, float green, float blue);
    void SetPaletteRamp(int first, float startRed, float startGreen, float startBlue, float endRed,
                        float endGreen, float endBlue);
    void UploadPalette();
    void CloseHostScreen();

    // Shows a finished frame: as it is at the origin, or stretched to the scale rectangle.
    void Present(FrameSurface& frame);

    // What the window does with a host message.
    void WindowProcedure(HostEvent event);
    // Takes one waiting host message, if any, hands it to the window procedure and returns it.
    HostEvent PumpOneMessage();

    // GUI resources (gui/GuiResources.cpp); true on failure.
    bool LoadGuiResources(const std::string& name);

    // GUI mode (gui/MenuMode.cpp).
    void EnterGuiMode();
    void LeaveGuiMode();
    bool PollMouse();
    void CaptureDisplay();
    void PresentGui();
    void RepaintGui();

    // GUI drawing into the GuiImage (gui/Drawing.cpp).
    void SetClip(int left, int top, int right, int bottom);
    int DrawGlyph(std::uint8_t character, int x, int y, int rampBase);
    int DrawText(std::string_view text, int x, int y, int rampBase);
    int MeasureText(std::string_view text) const;
    void FillSpan(int x0, int y, int x1, int colour);
    void FillRect(int x0, int y0, int x1, int y1, int colour);
    void DrawBackdrop();

    // The visible screen: the current mode's picture as the user sees it.
    IndexedImage Screen();
    HostDisplay& host() { return display_; }

    int requestedWidth = 0;
    int requestedHeight = 0;
    int originX = 0;
    int originY = 0;
    int mouseX = 0;
    int mouseY = 0;
    std::uint8_t guiActive = 0;
    GuiFont font;
    int sourceWidth = 0;
    int sourceHeight = 0;
    int scaleWhen = 0;      // 0 no scaling, 1 worst case scaling, 2 always scale
    int scalingNeed = 0;    // 2 the mode fits the picture well, 1 a worst case
    std::uint8_t scalingType = 0;  // 1 half multiple, 0 any
    Rect clip;
    Rect scaleRect;
    GuiBackdrop backdrop;
    std::unique_ptr<std::uint8_t[]> guiImage;  // 640 x 512, allocated by OpenHostScreen
    Palette palette{};
    std::uint8_t leftButton = 0;

    // The mode search's result, kept between calls.
    int bestWidth = 0;
    int bestHeight = 0;

private:
    HostDisplay& display_;
    bool windowOpen_ = false;
    bool modeSet_ = false;
    std::vector<std::uint8_t> screen_;  // the visible picture, bestWidth x bestHeight
    std::vector<int> columnMap_;        // source column of each host column of a stretched frame
    std::array<int, 4> columnMapFor_{}; // the frame width and rectangle it was made for
};

}  // namespace kestrove
