/*
 * Gives the in-memory host its display's mode list and message queue, its stderr alert, and its
 * audio stream's bookkeeping around an AudioQueue. NextEvent pairs each kDropFile message with the
 * next path in droppedFiles, so a test queues paths in the same order as its drop messages. Push
 * counts, and keeps, only what the queue takes; PlayBlock then takes one block, as a device's
 * thread would.
 */
#include "host/headless/Headless.h"

#include <utility>

#include <cstdio>

#include "host/ScreenModes.h"

namespace kestrove {

// A copy, so a test can replace the list.
HeadlessDisplay::HeadlessDisplay() : modes(kClassicScreenModes.begin(), kClassicScreenModes.end()) {}

std::span<const ScreenMode> HeadlessDisplay::Modes() const { return modes; }

// Any size is taken, listed or not.
bool HeadlessDisplay::SetMode(int width, int height) {
    modeWidth = width;
    modeHeight = height;
    return true;
}

HostEvent HeadlessDisplay::NextEvent() {
    if (events.empty()) return HostEvent::kNone;
    const HostEvent event = events.front();
    events.pop_front();
    // With no path queued, whatever path is still untaken stays.
    if (event == HostEvent::kDropFile && !droppedFiles.empty()) {
        dropped_ = droppedFiles.front();
        droppedFiles.pop_front();
    }
    return event;
}

// Leaves the path empty, so a second call gives nothing.
std::string HeadlessDisplay::TakeDroppedFile() { return std::exchange(dropped_, {}); }

void StderrAlert::ShowFatalError(std::string_view title, std::string_view text) {
    // Recorded even when quiet.
    lastText = text;
    if (!quiet)
        std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                     static_cast<int>(text.size()), text.data());
}

std::size_t HeadlessAudioStream::Push(std::span<const std::int16_t> samples) {
    const std::size_t taken = queue.Push(samples);
    // Only the part the queue took, so `given` matches what can be played.
    if (keepSamples) given.insert(given.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(taken));
    givenCount += taken;
    return taken;
}

void HeadlessAudioStream::PlayBlock() {
    // Pull always fills the whole block, fading when short, so playedCount grows by `block` each
    // time.
    std::vector<std::int16_t> out(static_cast<std::size_t>(block));
    queue.Pull(out);
    if (keepSamples) played.insert(played.end(), out.begin(), out.end());
    playedCount += out.size();
}

}  // namespace kestrove
