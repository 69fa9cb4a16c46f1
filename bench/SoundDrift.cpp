// The sound over a long paced run, against a device whose clock is known: the emulator paced by
// the host's steady clock, the two-pitch loop of the recorded-loop test playing, and a device
// thread that takes a 512-sample block each time its clock (the host's, times --device-clock)
// says a block has played. SDL's own virtual drivers (dummy, disk) cannot stand in for a sound
// card here: they wait whole milliseconds per block, 11 ms for 11.6 ms of samples, and so take
// samples some 3 % too fast, beyond what any real device's crystal is off by.
//
// Usage: kestrove_sound_drift [--minutes N] [--device-clock F]
//   N emulated minutes (10 by default); F the device's rate over its nominal 44.1 kHz (1.0 by
//   default; a real device is within about 0.1 %).
// Prints the --sound-report line, the samples the device took against the real time, the
// emulated time against the real time, the frames the host delivered late, and the process's CPU
// time.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/Emulator.h"
#include "bench/BenchSupport.h"
#include "host/AudioQueue.h"
#include "host/HostAudioStream.h"
#include "host/HostClock.h"

namespace kestrove::bench {
namespace {

using Steady = std::chrono::steady_clock;

// The host's steady clock, as the program's SDL clock gives it.
class SteadyClock final : public HostClock {
public:
    std::uint32_t Milliseconds() override {
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start_).count());
    }
    void Sleep(std::uint32_t milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
    void Doze() override { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

private:
    Steady::time_point start_ = Steady::now();
};

// A device on a thread of its own that takes a block whenever its clock says one has played:
// the n-th block at n blocks' time after it opened, so that its rate does not drift.
class ClockedAudioStream final : public HostAudioStream {
public:
    static constexpr int kBlock = 512;

    explicit ClockedAudioStream(double clock) : clock_(clock) {}
    ~ClockedAudioStream() override {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool Open() override {
        if (!thread_.joinable()) {
            opened_ = Steady::now();
            thread_ = std::thread([this] { Play(); });
        }
        return true;
    }
    bool IsOpen() const override { return thread_.joinable(); }
    int SampleRate() const override { return kPreferredRate; }
    int BlockSamples() const override { return kBlock; }
    std::size_t Push(std::span<const std::int16_t> samples) override { return queue_.Push(samples); }
    std::size_t Queued() const override { return queue_.Queued(); }
    std::uint64_t Underruns() const override { return queue_.Underruns(); }

    std::uint64_t Taken() const { return taken_.load(); }
    double SecondsOpen() const { return std::chrono::duration<double>(Steady::now() - opened_).count(); }

private:
    void Play() {
        std::vector<std::int16_t> block(kBlock);
        const double blockSeconds = kBlock / (kPreferredRate * clock_);
        for (std::uint64_t n = 1; !stop_; ++n) {
            std::this_thread::sleep_until(opened_ + std::chrono::duration_cast<Steady::duration>(
                                                        std::chrono::duration<double>(static_cast<double>(n) * blockSeconds)));
            queue_.Pull(block);
            taken_ += kBlock;
        }
    }

    double clock_;
    AudioQueue queue_{kQueueSamples};
    Steady::time_point opened_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> taken_{0};
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The recorded-loop test's program (bench/two-pitch-loop.bas): &FE06 switched between 20 and
// 40 every 15.46 ms at 1 MHz, for ever.
constexpr std::uint8_t kLoop[] = {
    0x78, 0xA9, 0x32, 0x8D, 0x07, 0xFE, 0xA9, 0x14, 0x8D, 0x06, 0xFE, 0x20, 0x20, 0x20, 0xA9,
    0x28, 0x8D, 0x06, 0xFE, 0x20, 0x20, 0x20, 0xE6, 0x70, 0xD0, 0xEC, 0xE6, 0x71, 0x4C, 0x06,
    0x20, 0xEA, 0xEA, 0xEA, 0xA2, 0x0C, 0xA0, 0x00, 0x88, 0xD0, 0xFD, 0xCA, 0xD0, 0xF8, 0x60,
};
constexpr std::uint16_t kLoopAddress = 0x2000;

int Main(int argc, char** argv) {
    int minutes = 10;
    double deviceClock = 1.0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--minutes" && i + 1 < argc) {
            minutes = std::atoi(argv[++i]);
        } else if (argument == "--device-clock" && i + 1 < argc) {
            deviceClock = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: kestrove_sound_drift [--minutes N] [--device-clock F]\n");
            return 2;
        }
    }
    if (minutes <= 0 || deviceClock < 0.9 || deviceClock > 1.1) {
        std::fprintf(stderr, "kestrove_sound_drift: --minutes above 0, --device-clock within 0.9 to 1.1\n");
        return 2;
    }

    Session session;
    SteadyClock clock;
    ClockedAudioStream device(deviceClock);
    HeadlessHost& host = session.host;
    session.emu = std::make_unique<Emulator>(Platform{host.display, host.keys, device, clock, host.alert});
    if (!session.Boot()) return 1;
    Emulator& emu = *session.emu;
    if (!emu.sound.IsOpen()) {
        std::fprintf(stderr, "kestrove_sound_drift: the sound did not open\n");
        return 1;
    }
    session.RunFrames(50);
    for (std::size_t i = 0; i < sizeof kLoop; ++i) emu.machine.Poke(static_cast<std::uint16_t>(kLoopAddress + i), kLoop[i]);
    CpuRegisters registers = emu.machine.Registers();
    registers.pc = kLoopAddress;
    emu.machine.SetRegisters(registers);

    const Cycles startCycles = emu.machine.Now();
    const std::uint64_t startTaken = device.Taken();
    const double startCpu = CpuSeconds();
    const Steady::time_point start = Steady::now();
    // The host's stalls: frames that came more than a frame late (the device's queue holds
    // about two frames' worth beyond the frame being queued).
    double longest = 0.0;
    int stalls = 0;
    Steady::time_point last = start;
    for (int frame = 0; frame < minutes * 60 * 50; ++frame) {
        session.RunFrames(1);
        const Steady::time_point now = Steady::now();
        const double gap = std::chrono::duration<double>(now - last).count();
        last = now;
        longest = std::max(longest, gap);
        if (gap > 0.040) ++stalls;
    }
    const double real = SecondsSince(start);
    const double cpu = CpuSeconds() - startCpu;
    const double emulated = static_cast<double>(emu.machine.Now() - startCycles) / kCyclesPerSecond;
    const double taken = static_cast<double>(device.Taken() - startTaken);

    std::printf("kestrove: sound: %s\n", emu.sound.Report().c_str());
    std::printf("device clock %.4f: %.0f samples taken in %.3f s of real time (%.1f Hz)\n", deviceClock, taken, real,
                taken / real);
    std::printf("%.3f emulated s in %.3f s of real time (%.5f)\n", emulated, real, emulated / real);
    std::printf("frames more than 40 ms apart in real time: %d, the longest gap %.1f ms\n", stalls, 1000.0 * longest);
    std::printf("CPU: %.2f s of the process (emulation and device thread) = %.2f %% of a core\n", cpu,
                100.0 * cpu / real);
    return 0;
}

}  // namespace
}  // namespace kestrove::bench

int main(int argc, char** argv) { return kestrove::bench::Main(argc, argv); }
