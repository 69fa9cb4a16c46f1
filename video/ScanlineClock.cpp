// The scanline clock: every 128 processor ticks one Electron line passes. It draws the line and
// raises the ULA's two timed interrupts; after the frame's last line (the 312th, or in the
// cycle timing the 312th and 313th in turn) the frame is over and the machine hands control
// back to the frame loop.
#include "core/Machine.h"
#include "video/Display.h"

namespace kestrove {

namespace {

constexpr int kMidFrameLine = 156;        // the instruction timing's timer interrupt
constexpr int kLastGapModeLine = 250;     // modes 3 and 6 show 25 rows of 10 lines
constexpr int kGapLines = 2;
constexpr int kDisplayFetchStart = 48;    // the tick of a line at which the display starts fetching

// The chip's timed interrupts, in this clock's lines: a line's first pixel is at its tick 48,
// line 0 holds the field's first pixel. Logic-analyser captures of Ferranti and Synertek ULAs
// put the real-time clock 98 lines and 126 cycles after the first pixel of a 312-line field and
// half a line later in a 313-line one, so that it comes every 40,000 cycles; and the end of the
// display 96 cycles after the first pixel of the last shown line (16 after its last pixel).
constexpr int kClockLine = 99;
constexpr int kClockTickShortField = 46;
constexpr int kClockTickLongField = kClockTickShortField + kTicksPerLine / 2;
constexpr int kDisplayEndTick = 16;

}  // namespace

[[gnu::always_inline]] inline bool Display::ShownLine() const {
    return lineCounter_ < kPictureLines && lineCounter_ - gapMark_ > kGapLines &&
           !(lineCounter_ >= kLastGapModeLine && geometry_->gapFlag);
}

[[gnu::always_inline]] inline bool Display::NoteShownLine() {
    const bool rowEnds = ++rowLineCounter_ % kRowLines == 0;
    // After a row's eighth line a gap mode shows two blank lines.
    if (rowEnds && geometry_->gapFlag) gapMark_ = lineCounter_;
    return rowEnds;
}

[[gnu::always_inline]] inline void Display::RaiseTimedInterrupts(int timerLine) {
    if (lineCounter_ == timerLine) machine_.ula().RaiseInterrupt(kIrqMidFrame);
    // The end of the display comes after its last shown line, so that what software changes on
    // it, the palette above all, is in place before the next picture starts.
    if (lineCounter_ >= kLastGapModeLine && !displayEnded_ && (lineCounter_ >= kPictureLines || geometry_->gapFlag)) {
        displayEnded_ = true;
        machine_.ula().RaiseInterrupt(kIrqEndOfFrame);
    }
}

// The instruction timing: the call that starts a line draws it, and the line's drawing chooses the
// contention table for the ticks that follow.
[[gnu::always_inline]] inline bool Display::StartDescribedLine() {
    machine_.SetContention(ContentionKind::kFree);
    // Nothing of the cycle timing's schedule outlives a change of timing.
    lineInterruptTick_ = kTicksPerLine;

    LineRenderer* renderer = currentRenderer_;
    if (lineCounter_ == 0) {
        rowLineCounter_ = 0;
        gapMark_ = -3;
        if (renderer) renderer->BeginFrame();
    }
    if (renderer && renderer->Active()) {
        if (lineCounter_ < kPictureLines) {
            if (!ShownLine()) {
                if (renderer->Drawing()) renderer->BlankLine();
            } else if (renderer->Drawing()) {
                renderer->DrawLine(LineRenderer::kWholeLine);
                renderer->FinishLine(NoteShownLine());
            } else {
                renderer->PassLine();
                (void)NoteShownLine();
            }
        } else if (lineCounter_ == kPictureLines) {
            frameFinished_ = renderer->EndFrame();
            pictureCurrent_ = frameFinished_;
        }
    }

    ++lineCounter_;

    RaiseTimedInterrupts(kMidFrameLine);
    // A frame the cycle timing left on its 313th line ends here too.
    if (lineCounter_ >= kFrameLines) {
        lineCounter_ = 0;
        displayEnded_ = false;
        linesInLastFrame_ = kFrameLines;
        return true;
    }
    return false;
}

[[gnu::always_inline]] inline void Display::ScheduleLineInterrupt() {
    lineInterruptTick_ = kTicksPerLine;
    lineInterrupt_ = 0;
    if (lineCounter_ == kClockLine) {
        lineInterrupt_ = kIrqMidFrame;
        lineInterruptTick_ = longField_ ? kClockTickLongField : kClockTickShortField;
    } else if (lineCounter_ >= kLastGapModeLine && !displayEnded_ && (lineCounter_ >= kPictureLines || geometry_->gapFlag)) {
        // After the last shown line, as in the instruction timing: a mode changed late in the
        // field still gets its end of display.
        lineInterrupt_ = kIrqEndOfFrame;
        lineInterruptTick_ = kDisplayEndTick;
    }
}

void Display::RaiseLineInterrupt() {
    if (lineInterrupt_ == kIrqEndOfFrame) displayEnded_ = true;
    if (lineInterrupt_) machine_.ula().RaiseInterrupt(lineInterrupt_);
    lineInterrupt_ = 0;
    lineInterruptTick_ = kTicksPerLine;
}

// The cycle timing: the call that ends a line draws what of it is still undrawn, then starts
// the next, whose display fetch holds RAM in modes 0-3 from tick 48 if it is shown.
[[gnu::always_inline]] inline bool Display::EndHardwareLine() {
    // The line's interrupt, if the processor did not reach its tick (a caller stepping whole
    // lines).
    if (lineInterruptTick_ < kTicksPerLine) RaiseLineInterrupt();
    LineRenderer* renderer = currentRenderer_;
    const bool drawing = renderer && renderer->Drawing();
    if (lineCounter_ < kPictureLines) {
        if (lineShown_) {
            if (drawing) renderer->DrawLine(LineRenderer::kWholeLine);
            const bool rowEnds = NoteShownLine();
            if (drawing) renderer->FinishLine(rowEnds);
        } else if (drawing) {
            renderer->BlankLine();
        }
    }

    ++lineCounter_;
    if (lineCounter_ == kPictureLines && renderer) {
        if (drawing) frameFinished_ = renderer->EndFrame();
        pictureCurrent_ = drawing;
    }

    bool frameEnded = false;
    const int fieldLines = longField_ ? kLongFieldLines : kShortFieldLines;
    if (lineCounter_ >= fieldLines) {
        // The next field is half a line longer or shorter: 40,000 cycles each on average.
        linesInLastFrame_ = fieldLines;
        longField_ = !longField_;
        lineCounter_ = 0;
        displayEnded_ = false;
        rowLineCounter_ = 0;
        gapMark_ = -3;
        if (renderer) renderer->BeginFrame();
        frameEnded = true;
    }

    ScheduleLineInterrupt();
    lineShown_ = ShownLine();
    machine_.SetRamHeldFrom(lineShown_ && geometry_->eightyByte ? kDisplayFetchStart : kTicksPerLine);
    return frameEnded;
}

bool Display::AdvanceScanline() {
    ++linesRun_;
    return machine_.Timing() == TimingModel::kCycle ? EndHardwareLine() : StartDescribedLine();
}

void Display::DrawToCurrentTick() {
    LineRenderer* renderer = currentRenderer_;
    if (!lineShown_ || !renderer || !renderer->Drawing()) return;
    // The screen bytes of a line pass from tick 48 to its end: one per tick in the 80-byte
    // modes, one per two in the 40-byte modes. The byte on screen at the tick takes the change.
    const int ticks = machine_.Tick() - kDisplayFetchStart;
    if (ticks <= 0) return;
    renderer->DrawLine(geometry_->eightyByte ? ticks : ticks / 2);
}

}  // namespace kestrove

