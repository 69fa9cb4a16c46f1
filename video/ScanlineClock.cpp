// The scanline clock: every 128 processor ticks one Electron line passes. It steps the tape,
// draws the line and raises the ULA's two timed interrupts; after the 312th line the frame is
// over and the machine hands control back to the frame loop.
#include "core/Machine.h"
#include "media/TapeDeck.h"
#include "video/Display.h"

namespace kestrove {

namespace {

constexpr int kMidFrameLine = 156;
constexpr int kLastGapModeLine = 250;  // modes 3 and 6 show 25 rows of 10 lines
constexpr int kGapLines = 2;

}  // namespace

bool Display::AdvanceScanline() {
    tape_.AdvanceLine();

    machine_.SetContention(ContentionKind::kFree);

    if (LineRenderer* renderer = currentRenderer_) {
        if (lineCounter_ == 0) renderer->BeginFrame();
        if (renderer->Active()) {
            if (lineCounter_ < kPictureLines) {
                if (lineCounter_ - gapMark_ <= kGapLines || (lineCounter_ >= kLastGapModeLine && geometry_->gapFlag)) {
                    if (renderer->Drawing()) renderer->BlankLine();
                } else if (renderer->Drawing()) {
                    renderer->DrawLine();
                } else {
                    renderer->PassLine();
                }
            } else if (lineCounter_ == kPictureLines) {
                frameFinished_ = renderer->EndFrame();
            }
        }
    }

    ++lineCounter_;
    // A tape playing or recording with the motor on runs as fast as the host allows.
    if (!tape_.FastLoading()) ++pacedLines_;

    if (lineCounter_ == kMidFrameLine) {
        machine_.RaiseInterrupt(kIrqMidFrame);
        return false;
    }
    if (lineCounter_ == kFrameLines) {
        lineCounter_ = 0;
        machine_.RaiseInterrupt(kIrqEndOfFrame);
        return true;
    }
    return false;
}

}  // namespace kestrove
