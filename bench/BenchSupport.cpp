/*
 * Session makes a scratch temporary directory and moves the process into it before building the
 * emulator, so files the emulator opens by relative path resolve there. Prepare links the ROMs and
 * copies data.uef into it, and Boot starts the emulator after that. The destructor undoes the
 * setup in reverse order.
 */
#include "bench/BenchSupport.h"

#include <stdlib.h>

#include <cstdio>
#include <optional>

#include "input/Typing.h"

namespace kestrove::bench {

namespace fs = std::filesystem;

Session::Session() : previous_(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "kestrove-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) directory_ = pattern;
    fs::current_path(directory_);
    emu = std::make_unique<Emulator>(host.platform());
}

Session::~Session() {
    // The emulator is destroyed before the working directory is restored and the scratch directory
    // removed.
    emu.reset();
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    fs::remove_all(directory_, ignored);
}

bool Session::Prepare() {
    std::error_code error;
    fs::create_directory_symlink(fs::path(KESTROVE_SHARED_DIR) / "roms", "roms", error);
    fs::copy_file(fs::path(KESTROVE_BUILD_DIR) / "data.uef", "data.uef", error);
    if (error) {
        std::fprintf(stderr, "benchmarks need the build's data.uef and the ROMs in %s/roms\n", KESTROVE_SHARED_DIR);
        return false;
    }
    return true;
}

bool Session::Boot() {
    if (!Prepare()) return false;
    host.alert.quiet = false;
    return emu->StartUp() == 0;
}

void Session::Run(int frames) { emu->RunFrames(frames); }

void Session::UseNarrowRenderer() {
    emu->ApplyDisplaySettings({false, kNoScaling, kScaleHalfMultiple});
    // The screen mode follows the new picture size.
    (void)emu->screen.RestorePictureMode();
}

int Session::Type(const std::string& text) {
    const std::optional<std::vector<TypedKey>> keys = KeysForPlainText(text);
    // Text that KeysForPlainText cannot convert types nothing and reports zero frames.
    if (!keys) return 0;
    emu->Type(*keys);
    // Callers add a margin to this minimum, as in the benchmarks' "+ 10".
    return static_cast<int>(LeastTypingScans(*keys));
}

}  // namespace kestrove::bench
