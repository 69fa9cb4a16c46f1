// The GUI resource file as the display set-up loads it, then every glyph and the backdrop drawn
// into the GUI image where the menu draws them and at its edges. Whatever the loader takes in,
// each buffer must match the size it claims; the plain and compressed forms must load alike.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "gui/GuiScreen.h"
#include "host/headless/Headless.h"

namespace kestrove::fuzz {
namespace {

struct Loaded {
    bool failed;
    std::vector<std::vector<std::uint8_t>> glyphs;  // width, height, then the shades
    int tallest;
    int backdropWidth;
    int backdropHeight;
    std::vector<std::uint8_t> pixels;
    bool operator==(const Loaded&) const = default;
};

void DrawEverything(GuiScreen& screen) {
    std::string codes;
    for (int code = GuiFont::kFirstCode; code < GuiFont::kEndCode; ++code) codes += static_cast<char>(code);
    screen.SetClip(0, 0, GuiScreen::kGuiWidth, GuiScreen::kGuiHeight);
    // Inside the image, across each edge and wholly outside it.
    const std::array<std::array<int, 2>, 6> places{{{2, 100}, {-5, -3}, {600, 500}, {639, 511}, {-700, 0}, {0, 900}}};
    for (const auto& [x, y] : places) {
        screen.DrawText(codes, x, y, kRampText);
        for (int code = GuiFont::kFirstCode; code < GuiFont::kEndCode; ++code)
            screen.DrawGlyph(static_cast<std::uint8_t>(code), x, y, kRampBlue);
    }
    screen.MeasureText(codes);
    screen.DrawBackdrop();
}

Loaded Load(const std::string& name) {
    HeadlessDisplay display;
    HostScreen host{display};
    Check(host.Open(320, 256, "fuzz").ok(), "the headless screen did not open");
    GuiScreen screen{host};
    Result<GuiResources> resources = LoadGuiResources(name);
    Check(resources || !resources.reason().empty(), "a refused resource file gave no reason");
    if (resources) screen.UseResources(std::move(resources.value()));
    Loaded loaded{!resources.ok(), {}, screen.font().tallestGlyphHeight, screen.backdrop().width,
                  screen.backdrop().height, screen.backdrop().pixels};
    for (const Glyph& glyph : screen.font().glyphs) {
        Check(glyph.shades.size() == static_cast<std::size_t>(glyph.width) * glyph.height,
              "a glyph's shades do not fill its box");
        std::vector<std::uint8_t> record{glyph.width, glyph.height};
        record.insert(record.end(), glyph.shades.begin(), glyph.shades.end());
        loaded.glyphs.push_back(std::move(record));
    }
    const GuiBackdrop& backdrop = screen.backdrop();
    Check(backdrop.pixels.size() == static_cast<std::size_t>(backdrop.width) * backdrop.height,
          "the backdrop's pixels do not fill it");
    Check(backdrop.width <= kMaxBackdropSide && backdrop.height <= kMaxBackdropSide,
          "a backdrop larger than the loader takes was kept");
    DrawEverything(screen);
    host.Close();
    return loaded;
}

}  // namespace
}  // namespace kestrove::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrove::fuzz;
    ReadBothForms(data, size, Load, "the compressed twin loads differently");
    return 0;
}
