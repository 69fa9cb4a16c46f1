// The GUI's picture on the host screen: GUI mode (a 640x512 screen mode with the pointer shown),
// the pointer, and the copies between the GuiImage and the visible screen.
#include "gui/GuiScreen.h"

#include <algorithm>
#include <cstring>

namespace kestrove {

namespace {

// The rows and columns the GuiImage shares with the displayed image area of the screen: the
// 640x512 rectangle at the origin, as far as the screen holds it.
struct GuiArea {
    int firstRow, endRow, firstColumn, endColumn;
    bool Empty() const { return endRow <= firstRow || endColumn <= firstColumn; }
};

GuiArea AreaOnScreen(const IndexedImage& screen, int originX, int originY) {
    return {std::max(0, -originY), std::min(GuiScreen::kGuiHeight, screen.height - originY), std::max(0, -originX),
            std::min(GuiScreen::kGuiWidth, screen.width - originX)};
}

}  // namespace

GuiScreen::GuiScreen(HostScreen& screen)
    : screen_(screen), image_(std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(kGuiWidth) * kGuiHeight)) {}

void GuiScreen::UseResources(GuiResources resources) {
    for (int k = 0; k < kBackdropColours; ++k)
        screen_.SetPaletteEntry(kBackdropFirstEntry + k, resources.backdropColours[static_cast<std::size_t>(k)]);
    resources_ = std::move(resources);
}

void GuiScreen::EnterGuiMode() {
    // The Electron's mode comes back on leaving; failing that, the GUI shows in what there is.
    (void)screen_.SetDisplayMode(kGuiWidth, kGuiHeight);
    screen_.host().ShowPointer(true);
    active_ = true;
}

void GuiScreen::LeaveGuiMode() {
    screen_.host().ShowPointer(false);
    active_ = false;
    (void)screen_.RestorePictureMode();
}

bool GuiScreen::PollMouse() {
    const Point pointer = screen_.host().PointerPosition();
    mouseX = pointer.x - screen_.originX();
    mouseY = pointer.y - screen_.originY();
    return screen_.LeftButton();
}

void GuiScreen::CaptureDisplay() {
    const IndexedImage screen = screen_.Screen();
    if (!screen.pixels) return;
    const GuiArea area = AreaOnScreen(screen, screen_.originX(), screen_.originY());
    if (area.Empty()) return;
    for (int y = area.firstRow; y < area.endRow; ++y)
        std::memcpy(image_.get() + y * kGuiWidth + area.firstColumn,
                    screen.Row(screen_.originY() + y) + screen_.originX() + area.firstColumn,
                    static_cast<std::size_t>(area.endColumn - area.firstColumn));
}

void GuiScreen::PresentGui() {
    const IndexedImage screen = screen_.Screen();
    if (!screen.pixels) return;
    const GuiArea area = AreaOnScreen(screen, screen_.originX(), screen_.originY());
    if (area.Empty()) return;
    for (int y = area.firstRow; y < area.endRow; ++y)
        std::memcpy(screen.Row(screen_.originY() + y) + screen_.originX() + area.firstColumn,
                    image_.get() + y * kGuiWidth + area.firstColumn,
                    static_cast<std::size_t>(area.endColumn - area.firstColumn));
    screen_.Refresh();
}

}  // namespace kestrove
