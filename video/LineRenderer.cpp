// The three scanline renderers. A line costs one table lookup and one fixed-size copy per
// screen byte; the frame is locked once per frame, not per line.
#include <algorithm>
#include <cstring>

#include "core/Machine.h"
#include "media/TapeDeck.h"
#include "video/Display.h"
#include "video/HostPalette.h"

namespace kestrove {

namespace {

constexpr int kRamTop = 0x8000;
constexpr int kRowLines = 8;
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

// Where a line of `bytes` screen bytes from `address` ends, wrapping as ExpandLine does.
std::int32_t LineEnd(std::int32_t address, int bytes, std::int32_t screenSize) {
    for (int left = bytes; left > 0;) {
        if (address >= kRamTop) address -= screenSize;
        const int run = std::clamp((kRamTop - address + kNextByte - 1) / kNextByte, 1, left);
        address += run * kNextByte;
        left -= run;
    }
    if (address >= kRamTop) address -= screenSize;
    return address;
}

}  // namespace

void LineRenderer::BeginFrame() {
    drawing_ = false;
    passing_ = false;
    // Loading a tape at full speed: no frame is drawn, but the display still takes its share of
    // the RAM's cycles line by line, so the machine runs exactly as it does when it draws.
    if (display_.tape_.FastLoading()) {
        passing_ = true;
    } else {
        if (!surface.LockForWrite()) return;
        drawing_ = true;
    }

    // A screen start written during a frame takes effect at the next one.
    lineAddress_ = display_.screenStart_;
    ramImage_ = display_.machine_.Ram().data();
    display_.rowLineCounter_ = 0;
    display_.gapMark_ = -3;
}

bool LineRenderer::EndFrame() {
    if (!drawing_) return false;
    surface.Unlock();
    return true;
}

template <int kHostBytes80, int kHostBytes40>
void LineRenderer::ExpandLine(std::uint8_t* row, std::uint8_t* secondRow, bool wideTables) {
    const ModeGeometry& g = *display_.geometry_;
    const ExpansionTable& table = wideTables ? *g.wideTable : *g.narrowTable;
    // The display takes RAM for the rest of the line: all of it in the 80-byte modes, every
    // other tick in the 40-byte modes.
    display_.machine_.SetContention(g.eightyByte ? ContentionKind::kBlocked : ContentionKind::kShared);

    std::int32_t address = lineAddress_;
    auto expand = [&]<int kHostBytes>(int bytes) {
        std::uint8_t* out = row;
        const std::uint8_t* const ram = ramImage_;
        // A line wraps at most once, from the top of RAM to the start of the screen area, so it
        // is at most two runs of bytes with no wrap inside either.
        for (int left = bytes; left > 0;) {
            if (address >= kRamTop) address -= g.screenSize;
            const int run = std::clamp((kRamTop - address + kNextByte - 1) / kNextByte, 1, left);
            const std::uint8_t* in = ram + address;
            for (int i = 0; i < run; ++i, in += kNextByte, out += kHostBytes) CopyExpansion<kHostBytes>(out, table[*in]);
            address += run * kNextByte;
            left -= run;
        }
        if (address >= kRamTop) address -= g.screenSize;
        if (secondRow) std::memcpy(secondRow, row, static_cast<std::size_t>(bytes * kHostBytes));
    };
    if (g.eightyByte)
        expand.template operator()<kHostBytes80>(80);
    else
        expand.template operator()<kHostBytes40>(40);

    FinishLine(address);
}

void LineRenderer::PassLine() {
    const ModeGeometry& g = *display_.geometry_;
    display_.machine_.SetContention(g.eightyByte ? ContentionKind::kBlocked : ContentionKind::kShared);
    FinishLine(LineEnd(lineAddress_, g.eightyByte ? 80 : 40, g.screenSize));
}

void LineRenderer::FinishLine(std::int32_t address) {
    const ModeGeometry& g = *display_.geometry_;
    lineAddress_ += 1;
    if (++display_.rowLineCounter_ % kRowLines == 0) {
        // The character row is complete: the next begins after the last byte of this one.
        lineAddress_ = address - (kRowLines - 1);
        if (g.gapFlag) display_.gapMark_ = display_.lineCounter_;
    }
}

void DoubledRenderer::DrawLine() {
    const int row = 2 * display_.lineCounter_;
    ExpandLine<8, 16>(surface.RowPointer(row), surface.RowPointer(row + 1), true);
}

void NarrowRenderer::DrawLine() { ExpandLine<4, 8>(surface.RowPointer(display_.lineCounter_), nullptr, false); }

void WideRenderer::DrawLine() { ExpandLine<8, 16>(surface.RowPointer(display_.lineCounter_), nullptr, true); }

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
