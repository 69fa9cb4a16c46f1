#include "gui/MessageLine.h"

#include <algorithm>

#include "gui/GuiScreen.h"
#include "host/HostClock.h"
#include "video/HostPalette.h"

namespace kestrove {

void MessageLine::Show(std::string text) {
    if (!enabled_) return;
    message_ = std::move(text);
    shownAt_.reset();
}

void MessageLine::Hold(std::string text) { held_ = std::move(text); }

void MessageLine::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled_) message_.clear();
}

bool MessageLine::Expired() {
    // The clock is 32 bits and wraps; the difference does not.
    return shownAt_ && clock_.Milliseconds() - *shownAt_ >= kShowMilliseconds;
}

std::string_view MessageLine::Current() {
    if (!enabled_) return {};
    if (!message_.empty() && Expired()) message_.clear();
    return message_.empty() ? std::string_view(held_) : std::string_view(message_);
}

void MessageLine::Draw(const IndexedImage& screen, const Rect& picture) {
    const std::string_view text = Current();
    drawn_ = text;
    if (text.empty() || !screen.pixels) return;
    if (!message_.empty() && !shownAt_) shownAt_ = clock_.Milliseconds();

    const GuiFont& font = gui_.font();
    int textHeight = 0;
    for (const char c : text) {
        const auto code = static_cast<std::uint8_t>(c);
        if (code >= GuiFont::kFirstCode && code >= font.firstCode && code < font.endCode)
            textHeight = std::max<int>(textHeight, font.glyphs[code - GuiFont::kFirstCode].height);
    }
    // The band across the foot of the picture, as much of it as the picture and the screen hold.
    const int left = std::max(picture.left, 0);
    const int right = std::min(picture.right, screen.width);
    const int bottom = std::min(picture.bottom, screen.height);
    const int top = std::max({bottom - textHeight - 2 * kPadding, picture.top, 0});
    if (right <= left || bottom <= top) return;
    const IndexedImage band{screen.Row(top) + left, right - left, bottom - top, screen.pitch};
    for (int y = 0; y < band.height; ++y) std::fill_n(band.Row(y), band.width, kHostGuiBlack);

    // Centred; a text wider than the picture starts at its left edge and is cut at its right.
    const int width = MeasureText(font, text);
    const int x = std::max((band.width - width) / 2, kPadding);
    DrawText(band, band.width, font, text, x, kPadding, kRampText);
}

}  // namespace kestrove
