#include "host/headless/Headless.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "host/ScreenModes.h"

namespace kestrove {

HeadlessDisplay::HeadlessDisplay() : modes(kClassicScreenModes.begin(), kClassicScreenModes.end()) {}

bool HeadlessDisplay::OpenWindow(std::string_view windowTitle) {
    if (failOpen) return false;
    open = true;
    title = windowTitle;
    return true;
}

std::span<const ScreenMode> HeadlessDisplay::Modes() const { return modes; }

bool HeadlessDisplay::SetMode(int width, int height) {
    modeWidth = width;
    modeHeight = height;
    return true;
}

HostEvent HeadlessDisplay::NextEvent() {
    if (events.empty()) return HostEvent::kNone;
    const HostEvent event = events.front();
    events.pop_front();
    return event;
}

bool HeadlessAudio::Open() {
    calls.push_back({Call::kOpen, present ? 1 : 0, Frame()});
    if (!present) return false;
    rate = kStartRate;
    volume = kSilence;
    return true;
}

bool HeadlessAudio::SetRate(int samplesPerSecond) {
    calls.push_back({Call::kSetRate, samplesPerSecond, Frame()});
    if (samplesPerSecond > maxRate) return false;
    rate = samplesPerSecond;
    return true;
}

void HeadlessAudio::SetVolume(int hundredthsOfDecibel) {
    calls.push_back({Call::kSetVolume, hundredthsOfDecibel, Frame()});
    volume = hundredthsOfDecibel;
}

namespace {

std::int64_t NowMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

SteadyClock::SteadyClock() : start_(NowMilliseconds()) {}

std::uint32_t SteadyClock::Milliseconds() { return static_cast<std::uint32_t>(NowMilliseconds() - start_); }

void SteadyClock::Sleep(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SteadyClock::Doze() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

void StderrAlert::ShowFatalError(std::string_view title, std::string_view text) {
    lastTitle = title;
    lastText = text;
    if (!quiet)
        std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                     static_cast<int>(text.size()), text.data());
}

}  // namespace kestrove
