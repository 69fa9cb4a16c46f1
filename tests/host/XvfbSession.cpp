/*
 * Starts a private Xvfb server, learns the display number it picked from a pipe, and connects to
 * it with Xlib; the test then finds, captures, focuses and closes windows and runs xdotool on that
 * display. A failed constructor leaves a reason in error_ and a null display_, so the methods that
 * use display_ need a session that came up. The destructor closes the Xlib connection before it
 * stops the server.
 */
#include "tests/host/XvfbSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <thread>

namespace kestrove::test {

namespace {

// Each call to poll below waits this long for more of the display number, so the total wait can be
// longer.
constexpr int kServerStartSeconds = 20;

// The position of the lowest set bit of a colour mask, and the channel's value under it.
std::uint8_t Channel(unsigned long pixel, unsigned long mask) {
    // A channel with no mask reads as zero instead of looping forever looking for a set bit.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long bits = mask >> shift;
    const unsigned long value = (pixel & mask) >> shift;
    // Scales the field to 0..255: a mask of 0xF800 gives shift 11 and bits 31, so a field of 16
    // becomes 16*255/31 = 131.
    return static_cast<std::uint8_t>(value * 255 / bits);
}

// Windows come and go while a test looks at them; a request about one that has just gone fails
// and is simply not answered.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

XvfbSession::XvfbSession(int width, int height) {
    // The server names the display it found free on a pipe.
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = "no pipe";
        return;
    }
    // The read end is closed in any program this process execs, so only the write end passed by
    // number reaches Xvfb.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    server_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"}, {});
    // With the parent's write end closed, read returns 0 once the server closes its copy, so the
    // loop below cannot wait on a pipe nobody writes.
    close(fds[1]);
    if (!server_.Started()) {
        close(fds[0]);
        error_ = "Xvfb did not start";
        return;
    }
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    // Reads until a newline arrives, stopping on a timeout, an error or the end of the pipe.
    while (number.find('\n') == std::string::npos && poll(&wait, 1, kServerStartSeconds * 1000) > 0) {
        char buffer[16];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (number.empty() || number.find('\n') == std::string::npos) {
        error_ = "Xvfb named no display";
        return;
    }
    // A reply of "1\n" names the display ":1".
    name_ = ":" + number.substr(0, number.find('\n'));
    // Replaces Xlib's default error handler, which would end the process, for every connection
    // this process makes.
    XSetErrorHandler(IgnoreXError);
    display_ = XOpenDisplay(name_.c_str());
    if (!display_) error_ = "cannot connect to Xvfb on " + name_;
}

XvfbSession::~XvfbSession() {
    // The connection goes before the server does, so Xlib is not left talking to a server that has
    // exited.
    if (display_) XCloseDisplay(display_);
    server_.Stop();
}

unsigned long XvfbSession::Root() const { return DefaultRootWindow(display_); }

SpawnOptions XvfbSession::ProgramOptions(const std::filesystem::path& directory) const {
    SpawnOptions options;
    options.directory = directory;
    options.output = directory / "output.txt";
    options.env["DISPLAY"] = name_;
    options.env["SDL_AUDIODRIVER"] = "dummy";
    // The program keeps its settings in the test's directory, never in the user's.
    options.env["XDG_CONFIG_HOME"] = (directory / "config").string();
    // These entries come last, so one of them can replace DISPLAY, SDL_AUDIODRIVER or
    // XDG_CONFIG_HOME set above.
    for (const auto& [variable, value] : SdlTestEnvironment()) options.env[variable] = value;
    return options;
}

std::optional<unsigned long> XvfbSession::FindWindow(const std::string& title, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The list is searched at least once even with a zero timeout, then every 100 ms until the
    // deadline.
    do {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::optional<unsigned long> found;
        if (XQueryTree(display_, Root(), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && !found; ++i) {
                char* name = nullptr;
                XWindowAttributes attributes;
                if (XFetchName(display_, children[i], &name) && name) {
                    // A window with the title that is not mapped and viewable is passed over, so
                    // the search waits for it to show.
                    if (title == name && XGetWindowAttributes(display_, children[i], &attributes) &&
                        attributes.map_state == IsViewable)
                        found = children[i];
                    XFree(name);
                }
            }
            if (children) XFree(children);
        }
        if (found) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < end);
    return std::nullopt;
}

std::optional<Screenshot> XvfbSession::Capture(unsigned long window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
    // ZPixmap returns packed pixels, which the colour masks then split into channels.
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    Screenshot shot;
    shot.width = attributes.width;
    shot.height = attributes.height;
    // Pixels are stored row by row, the order Screenshot::At indexes them in.
    shot.pixels.reserve(static_cast<std::size_t>(shot.width) * shot.height);
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            shot.pixels.push_back({Channel(pixel, image->red_mask), Channel(pixel, image->green_mask),
                                   Channel(pixel, image->blue_mask)});
        }
    }
    XDestroyImage(image);
    return shot;
}

void XvfbSession::Focus(unsigned long window) {
    // If the window goes, focus falls back to its parent; XSync makes the change done before the
    // call returns.
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    XSync(display_, False);
}

void XvfbSession::FocusNowhere() {
    XSetInputFocus(display_, None, RevertToNone, CurrentTime);
    XSync(display_, False);
}

void XvfbSession::RequestClose(unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // Sent straight to the window with no event mask, as a window manager's close would be.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

bool XvfbSession::XdoTool(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    SpawnOptions options;
    options.env["DISPLAY"] = name_;
    ChildProcess xdotool = Spawn(command, options);
    if (!xdotool.Started()) return false;
    // Fails when xdotool has not finished within a minute as well as when it exits with a nonzero
    // code.
    const std::optional<int> code = xdotool.Wait(std::chrono::seconds(60));
    return code == 0;
}

}  // namespace kestrove::test
