#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "video/FrameSurface.h"

namespace kestrove {

class FramePacer;
class HostInput;
class HostScreen;
class Machine;
class TapeDeck;
class Display;

// Host palette indices of every host pixel a screen byte becomes. Within an entry the left part
// of the byte is stored from byte 8 upward and the right part from byte 0 upward, so one table
// serves 4, 8 or 16 host pixels per byte.
using ExpansionEntry = std::array<std::uint8_t, 16>;
using ExpansionTable = std::array<ExpansionEntry, 256>;

enum TableSlot : std::uint8_t {
    kSlotMonoBlend = 0,  // 2 colours, 4 host pixels: pairs blended
    kSlotFour1 = 1,      // 4 colours, 4 host pixels
    kSlotSixteen2 = 2,   // 16 colours, 4 host pixels
    kSlotMono1 = 3,      // 2 colours, 8 host pixels
    kSlotFour2 = 4,      // 4 colours, 8 host pixels
    kSlotSixteen4 = 5,   // 16 colours, 8 host pixels
    kSlotMono2 = 6,      // 2 colours, 16 host pixels
    kSlotFour4 = 7,      // 4 colours, 16 host pixels
    kTableSlotCount = 8
};

// The geometry of one display mode.
struct ModeGeometry {
    const ExpansionTable* wideTable;    // for the 640-pixel renderers
    const ExpansionTable* narrowTable;  // for the 320-pixel renderer
    std::uint8_t gapFlag;      // rows of 8 drawn lines and 2 black ones
    std::uint8_t eightyByte;   // 80 bytes of screen memory per line (else 40)
    std::int32_t screenSize;   // bytes of screen memory; the wrap distance
};

inline constexpr int kModeCount = 7;
inline constexpr int kFrameLines = 312;
inline constexpr int kPictureLines = 256;

// Turns one Electron scanline at a time into host pixels in the renderer's own frame.
class LineRenderer {
public:
    explicit LineRenderer(Display& display) : display_(display) {}
    virtual ~LineRenderer() = default;
    LineRenderer(const LineRenderer&) = delete;
    LineRenderer& operator=(const LineRenderer&) = delete;

    virtual void DrawLine() = 0;
    virtual void BlankLine() = 0;
    void BeginFrame();
    void EndFrame();
    virtual bool CreateSurface() = 0;
    void ReleaseSurface() { surface.Release(); }

    std::uint8_t drawing = 0;
    const ModeGeometry* geometry = nullptr;
    std::int32_t lineAddress = 0;
    const std::uint8_t* ramImage = nullptr;
    FrameSurface surface;

protected:
    // Copies line n's screen bytes through the table into `row`, `hostBytes80`/`hostBytes40`
    // host pixels per byte in the 80- and 40-byte modes, and moves the line address on.
    template <int kHostBytes80, int kHostBytes40>
    void ExpandLine(std::uint8_t* row, std::uint8_t* secondRow, const ExpansionTable& table);

    Display& display_;
};

// 640x512: every Electron line on two host rows, through the wide tables.
class DoubledRenderer final : public LineRenderer {
public:
    using LineRenderer::LineRenderer;
    void DrawLine() override;
    void BlankLine() override;
    bool CreateSurface() override;
};

// 320x256: one host row per line, through the narrow tables (mode 0 and 3 pixel pairs blended).
class NarrowRenderer final : public LineRenderer {
public:
    using LineRenderer::LineRenderer;
    void DrawLine() override;
    void BlankLine() override;
    bool CreateSurface() override;
};

// 640x256: one host row per line, through the wide tables; stretched vertically when shown.
class WideRenderer final : public LineRenderer {
public:
    using LineRenderer::LineRenderer;
    void DrawLine() override;
    void BlankLine() override;
    bool CreateSurface() override;
};

// The video half of the ULA: screen start, mode and palette registers, the expansion tables,
// the scanline clock and the three renderers.
class Display {
public:
    Display(HostScreen& hostScreen, Machine& machine, TapeDeck& tape, HostInput& input, FramePacer& pacer);
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    void WriteScreenStartLow(std::uint8_t value);
    void WriteScreenStartHigh(std::uint8_t value);
    void SetMode(int mode);
    void WritePaletteRegister(int reg, std::uint8_t value, bool update);

    // Called once per 128 processor ticks.
    void AdvanceScanline();

    // Display set-up (DisplaySetup.cpp). SetUpDisplay returns true on failure.
    bool SetUpDisplay();
    void SetResolution(bool high, int scaleWhen, std::uint8_t scalingType);
    void ShutDownDisplay();

    // Writes the current renderer's frame as a PCX file: to `name`, or to the first free
    // "snap%04d.pcx" when none is given. Fails silently.
    void GrabScreen(const std::optional<std::string>& name = std::nullopt);

    // The mode whose geometry is in force.
    const ModeGeometry& Geometry() const { return *narrow.geometry; }

    std::uint16_t screenStart = 0;
    std::uint8_t wide = 0;
    HostScreen& hostScreen;
    LineRenderer* currentRenderer = nullptr;
    DoubledRenderer doubled{*this};
    NarrowRenderer narrow{*this};
    WideRenderer wideRenderer{*this};
    std::int32_t lineCounter = 0;
    std::uint32_t tapeLineCounter = 0;
    std::int32_t rowLineCounter = 0;
    std::optional<std::array<ModeGeometry, kModeCount>> modeTable;
    std::array<ExpansionTable, kTableSlotCount> expansionTables{};
    std::int32_t gapMark = 0;
    std::array<std::uint8_t, 16> colourMap{};

    Machine& machine() { return machine_; }
    TapeDeck& tape() { return tape_; }

private:
    void RebuildTable(TableSlot slot);
    void PointRenderersAt(const ModeGeometry& geometry);

    Machine& machine_;
    TapeDeck& tape_;
    HostInput& input_;
    FramePacer& pacer_;
};

}  // namespace kestrove