namespace kestrove {

void LineRenderer::DrawStill() {
    // What the frame under way has reached, in the renderer, the display and the machine.
    const bool drawing = drawing_;
    const bool passing = passing_;
    const std::int32_t lineAddress = lineAddress_;
    const std::int32_t address = address_;
    const int drawnBytes = drawnBytes_;
    const std::uint8_t* const ramImage = ramImage_;
    const int lineCounter = display_.lineCounter_;
    const int rowLineCounter = display_.rowLineCounter_;
    const int gapMark = display_.gapMark_;
    const ContentionKind contention = display_.machine_.Contention();
    const bool locked = surface.Locked();

    (void)surface.LockForWrite();
    drawing_ = true;
    lineAddress_ = address_ = display_.screenStart_;
    drawnBytes_ = 0;
    ramImage_ = display_.machine_.Ram().data();
    display_.rowLineCounter_ = 0;
    display_.gapMark_ = -3;
    for (int line = 0; line < kPictureLines; ++line) {
        display_.lineCounter_ = line;
        if (display_.ShownLine()) {
            DrawLine(kWholeLine);
            FinishLine(display_.NoteShownLine());
        } else {
            BlankLine();
        }
    }

    drawing_ = drawing;
    passing_ = passing;
    lineAddress_ = lineAddress;
    address_ = address;
    drawnBytes_ = drawnBytes;
    ramImage_ = ramImage;
    if (!locked) surface.Unlock();
    display_.lineCounter_ = lineCounter;
    display_.rowLineCounter_ = rowLineCounter;
    display_.gapMark_ = gapMark;
    display_.machine_.SetContention(contention);
}

}  // namespace kestrove
