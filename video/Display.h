#pragma once

#include <array>
#include <cstdint>

#include "core/BusTiming.h"
#include "video/FrameSurface.h"

namespace kestrove {

class Machine;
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
// The instruction timing's frame. The chip's own fields alternate between 312 and 313 lines: 312.5
// on average, 40,000 processor cycles, two of them an interlaced picture.
inline constexpr int kFrameLines = 312;
inline constexpr int kShortFieldLines = 312;
inline constexpr int kLongFieldLines = 313;
inline constexpr int kPictureLines = 256;
inline constexpr int kRowLines = 8;  // shown lines of a character row

// The three frame formats, and none (nothing is drawn; the machine runs on).
enum class RendererKind : std::uint8_t {
    kNone,
    kNarrow,   // 320x256, one host row per line, mode 0 and 3 pixel pairs blended
    kDoubled,  // 640x512, every line on two host rows
    kWide,     // 640x256, one host row per line; stretched vertically when shown
};

// Turns one Electron scanline at a time into host pixels in the renderer's own frame.
class LineRenderer {
public:
    // More screen bytes than any line has.
    static constexpr int kWholeLine = 80;

    explicit LineRenderer(Display& display) : display_(display) {}
    virtual ~LineRenderer() = default;
    LineRenderer(const LineRenderer&) = delete;
    LineRenderer& operator=(const LineRenderer&) = delete;

    // Draws the current line's screen bytes up to (not including) byte `upToByte`, from where the
    // last call left it: a line may be drawn in parts, each with the palette of its moment.
    virtual void DrawLine(int upToByte) = 0;
    // After the whole line is drawn: the next line starts one address on, or after the end of
    // the character row when `rowEnds`.
    void FinishLine(bool rowEnds);
    virtual void BlankLine() = 0;
    virtual bool CreateSurface() = 0;
    void BeginFrame();
    // True when a drawn frame is now complete.
    bool EndFrame();
    void ReleaseSurface() { surface.Release(); }

    // A shown line of a frame not drawn: the RAM contention a drawn line has, for the ticks that
    // follow.
    void PassLine();
    // Draws the whole picture as the screen stands now (screen memory from the screen start, in
    // the mode and colours in force), leaving the frame under way as it was.
    void DrawStill();
    bool Drawing() const { return drawing_; }
    // Drawing, or passing a frame's lines without drawing them.
    bool Active() const { return drawing_ || passing_; }
    FrameSurface surface;

protected:
    // Copies the current line's screen bytes up to `upToByte` through the table into `row`,
    // `hostBytes80`/`hostBytes40` host pixels per byte in the 80- and 40-byte modes.
    template <int kHostBytes80, int kHostBytes40>
    void ExpandLine(std::uint8_t* row, std::uint8_t* secondRow, bool wideTables, int upToByte);
    // The bytes from the last drawn up to `last`, `hostBytes` host pixels each.
    template <int kHostBytes>
    void ExpandBytes(std::uint8_t* row, std::uint8_t* secondRow, const ExpansionTable& table, int last);

    Display& display_;

private:
    bool drawing_ = false;
    bool passing_ = false;
    std::int32_t lineAddress_ = 0;  // the current line's first screen byte
    std::int32_t address_ = 0;      // the next screen byte to draw
    int drawnBytes_ = 0;            // bytes of the current line drawn so far
    const std::uint8_t* ramImage_ = nullptr;
};

class DoubledRenderer final : public LineRenderer {
public:
    using LineRenderer::LineRenderer;
    void DrawLine(int upToByte) override;
    void BlankLine() override;
    bool CreateSurface() override;
};

class NarrowRenderer final : public LineRenderer {
public:
    using LineRenderer::LineRenderer;
    void DrawLine(int upToByte) override;
    void BlankLine() override;
    bool CreateSurface() override;
};

class WideRenderer final : public LineRenderer {
public:
    using LineRenderer::LineRenderer;
    void DrawLine(int upToByte) override;
    void BlankLine() override;
    bool CreateSurface() override;
};

// The video half of the ULA: screen start, mode and palette registers, the expansion tables,
// the scanline clock and the three renderers. It draws into frames of host palette indices and
// knows nothing of where they are shown.
class Display {
public:
    explicit Display(Machine& machine);
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // Builds the expansion tables from the still-black colour map and draws with `renderer`
    // from line 0 of a frame.
    void SetUp(RendererKind renderer);
    // Releases every frame.
    void ShutDown();
    // Draws with another frame format from the next frame on (the 640-pixel formats also
    // rebuild the tables for their pixel widths).
    void SelectRenderer(RendererKind renderer);
    RendererKind Renderer() const { return rendererKind_; }

    // &FE02 and &FE03, &FE07 bits 3-5, &FE08-&FE0F.
    void WriteScreenStartLow(std::uint8_t value);
    void WriteScreenStartHigh(std::uint8_t value);
    void SetMode(int mode);
    void WritePaletteRegister(int reg, std::uint8_t value);

