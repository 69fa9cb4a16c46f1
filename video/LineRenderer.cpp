// The three scanline renderers. A line costs one table lookup and one fixed-size copy per
// screen byte; the frame is locked once per frame, not per line.
#include <algorithm>
#include <cstring>

#include "core/Machine.h"
#include "media/TapeDeck.h"
#include "video/Display.h"
#include "video/HostScreen.h"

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

}  // namespace

void LineRenderer::BeginFrame() {
    drawing = 0;
    // Loading a tape at full speed: no frame is drawn.
    if (display_.tape().FastLoading()) return;
    if (!surface.LockForWrite()) return;

    drawing = 1;
    // A screen start written during a frame takes effect at the next one.
    lineAddress = display_.screenStart;
    ramImage = display_.machine().HostPointer(0);
    display_.rowLineCounter = 0;
    display_.gapMark = -3;
}

void LineRenderer::EndFrame() {
    if (!drawing) return;
    surface.Unlock();
    surface.Present();
}

template <int kHostBytes80, int kHostBytes40>
void LineRenderer::ExpandLine(std::uint8_t* row, std::uint8_t* secondRow, const ExpansionTable& table) {
    const ModeGeometry& g = *geometry;
    Machine& machine = display_.machine();
    // The display takes RAM for the rest of the line: all of it in the 80-byte modes, every
    // other tick in the 40-byte modes.
    machine.contention = g.eightyByte ? &machine.contentionBlocked : &machine.contentionShared;

    std::int32_t address = lineAddress;
    auto expand = [&]<int kHostBytes>(int bytes) {
        std::uint8_t* out = row;
        const std::uint8_t* const ram = ramImage;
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

    lineAddress += 1;
    if (++display_.rowLineCounter % kRowLines == 0) {
        // The character row is complete: the next begins after the last byte of this one.
        lineAddress = address - (kRowLines - 1);
        if (g.gapFlag) display_.gapMark = display_.lineCounter;
    }
}

void DoubledRenderer::DrawLine() {
    const int row = 2 * display_.lineCounter;
    ExpandLine<8, 16>(surface.RowPointer(row), surface.RowPointer(row + 1), *geometry->wideTable);
}

void NarrowRenderer::DrawLine() {
    ExpandLine<4, 8>(surface.RowPointer(display_.lineCounter), nullptr, *geometry->narrowTable);
}

void WideRenderer::DrawLine() {
    ExpandLine<8, 16>(surface.RowPointer(display_.lineCounter), nullptr, *geometry->wideTable);
}

void DoubledRenderer::BlankLine() {
    const int row = 2 * display_.lineCounter;
    std::memset(surface.RowPointer(row), kHostBlankLine, 640);
    std::memset(surface.RowPointer(row + 1), kHostBlankLine, 640);
}

void NarrowRenderer::BlankLine() { std::memset(surface.RowPointer(display_.lineCounter), kHostBlankLine, 320); }

void WideRenderer::BlankLine() { std::memset(surface.RowPointer(display_.lineCounter), kHostBlankLine, 640); }

bool DoubledRenderer::CreateSurface() { return surface.Create(display_.hostScreen, 640, 512); }
bool NarrowRenderer::CreateSurface() { return surface.Create(display_.hostScreen, 320, 256); }
bool WideRenderer::CreateSurface() { return surface.Create(display_.hostScreen, 640, 256); }

}  // namespace kestrove
