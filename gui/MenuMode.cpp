#include "gui/MenuMode.h"

#include "video/HostScreen.h"

namespace kestrove {

// The menu is not built yet: F1 leaves the machine running.
void MenuMode::EnterMenuMode() {}

void HostScreen::RepaintGui() {}

}  // namespace kestrove
