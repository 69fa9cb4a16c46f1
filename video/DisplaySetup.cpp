// Bringing the video up and down, and the three display settings: base resolution, when to
// scale and how.
#include "core/FramePacer.h"
#include "video/Display.h"
#include "video/HostScreen.h"

namespace kestrove {

namespace {

constexpr int kLinesPerSecond = kFrameLines * 50;
constexpr char kWindowTitle[] = "Electron Emulator";
constexpr char kGuiResourceFile[] = "data.uef";

// Blends for the 320-pixel renderer: a primary lit in both pixels, only in the right one, only
// in the left one, in neither.
constexpr float kBlendLevels[4] = {1.0f, 0.7f, 0.6f, 0.0f};


}  // namespace

bool Display::SetUpDisplay() {
    if (hostScreen.OpenHostScreen(320, 256, kWindowTitle) != 0) return true;
    if (hostScreen.LoadGuiResources(kGuiResourceFile)) return true;

    // The tables are built here from the still-black colour map; the picture stays black until
    // the operating system first writes the palette.
    currentRenderer = nullptr;
    SetResolution(false, 0, 1);

    for (int i = 0; i < 16; ++i) hostScreen.SetPaletteEntry(i, 0, 0, 0);
    for (int code = 0; code < 8; ++code) {
        auto lit = [code](int off) { return code & off ? 0.0f : 1.0f; };
        hostScreen.SetPaletteEntry(kHostElectronFirst + code, lit(kRedOff), lit(kGreenOff), lit(kBlueOff));
    }
    for (int n = 63; n >= 0; --n) {
        const int left = n & 7;
        const int right = n >> 3;
        auto level = [&](int off) { return kBlendLevels[(left & off ? 1 : 0) + (right & off ? 2 : 0)]; };
        hostScreen.SetPaletteEntry(kHostBlendFirst + n, level(kRedOff), level(kGreenOff), level(kBlueOff));
    }
    hostScreen.SetPaletteEntry(kHostGuiBlack, 0, 0, 0);
    hostScreen.SetPaletteEntry(kHostGuiNavy, 0, 0, 0.5f);
    hostScreen.SetPaletteEntry(kHostGuiGrey, 0.5f, 0.5f, 0.5f);
    hostScreen.SetPaletteEntry(kHostGuiLightGrey, 0.75f, 0.75f, 0.75f);
    hostScreen.SetPaletteEntry(kHostGuiPaleGrey, 0.86f, 0.86f, 0.86f);
    hostScreen.SetPaletteEntry(kHostGuiWhite, 1, 1, 1);

    hostScreen.SetPaletteRamp(136, 0.75f, 0.75f, 0.75f, 0, 0, 0);
    hostScreen.SetPaletteRamp(144, 0.86f, 0.86f, 0.86f, 0, 0, 1);
    hostScreen.SetPaletteRamp(152, 0.86f, 0.86f, 0.86f, 0.75f, 0.75f, 0.75f);
    hostScreen.SetPaletteRamp(160, 0, 0, 0, 1, 1, 1);
    hostScreen.SetPaletteRamp(168, 0.5f, 0.5f, 0.5f, 0, 0, 1);
    hostScreen.SetPaletteRamp(176, 0, 0, 0, 0, 0, 1);
    hostScreen.SetPaletteRamp(184, 0, 0, 0, 1, 0, 0);
    hostScreen.UploadPalette();

    colourMap.fill(kHostElectronFirst);

    const ExpansionTable* t = expansionTables.data();
    modeTable = std::array<ModeGeometry, kModeCount>{{
        {&t[kSlotMono1], &t[kSlotMonoBlend], 0, 1, 0x5000},
        {&t[kSlotFour2], &t[kSlotFour1], 0, 1, 0x5000},
        {&t[kSlotSixteen4], &t[kSlotSixteen2], 0, 1, 0x5000},
        {&t[kSlotMono1], &t[kSlotMonoBlend], 1, 1, 0x4000},
        {&t[kSlotMono2], &t[kSlotMono1], 0, 0, 0x2800},
        {&t[kSlotFour4], &t[kSlotFour2], 0, 0, 0x2800},
        {&t[kSlotMono2], &t[kSlotMono1], 1, 0, 0x2000},
    }};
    PointRenderersAt((*modeTable)[6]);

    pacer_.Start(kLinesPerSecond);
    lineCounter = 0;
    return false;
}

void Display::SetResolution(bool high, int scaleWhen, std::uint8_t scalingType) {
    hostScreen.scaleWhen = scaleWhen;
    hostScreen.scalingType = scalingType;

    LineRenderer* chosen = nullptr;
    if (high) {
        wide = 1;
        const bool stretchRows = scaleWhen > 1;
        chosen = stretchRows ? static_cast<LineRenderer*>(&wideRenderer) : &doubled;
        hostScreen.sourceWidth = 640;
        hostScreen.sourceHeight = stretchRows ? 256 : 512;
    } else {
        wide = 0;
        chosen = &narrow;
        hostScreen.sourceWidth = 320;
        hostScreen.sourceHeight = 256;
    }

    for (int reg = 8; reg <= 15; ++reg) WritePaletteRegister(reg, 0, false);

    if (chosen != currentRenderer) {
        if (currentRenderer) currentRenderer->ReleaseSurface();
        currentRenderer = chosen;
        // Without a surface the renderer simply draws no frames.
        currentRenderer->CreateSurface();
    }
}

void Display::ShutDownDisplay() {
    doubled.surface.Release();
    narrow.surface.Release();
    wideRenderer.surface.Release();
    hostScreen.CloseHostScreen();
}

}  // namespace kestrove
