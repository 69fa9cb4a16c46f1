// The scanline clock: every 128 processor ticks one Electron line passes. It steps the tape,
// draws the line, paces the emulation to real time, raises the ULA's two timed interrupts and
// scans the keyboard once per frame.
#include "core/FramePacer.h"
#include "core/Machine.h"
#include "input/HostInput.h"
#include "media/TapeDeck.h"
#include "video/Display.h"

namespace kestrove {

namespace {

constexpr int kMidFrameLine = 156;
constexpr int kLastGapModeLine = 250;  // modes 3 and 6 show 25 rows of 10 lines
constexpr int kGapLines = 2;

}  // namespace

void Display::AdvanceScanline() {
    if ((++tapeLineCounter & 0xFF) == 0) tape_.Step();

    machine_.contention = &machine_.contentionFree;

    if (LineRenderer* renderer = currentRenderer) {
        if (lineCounter == 0) renderer->BeginFrame();
        if (renderer->drawing) {
            if (lineCounter < kPictureLines) {
                if (lineCounter - gapMark <= kGapLines ||
                    (lineCounter >= kLastGapModeLine && renderer->geometry->gapFlag))
                    renderer->BlankLine();
                else
                    renderer->DrawLine();
            } else if (lineCounter == kPictureLines) {
                renderer->EndFrame();
            }
        }
    }

    ++lineCounter;
    // A tape block loading with the motor on runs as fast as the host allows.
    if (!tape_.FastLoading()) pacer_.Tick();

    if (lineCounter == kMidFrameLine) {
        machine_.RaiseInterrupt(kIrqMidFrame);
        return;
    }
    if (lineCounter == kFrameLines) {
        lineCounter = 0;
        machine_.RaiseInterrupt(kIrqEndOfFrame);
        input_.ScanFrame();
    }
}

}  // namespace kestrove
