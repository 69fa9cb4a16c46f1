// The three scanline renderers. A line costs one table lookup and one fixed-size copy per
// screen byte; the frame is locked once per frame, not per line.
#include <algorithm>
#include <cstring>

#include "core/Machine.h"
#include "video/Display.h"
#include "video/HostPalette.h"

namespace kestrove {

namespace {

constexpr int kRamTop = 0x8000;
constexpr int kNextByte = 8;  // successive bytes of a line are 8 addresses apart

// Copies the host pixels of one screen byte: 4 from entry bytes 8-11; 8 from 8-11 then 0-3;
// 16 from 8-15 then 0-7.
template <int kHostBytes>
inline void CopyExpansion(std::uint8_t* destination, const ExpansionEntry& entry) {
    if constexpr (kHostBytes == 4) {
        std::memcpy(destination, &entry[8], 4);
    } else {
        std::memcpy(destination, &entry[8], kHostBytes / 2);
        std::memcpy(destination + kHostBytes / 2, &entry[0], kHostBytes / 2);
    }
}

}  // namespace

void LineRenderer::BeginFrame() {
    drawing_ = false;
    passing_ = false;
    // A frame not drawn still takes its share of the RAM's cycles line by line, so the machine
    // runs exactly as it does when it draws.
    if (!display_.drawFrames_) {
        passing_ = true;
    } else {
        if (!surface.LockForWrite()) return;
        drawing_ = true;
    }

    // A screen start written during a frame takes effect at the next one.
    lineAddress_ = address_ = display_.screenStart_;
    drawnBytes_ = 0;
    ramImage_ = display_.machine_.Ram().data();
}

bool LineRenderer::EndFrame() {
    if (!drawing_) return false;
    surface.Unlock();
    return true;
}

template <int kHostBytes80, int kHostBytes40>
void LineRenderer::ExpandLine(std::uint8_t* row, std::uint8_t* secondRow, bool wideTables, int upToByte) {
    const ModeGeometry& g = *display_.geometry_;
    // The display takes RAM for the rest of the line: all of it in the 80-byte modes, every
    // other tick in the 40-byte modes.
    display_.machine_.SetContention(g.eightyByte ? ContentionKind::kBlocked : ContentionKind::kShared);
    if (g.eightyByte)
        ExpandBytes<kHostBytes80>(row, secondRow, wideTables ? *g.wideTable : *g.narrowTable, std::min(upToByte, 80));
    else
        ExpandBytes<kHostBytes40>(row, secondRow, wideTables ? *g.wideTable : *g.narrowTable, std::min(upToByte, 40));
}

void LineRenderer::PassLine() {
    display_.machine_.SetContention(display_.geometry_->eightyByte ? ContentionKind::kBlocked : ContentionKind::kShared);
}

template <int kHostBytes>
inline void LineRenderer::ExpandBytes(std::uint8_t* row, std::uint8_t* secondRow, const ExpansionTable& table, int last) {
    const int first = drawnBytes_;
    if (last <= first) return;
    const std::int32_t screenSize = display_.geometry_->screenSize;
    std::int32_t address = address_;
    std::uint8_t* out = row + first * kHostBytes;
    const std::uint8_t* const ram = ramImage_;
    // A line wraps at most once, from the top of RAM to the start of the screen area, so it is at
    // most two runs of bytes with no wrap inside either.
    for (int left = last - first; left > 0;) {
        if (address >= kRamTop) address -= screenSize;
        const int run = std::clamp((kRamTop - address + kNextByte - 1) / kNextByte, 1, left);
        const std::uint8_t* in = ram + address;
        for (int i = 0; i < run; ++i, in += kNextByte, out += kHostBytes) CopyExpansion<kHostBytes>(out, table[*in]);
        address += run * kNextByte;
        left -= run;
    }
    if (address >= kRamTop) address -= screenSize;
    if (secondRow)
        std::memcpy(secondRow + first * kHostBytes, row + first * kHostBytes, static_cast<std::size_t>((last - first) * kHostBytes));
    address_ = address;
    drawnBytes_ = last;
}

void LineRenderer::FinishLine(bool rowEnds) {
    lineAddress_ += 1;
    // The character row is complete: the next begins after the last byte of this one.
    if (rowEnds) lineAddress_ = address_ - (kRowLines - 1);
    address_ = lineAddress_;
    drawnBytes_ = 0;
}

void DoubledRenderer::DrawLine(int upToByte) {
    const int row = 2 * display_.lineCounter_;
    ExpandLine<8, 16>(surface.RowPointer(row), surface.RowPointer(row + 1), true, upToByte);
}

void NarrowRenderer::DrawLine(int upToByte) {
    ExpandLine<4, 8>(surface.RowPointer(display_.lineCounter_), nullptr, false, upToByte);
}

void WideRenderer::DrawLine(int upToByte) {
    ExpandLine<8, 16>(surface.RowPointer(display_.lineCounter_), nullptr, true, upToByte);
}

void DoubledRenderer::BlankLine() {
    const int row = 2 * display_.lineCounter_;
    std::memset(surface.RowPointer(row), kHostBlankLine, 640);
    std::memset(surface.RowPointer(row + 1), kHostBlankLine, 640);
}

void NarrowRenderer::BlankLine() { std::memset(surface.RowPointer(display_.lineCounter_), kHostBlankLine, 320); }

void WideRenderer::BlankLine() { std::memset(surface.RowPointer(display_.lineCounter_), kHostBlankLine, 640); }

bool DoubledRenderer::CreateSurface() { return surface.Create(640, 512); }
bool NarrowRenderer::CreateSurface() { return surface.Create(320, 256); }
bool WideRenderer::CreateSurface() { return surface.Create(640, 256); }

}  // namespace kestrove
