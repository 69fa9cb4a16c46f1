#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "video/HostScreen.h"

namespace kestrove {

class GuiScreen;
class HostClock;

// The line of text shown for a moment at the foot of the Electron's picture: what a command did
// ("Saved kwiksave.uef"), the tape's progress, "Paused". The host screen draws it over the
// picture each time it shows a frame, in the GUI's font on a black band; it never reaches the
// Electron's screen memory or the frame that screen grabs write.
class MessageLine final : public ScreenOverlay {
public:
    // How long a message stays, from the moment it is first drawn: one given while the menu is
    // up waits for the Electron's picture to come back.
    static constexpr std::uint32_t kShowMilliseconds = 2000;
    // Rows of band above and below the text.
    static constexpr int kPadding = 2;

    MessageLine(const GuiScreen& gui, HostClock& clock) : gui_(gui), clock_(clock) {}

    // Shows `text` for kShowMilliseconds, in place of any message before it.
    void Show(std::string text);
    // Shows `text` for as long as a state lasts ("Paused"), under any passing message; an empty
    // text ends it.
    void Hold(std::string text);
    // Off: nothing is drawn, and messages given meanwhile are dropped.
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }

    // What a frame shown now would carry; empty for nothing.
    std::string_view Current();
    // True when a frame shown now would look different from the last one shown (a new message,
    // or one that has run its time): the picture should be shown again even without a new frame.
    bool Stale() { return Current() != drawn_; }

    void Draw(const IndexedImage& screen, const Rect& picture) override;

private:
    bool Expired();

    const GuiScreen& gui_;
    HostClock& clock_;
    bool enabled_ = true;
    std::string message_;
    std::optional<std::uint32_t> shownAt_;  // when the message was first drawn
    std::string held_;
    std::string drawn_;  // what the last frame shown carried
};

}  // namespace kestrove
