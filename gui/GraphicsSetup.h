#pragma once

#include "gui/Widget.h"

namespace kestrove {

// The dialog that changes the three display settings from the menu. Its radio groups edit
// copies of the settings; only Okay applies them.
class GraphicsSetup {
public:
    enum Resolution : int { kLowResolution = 0, kHighResolution = 1 };
    enum ScalingTypeChoice : int { kHalfMultiple = 0, kAny = 1 };

    GraphicsSetup();
    GraphicsSetup(const GraphicsSetup&) = delete;
    GraphicsSetup& operator=(const GraphicsSetup&) = delete;

    int resolutionChoice = kLowResolution;
    int scaleWhenChoice = 0;  // 0 no scaling, 1 worst case scaling, 2 always scale
    int scalingTypeChoice = kHalfMultiple;

    // The dialog's table; its radio buttons point at the choices above.
    WidgetTable dialog;
};

// Menu command "Set screen mode...": shows the dialog with the choices taken from the settings
// in force.
void OpenGraphicsSetup(MenuMode& menu);
// The dialog's Okay: applies the choices and puts the about panel back.
void GraphicsSetupOkay(MenuMode& menu);

}  // namespace kestrove
