#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "host/HostAlert.h"
#include "host/AudioQueue.h"
#include "host/HostAudioStream.h"
#include "host/HostClock.h"
#include "host/HostDisplay.h"
#include "host/HostKeyboard.h"
#include "host/KeyScript.h"
#include "host/Platform.h"

namespace kestrove {

// A display with no window: modes are the classic list, shown pictures are counted, and the
// pointer and host messages come from whoever drives it.
class HeadlessDisplay final : public HostDisplay {
public:
    HeadlessDisplay();
    bool OpenWindow(std::string_view) override { return true; }
    void CloseWindow() override {}
    std::span<const ScreenMode> Modes() const override;
    bool SetMode(int width, int height) override;
    bool SetFullScreen(bool on) override {
        fullScreen = on;
        return true;
    }
    bool FullScreen() const override { return fullScreen; }
    void SetFilteredScaling(bool on) override { filteredScaling = on; }
    void Show(const IndexedImage& screen, const Palette& palette) override { ++shown; }
    void ShowPointer(bool visible) override { pointerVisible = visible; }
    Point PointerPosition() override { return pointer; }
    HostEvent NextEvent() override;
    std::string TakeDroppedFile() override;

    // The modes offered; the classic list unless a test offers others.
    std::vector<ScreenMode> modes;

    int modeWidth = 0;
    int modeHeight = 0;
    bool fullScreen = false;
    bool filteredScaling = false;
    std::uint64_t shown = 0;
    bool pointerVisible = true;
    Point pointer;
    std::deque<HostEvent> events;
    // The paths of the kDropFile messages in `events`, in order.
    std::deque<std::string> droppedFiles;

private:
    std::string dropped_;
};

// No keyboard at all: no key is ever pressed. Wrap it in a KeyScript to press keys.
class NullKeyboard final : public HostKeyboard {
public:
    bool Open() override { return true; }
    void Poll(std::vector<KeyEvent>&) override {
        if (onPoll) onPoll(polls);
        ++polls;
    }
    // Called at every poll with the number of polls before it. The emulator polls the keyboard
    // once per frame and once per pass of the menu loop, so this is where a test moves the
    // pointer, queues button messages, presses keys or looks at the emulator at a given poll.
    std::function<void(std::uint32_t)> onPoll;
    std::uint32_t polls = 0;
};

// A sound device in memory that keeps every sample it is given and plays (takes samples from
// its queue, as a device's thread does) only when told to.
class HeadlessAudioStream final : public HostAudioStream {
public:
    bool Open() override { return open = present; }
    bool IsOpen() const override { return open; }
    int SampleRate() const override { return rate; }
    int BlockSamples() const override { return block; }
    std::size_t Push(std::span<const std::int16_t> samples) override;
    std::size_t Queued() const override { return queue.Queued(); }
    std::uint64_t Underruns() const override { return queue.Underruns(); }
    // Plays one block, into `played` when samples are kept.
    void PlayBlock();

    int rate = kPreferredRate;
    int block = 512;
    bool present = true;  // false: behave as a machine without an audio device
    bool open = false;
    bool keepSamples = true;  // false: only count them (a long run)
    std::vector<std::int16_t> given;
    std::vector<std::int16_t> played;
    std::uint64_t givenCount = 0;
    std::uint64_t playedCount = 0;
    AudioQueue queue{kQueueSamples};
};

// Time that passes only when waited for: an unpaced emulator never waits on the host, and
// tests see exactly the waits the pacer makes.
class VirtualClock final : public HostClock {
public:
    std::uint32_t Milliseconds() override { return now; }
    void Sleep(std::uint32_t milliseconds) override {
        now += milliseconds;
        slept += milliseconds;
    }
    void Doze() override {
        now += 1;
        ++dozes;
    }

    std::uint32_t now = 0;
    std::uint64_t slept = 0;
    std::uint64_t dozes = 0;
};

// Fatal errors on stderr, remembered for tests.
class StderrAlert final : public HostAlert {
public:
    void ShowFatalError(std::string_view title, std::string_view text) override;
    std::string lastText;
    bool quiet = false;
};

// Every host service in memory: the headless program and the tests run on it.
struct HeadlessHost {
    HeadlessDisplay display;
    NullKeyboard keyboard;
    KeyScript keys{keyboard};
    HeadlessAudioStream audio;
    VirtualClock clock;
    StderrAlert alert;

    Platform platform() { return {display, keys, audio, clock, alert}; }
};

}  // namespace kestrove