    // Called once per 128 processor ticks; true when the line completed a frame. In the
    // instruction timing a line is drawn as it begins; in the cycle timing as it ends, and in
    // parts before a palette change made during it. The cycle timing's frame is one field:
    // 312 and 313 lines in turn.
    bool AdvanceScanline();
    // The cycle timing: the tick of the line under way at which its timed interrupt falls,
    // kTicksPerLine when it has none (or has raised it). The bus runs RaiseLineInterrupt when
    // the processor reaches that tick; a line that ends first raises it at its end.
    int LineInterruptTick() const { return lineInterruptTick_; }
    void RaiseLineInterrupt();
    // Lines in the frame last completed (or in the one under way, before the first ends).
    int LinesInLastFrame() const { return linesInLastFrame_; }
    // Lines run since set-up, in either timing.
    std::uint64_t LinesRun() const { return linesRun_; }

    // The frame the current renderer draws into; null when nothing is drawn.
    const FrameSurface* Frame() const;
    // True once after each frame the renderer completed.
    bool TakeFinishedFrame();
    // Whether the frames that begin from now on are drawn. Undrawn, a frame's shown lines still
    // take the RAM's cycles the display takes, so the machine runs exactly as when it draws;
    // the frame loop leaves frames undrawn while a tape loads at full speed.
    void SetDrawFrames(bool draw) { drawFrames_ = draw; }
    // True when the frame holds the picture as it stood at the last frame's end: the last frame
    // was drawn, or a still drawn since.
    bool PictureCurrent() const { return pictureCurrent_; }
    // Draws the current renderer's frame as the screen stands now (see LineRenderer::DrawStill).
    void DrawStill();
    // The picture a screen grab takes: the machine's screen as it stands, drawn for the grab
    // when the last frame was not. Modes 0 and 3 keep every one of their 640 pixels a line: the
    // 320-pixel renderer's frame blends them in pairs, so their grab is drawn 640 wide. Empty
    // when there is no frame.
    FrameSurface GrabPicture();

    std::uint16_t ScreenStart() const { return screenStart_; }
    // The mode in force, 0-6.
    int Mode() const { return mode_; }
    const ModeGeometry& Geometry() const { return *geometry_; }
    const std::array<std::uint8_t, 16>& ColourMap() const { return colourMap_; }
    const ExpansionTable& Table(TableSlot slot) const { return expansionTables_[slot]; }
    int LineCounter() const { return lineCounter_; }

private:
    friend class LineRenderer;
    friend class DoubledRenderer;
    friend class NarrowRenderer;
    friend class WideRenderer;

    bool Wide() const { return rendererKind_ == RendererKind::kDoubled || rendererKind_ == RendererKind::kWide; }
    // The scanline clock of each timing (ScanlineClock.cpp).
    bool StartDescribedLine();
    bool EndHardwareLine();
    // Whether the line under way shows screen bytes: a picture line that is not one of a gap
    // mode's blank lines.
    bool ShownLine() const;
    // Counts a shown line in its character row; true when it ended the row.
    bool NoteShownLine();
    // The instruction timing's two timed interrupts for the line now starting: the timer at
    // `timerLine`, the end of the display after the last shown line.
    void RaiseTimedInterrupts(int timerLine);
    // The cycle timing: the timed interrupt of the line now starting, and its tick.
    void ScheduleLineInterrupt();
    // The cycle timing, before a display register changes: the shown line under way is drawn
    // up to the byte on screen at the processor's tick.
    void DrawToCurrentTick();
    LineRenderer* RendererFor(RendererKind kind);
    void RebuildTablesFor(int reg);
    void RebuildTable(TableSlot slot);

    Machine& machine_;

    DoubledRenderer doubled_{*this};
    NarrowRenderer narrow_{*this};
    WideRenderer wide_{*this};
    LineRenderer* currentRenderer_ = nullptr;
    RendererKind rendererKind_ = RendererKind::kNone;

    std::uint16_t screenStart_ = 0;
    int mode_ = 6;
    std::array<ModeGeometry, kModeCount> modeTable_{};
    const ModeGeometry* geometry_ = &modeTable_[6];
    std::array<ExpansionTable, kTableSlotCount> expansionTables_{};
    std::array<std::uint8_t, 16> colourMap_{};

    std::int32_t lineCounter_ = 0;
    std::int32_t rowLineCounter_ = 0;
    std::int32_t gapMark_ = 0;
    bool lineShown_ = false;     // the cycle timing: the line under way shows screen bytes
    bool displayEnded_ = false;  // this frame's end-of-display interrupt has been raised
    bool longField_ = false;     // the cycle timing: the field under way has 313 lines
    int lineInterruptTick_ = kTicksPerLine;
    std::uint8_t lineInterrupt_ = 0;  // the status bit LineInterruptTick raises
    int linesInLastFrame_ = kFrameLines;
    std::uint64_t linesRun_ = 0;
    bool frameFinished_ = false;
    bool drawFrames_ = true;
    bool pictureCurrent_ = true;  // before the first frame there is nothing to draw
};

}  // namespace kestrove
