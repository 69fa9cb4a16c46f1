#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/HostDisplay.h"
#include "tests/host/ProgramRunner.h"

struct _XDisplay;

namespace kestrove::test {

// The title of the program's window.
inline constexpr char kProgramWindowTitle[] = "Electron Emulator";

// What a window shows, pixel by pixel.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    const Rgb& At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A virtual X server of its own for one test, with no window manager: the test plays the user,
// through xdotool for the keyboard and through Xlib for what a window manager would do.
class XvfbSession {
public:
    XvfbSession(int width, int height);
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    // False, with the reason in error(), when the server did not start.
    bool Ready() const { return display_ != nullptr; }
    const std::string& error() const { return error_; }
    // ":N", for DISPLAY.
    const std::string& name() const { return name_; }
    // How to start the program on this server: working in `directory`, its output in
    // output.txt there, with no sound device, its settings file in config/ there and this
    // build's SDL settings.
    SpawnOptions ProgramOptions(const std::filesystem::path& directory) const;

    unsigned long Root() const;
    // The first top-level window with this title, waited for.
    std::optional<unsigned long> FindWindow(const std::string& title, std::chrono::milliseconds timeout);
    std::optional<Screenshot> Capture(unsigned long window);
    // Keyboard focus to a window, or to no window at all, as a window manager gives it.
    void Focus(unsigned long window);
    void FocusNowhere();
    // What a window manager's close button does: the WM_DELETE_WINDOW message.
    void RequestClose(unsigned long window);
    // xdotool with these arguments on this display; true when it succeeded.
    bool XdoTool(const std::vector<std::string>& arguments);

private:
    ChildProcess server_;
    _XDisplay* display_ = nullptr;
    std::string name_;
    std::string error_;
};

}  // namespace kestrove::test
