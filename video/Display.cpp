// The display registers: screen start (&FE02, &FE03), mode (&FE07 bits 3-5) and the eight
// palette registers (&FE08-&FE0F) decoded into the sixteen-entry colour map.
#include "video/Display.h"

#include "video/HostScreen.h"

namespace kestrove {

namespace {

// Each pair of palette registers serves four colour-map entries.
constexpr std::array<std::array<std::uint8_t, 4>, 4> kPaletteGroups{{
    {0, 2, 8, 10},   // &FE08, &FE09
    {4, 6, 12, 14},  // &FE0A, &FE0B
    {5, 7, 13, 15},  // &FE0C, &FE0D
    {1, 3, 9, 11},   // &FE0E, &FE0F
}};

}  // namespace

Display::Display(HostScreen& screen, Machine& machine, TapeDeck& tape, HostInput& input, FramePacer& pacer)
    : hostScreen(screen), machine_(machine), tape_(tape), input_(input), pacer_(pacer) {}

Display::~Display() {
    if (currentRenderer) currentRenderer->ReleaseSurface();
    doubled.surface.Release();
    narrow.surface.Release();
    wideRenderer.surface.Release();
}

void Display::WriteScreenStartLow(std::uint8_t value) {
    screenStart = static_cast<std::uint16_t>((screenStart & 0xFE00) | (value & 0xE0) << 1);
}

void Display::WriteScreenStartHigh(std::uint8_t value) {
    screenStart = static_cast<std::uint16_t>((screenStart & 0x01C0) | (value & 0x3F) << 9);
}

void Display::SetMode(int mode) {
    // Mode 7 does not exist on the Electron: the ULA keeps the mode it had.
    if (mode == 7 || !modeTable) return;
    PointRenderersAt((*modeTable)[mode]);
}

void Display::PointRenderersAt(const ModeGeometry& geometry) {
    doubled.geometry = &geometry;
    narrow.geometry = &geometry;
    wideRenderer.geometry = &geometry;
}

void Display::WritePaletteRegister(int reg, std::uint8_t value, bool update) {
    if (update) {
        const auto& entries = kPaletteGroups[(reg - 8) / 2];
        auto set = [&](int entry, std::uint8_t primary, int bit) {
            std::uint8_t& colour = colourMap[entries[entry]];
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
    }

    // The 2- and 4-colour modes use only entries 0, 2, 8 and 10, which only &FE08 and &FE09 set.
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
    ExpansionTable& table = expansionTables[slot];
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
                for (int k = 0; k < 8; ++k) pixel[k] = colourMap[8 * bit(7 - k)];
                break;
            case kSlotFour1:
            case kSlotFour2:
            case kSlotFour4:
                pixels = 4;
                for (int k = 0; k < 4; ++k) pixel[k] = colourMap[8 * bit(7 - k) + 2 * bit(3 - k)];
                break;
            default:
                pixels = 2;
                pixel[0] = colourMap[8 * bit(7) + 4 * bit(5) + 2 * bit(3) + bit(1)];
                pixel[1] = colourMap[8 * bit(6) + 4 * bit(4) + 2 * bit(2) + bit(0)];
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
