// The Graphics Setup dialog: base resolution, when to scale and how, chosen with radio buttons
// and applied on Okay.
#include "gui/GraphicsSetup.h"

#include "gui/MenuMode.h"

namespace kestrove {

namespace {

// Each radio's fifth value is the choice it stands for, and the radios that share a pointer form
// one group: resolution, when to scale (0-2), and scaling type. The radios point into g, so the
// table is good only while g stays where it is.
WidgetTable MakeGraphicsSetupDialog(GraphicsSetup& g) {
    return {
        {0, 28, 640, 511, 0, Frame, {}, {}},
        {322, 480, 639, 511, kRampText, Button, std::string_view("Okay"), Command{GraphicsSetupOkay}},
        {0, 37, 639, 62, kRampRed, CentredLabel, std::string_view("Graphics Setup"), {}},
        {0, 75, 320, 100, kRampBlue, Label, std::string_view("Base Resolution :"), {}},
        {2, 125, 27, 150, GraphicsSetup::kLowResolution, Radio, std::string_view("Low Resolution"), &g.resolutionChoice},
        {2, 162, 27, 187, GraphicsSetup::kHighResolution, Radio, std::string_view("High Resolution"), &g.resolutionChoice},
        {0, 225, 320, 250, kRampBlue, Label, std::string_view("Scale when :"), {}},
        {2, 275, 27, 300, 0, Radio, std::string_view("No scaling"), &g.scaleWhenChoice},
        {2, 312, 27, 337, 1, Radio, std::string_view("Worst case scaling"), &g.scaleWhenChoice},
        {2, 350, 27, 375, 2, Radio, std::string_view("Always scale"), &g.scaleWhenChoice},
        {320, 225, 639, 250, kRampBlue, Label, std::string_view("Scaling type :"), {}},
        {322, 275, 347, 300, GraphicsSetup::kHalfMultiple, Radio, std::string_view("Half multiple"), &g.scalingTypeChoice},
        {322, 312, 347, 337, GraphicsSetup::kAny, Radio, std::string_view("Any"), &g.scalingTypeChoice},
        {},
    };
}

}  // namespace

GraphicsSetup::GraphicsSetup() : dialog(MakeGraphicsSetupDialog(*this)) {}

// ShowDialog only swaps the table into layer 0 and draws nothing, so setting the choices after it
// is still in time for the next redraw.
void OpenGraphicsSetup(MenuMode& menu) {
    menu.ClosePullDown();
    GraphicsSetup& g = menu.graphicsSetup;
    menu.ShowDialog(g.dialog);
    // The choices start from the settings in force at every opening.
    const DisplaySettings settings = menu.services().CurrentDisplaySettings();
    g.resolutionChoice = settings.highResolution ? GraphicsSetup::kHighResolution : GraphicsSetup::kLowResolution;
    g.scaleWhenChoice = settings.scaleWhen;
    // scaleWhen is copied as the 0-2 number its radios use; any scaling type but kScaleAny shows
    // as Half multiple.
    g.scalingTypeChoice = settings.scalingType == kScaleAny ? GraphicsSetup::kAny : GraphicsSetup::kHalfMultiple;
}

// Any resolution choice but low means high resolution. Okay closes the dialog by putting the about
// panel back; Escape does the same in DialogKey without applying anything.
void GraphicsSetupOkay(MenuMode& menu) {
    const GraphicsSetup& g = menu.graphicsSetup;
    // The display mode follows when the menu closes.
    menu.services().ApplyDisplaySettings({g.resolutionChoice != GraphicsSetup::kLowResolution, g.scaleWhenChoice,
                                         g.scalingTypeChoice == GraphicsSetup::kHalfMultiple ? kScaleHalfMultiple : kScaleAny});
    menu.ShowAboutPanel();
}

}  // namespace kestrove
