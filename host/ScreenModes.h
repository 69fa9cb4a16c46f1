#pragma once

#include <array>

#include "host/HostDisplay.h"

namespace kestrove {

// The screen modes our displays offer: the 8-bit modes of a late-1990s PC graphics card, in
// increasing size. The window scales whichever is chosen to the real monitor, so the choice of
// mode, the centring and the stretching of the picture behave the same on every machine.
inline constexpr std::array<ScreenMode, 11> kClassicScreenModes{{
    {320, 200},
    {320, 240},
    {400, 300},
    {512, 384},
    {640, 400},
    {640, 480},
    {800, 600},
    {1024, 768},
    {1152, 864},
    {1280, 1024},
    {1600, 1200},
}};

}  // namespace kestrove
