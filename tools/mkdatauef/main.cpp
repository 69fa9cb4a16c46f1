// mkdatauef: builds data.uef, the GUI's resource file: a proportional font rendered from an
// outline font, and the about panel's backdrop picture with its 32 colours.
#include <cstdio>
#include <string>

#include "tools/mkdatauef/BackdropPainter.h"
#include "tools/mkdatauef/FontRenderer.h"
#include "tools/mkdatauef/ResourceWriter.h"

namespace {

// Status 1 means rendering or writing failed; status 2 means the wrong number of arguments.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: mkdatauef FONT OUTPUT\n"
                     "  Renders codes 32-255 of the outline font FONT (e.g. DejaVuSans.ttf) into the\n"
                     "  GUI font, paints the backdrop picture, and writes both to the UEF file OUTPUT.\n");
        return kExitUsage;
    }
    const std::string fontFile = argv[1];
    const std::string output = argv[2];

    kestrove::GuiFont font;
    // The default layout is a 15-pixel em in 20-row glyph boxes. Any non-empty message stops the
    // run before the backdrop is painted.
    if (const std::string error = kestrove::RenderGuiFont(fontFile, kestrove::FontLayout{}, font); !error.empty()) {
        std::fprintf(stderr, "mkdatauef: %s\n", error.c_str());
        return kExitFailed;
    }
    const kestrove::BackdropPicture picture = kestrove::PaintBackdrop();
    // The painted picture takes no input. Its size and colour numbers are checked only when it is
    // written.
    if (const kestrove::Status written = kestrove::WriteGuiResources(output, font, picture); !written) {
        std::fprintf(stderr, "mkdatauef: %s\n", written.reason().c_str());
        return kExitFailed;
    }
    return 0;
}
