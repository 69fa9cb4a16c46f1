// The display registers: screen start (&FE02, &FE03), mode (&FE07 bits 3-5) and the eight
// palette registers (&FE08-&FE0F) decoded into the sixteen-entry colour map, and the choice of
// frame format.
#include "video/Display.h"

#include "core/Machine.h"
#include "video/HostPalette.h"

namespace kestrove {

namespace {

// Each pair of palette registers serves four colour-map entries.
constexpr std::array<std::array<std::uint8_t, 4>, 4> kPaletteGroups{{
    {0, 2, 8, 10},   // &FE08, &FE09
    {4, 6, 12, 14},  // &FE0A, &FE0B
    {5, 7, 13, 15},  // &FE0C, &FE0D
    {1, 3, 9, 11},   // &FE0E, &FE0F
}};

constexpr int kFirstPaletteRegister = 8;
constexpr int kLastPaletteRegister = 15;

}  // namespace

Display::Display(Machine& machine) : machine_(machine) {
    const ExpansionTable* t = expansionTables_.data();
    modeTable_ = {{
        {&t[kSlotMono1], &t[kSlotMonoBlend], 0, 1, 0x5000},
        {&t[kSlotFour2], &t[kSlotFour1], 0, 1, 0x5000},
        {&t[kSlotSixteen4], &t[kSlotSixteen2], 0, 1, 0x5000},
        {&t[kSlotMono1], &t[kSlotMonoBlend], 1, 1, 0x4000},
        {&t[kSlotMono2], &t[kSlotMono1], 0, 0, 0x2800},
        {&t[kSlotFour4], &t[kSlotFour2], 0, 0, 0x2800},
        {&t[kSlotMono2], &t[kSlotMono1], 1, 0, 0x2000},
    }};
}

void Display::SetUp(RendererKind renderer) {
    // The tables are built from the cleared colour map, and the map then starts black; the
    // picture stays black until the operating system first writes the palette.
    currentRenderer_ = nullptr;
    rendererKind_ = RendererKind::kNone;
    SelectRenderer(renderer);
    colourMap_.fill(kHostElectronFirst);
    SetMode(6);
    lineCounter_ = 0;
    lineShown_ = false;
    displayEnded_ = false;
    longField_ = false;
    lineInterruptTick_ = kTicksPerLine;
    lineInterrupt_ = 0;
    pictureCurrent_ = true;
}

void Display::ShutDown() {
    doubled_.ReleaseSurface();
    narrow_.ReleaseSurface();
    wide_.ReleaseSurface();
}

LineRenderer* Display::RendererFor(RendererKind kind) {
    switch (kind) {
        case RendererKind::kNarrow: return &narrow_;
        case RendererKind::kDoubled: return &doubled_;
        case RendererKind::kWide: return &wide_;
        case RendererKind::kNone: break;
    }
    return nullptr;
}

void Display::SelectRenderer(RendererKind kind) {
    rendererKind_ = kind;
    // The 320- and 640-pixel formats expand through tables of different pixel widths.
    for (int reg = kFirstPaletteRegister; reg <= kLastPaletteRegister; ++reg) RebuildTablesFor(reg);

    LineRenderer* chosen = RendererFor(kind);
    if (chosen == currentRenderer_) return;
    if (currentRenderer_) currentRenderer_->ReleaseSurface();
    currentRenderer_ = chosen;
    // Without a frame the renderer simply draws nothing.
    if (currentRenderer_) (void)currentRenderer_->CreateSurface();
}

const FrameSurface* Display::Frame() const {
    return currentRenderer_ && currentRenderer_->surface.Exists() ? &currentRenderer_->surface : nullptr;
}

bool Display::TakeFinishedFrame() {
    const bool finished = frameFinished_;
    frameFinished_ = false;
    return finished;
}

void Display::DrawStill() {
    if (!currentRenderer_ || !currentRenderer_->surface.Exists()) return;
    currentRenderer_->DrawStill();
    pictureCurrent_ = true;
}

FrameSurface Display::GrabPicture() {
    // Modes 0 and 3 through the 320-pixel renderer: two pixels blended into one.
    if (rendererKind_ == RendererKind::kNarrow && geometry_->narrowTable == &expansionTables_[kSlotMonoBlend]) {
        // Their 640-pixel table serves both widths, so it is in place whatever the renderer.
        WideRenderer grab{*this};
        if (!grab.CreateSurface()) return {};
        grab.DrawStill();
        return std::move(grab.surface);
    }
    if (!pictureCurrent_) DrawStill();
    const FrameSurface* frame = Frame();
    return frame ? *frame : FrameSurface{};
}

void Display::WriteScreenStartLow(std::uint8_t value) {
    screenStart_ = static_cast<std::uint16_t>((screenStart_ & 0xFE00) | (value & 0xE0) << 1);
}

void Display::WriteScreenStartHigh(std::uint8_t value) {
    screenStart_ = static_cast<std::uint16_t>((screenStart_ & 0x01C0) | (value & 0x3F) << 9);
}

void Display::SetMode(int mode) {
    // Mode 7 does not exist on the Electron. The chip itself decodes it as mode 4 (software that
    // writes it sees mode 4's picture, timing and wrap); the instruction timing keeps the mode it
    // had.
    constexpr int kUndefinedMode = 7;
    if (mode == kUndefinedMode && machine_.Timing() == TimingModel::kCycle) mode = 4;
    if (mode < 0 || mode >= kModeCount) return;
    mode_ = mode;
    geometry_ = &modeTable_[mode];
}

void Display::WritePaletteRegister(int reg, std::uint8_t value) {
    // The chip changes the colour of the pixels still to come on the line under way.
    if (machine_.Timing() == TimingModel::kCycle) DrawToCurrentTick();
    const auto& entries = kPaletteGroups[(reg - kFirstPaletteRegister) / 2];
    auto set = [&](int entry, std::uint8_t primary, int bit) {
        std::uint8_t& colour = colourMap_[entries[entry]];
        colour = static_cast<std::uint8_t>((value >> bit) & 1 ? colour | primary : colour & ~primary);
    };
    if (reg % 2 == 0) {
        for (int k = 0; k < 4; ++k) set(k, kBlueOff, 4 + k);
        set(2, kGreenOff, 2);
        set(3, kGreenOff, 3);
    } else {
        for (int k = 0; k < 4; ++k) set(k, kRedOff, k);
        set(0, kGreenOff, 4);
        set(1, kGreenOff, 5);
    }
    RebuildTablesFor(reg);
}

void Display::RebuildTablesFor(int reg) {
    // The 2- and 4-colour modes use only entries 0, 2, 8 and 10, which only &FE08 and &FE09 set.
    const bool wide = Wide();
    if (reg == 8 || reg == 9) {
        RebuildTable(kSlotMono1);
        RebuildTable(kSlotFour2);
        if (wide) {
            RebuildTable(kSlotMono2);
            RebuildTable(kSlotFour4);
        } else {
            RebuildTable(kSlotMonoBlend);
            RebuildTable(kSlotFour1);
        }
    }
    RebuildTable(wide ? kSlotSixteen4 : kSlotSixteen2);
}

void Display::RebuildTable(TableSlot slot) {
    ExpansionTable& table = expansionTables_[slot];
    for (int byte = 0; byte < 256; ++byte) {
        auto bit = [byte](int n) { return (byte >> n) & 1; };
        // The colour of each pixel of the byte, leftmost first.
        std::array<std::uint8_t, 8> pixel{};
        int pixels = 0;
        switch (slot) {
            case kSlotMonoBlend:
            case kSlotMono1:
            case kSlotMono2:
                pixels = 8;
                for (int k = 0; k < 8; ++k) pixel[k] = colourMap_[8 * bit(7 - k)];
                break;
            case kSlotFour1:
            case kSlotFour2:
            case kSlotFour4:
                pixels = 4;
                for (int k = 0; k < 4; ++k) pixel[k] = colourMap_[8 * bit(7 - k) + 2 * bit(3 - k)];
                break;
            default:
                pixels = 2;
                pixel[0] = colourMap_[8 * bit(7) + 4 * bit(5) + 2 * bit(3) + bit(1)];
                pixel[1] = colourMap_[8 * bit(6) + 4 * bit(4) + 2 * bit(2) + bit(0)];
                break;
        }

        // The host pixels of the byte, left to right.
        std::array<std::uint8_t, 16> host{};
        int hostPixels = 0;
        switch (slot) {
            case kSlotMonoBlend:
                // Two Electron pixels share one host pixel, shown in their blended colour.
                hostPixels = 4;
                for (int k = 0; k < 4; ++k)
                    host[k] = static_cast<std::uint8_t>(kHostBlendFirst + (pixel[2 * k] & 7) + 8 * (pixel[2 * k + 1] & 7));
                break;
            case kSlotFour1:
            case kSlotSixteen2:
                hostPixels = 4;
                break;
            case kSlotMono1:
            case kSlotFour2:
            case kSlotSixteen4:
                hostPixels = 8;
                break;
            default:
                hostPixels = 16;
                break;
        }
        if (slot != kSlotMonoBlend)
            for (int k = 0; k < hostPixels; ++k) host[k] = pixel[k * pixels / hostPixels];

        // Left half from entry byte 8 upward, right half from entry byte 0 upward.
        ExpansionEntry& entry = table[byte];
        const int leftPart = hostPixels == 4 ? 4 : hostPixels / 2;
        for (int k = 0; k < leftPart; ++k) entry[8 + k] = host[k];
        for (int k = leftPart; k < hostPixels; ++k) entry[k - leftPart] = host[k];
    }
}

}  // namespace kestrove
