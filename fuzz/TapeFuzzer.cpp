// A tape played as the deck plays it: inserted, then stepped with the motor running, every step
// recording what the ULA would see; then listed as the tape blocks dialog lists it, timed, and
// played at the real rate a line at a time. The plain and compressed forms of a stream must play
// alike.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/Emulator.h"
#include "fuzz/FuzzSupport.h"
#include "host/headless/Headless.h"

namespace kestrove::fuzz {
namespace {

// Long enough for a lead tone (750 steps), two blocks and the tones between them; a tone or
// gap cannot last longer than 65535 / 16 steps.
constexpr int kSteps = 6000;
// Half a minute of real time.
constexpr int kRealRateLines = 15625 * 30;
constexpr std::uint8_t kTapeInterrupts = kIrqReceiveFull | kIrqTransmitEmpty | kIrqHighTone;

struct StepSeen {
    std::uint8_t dataByte;
    std::uint8_t interrupts;
    std::uint8_t chunkKind;
    bool fastLoad;
    bool operator==(const StepSeen&) const = default;
};

// Plays a tape from the start on an emulator whose deck may have played another before.
std::vector<StepSeen> Play(Emulator& emu, const std::string& name) {
    Machine& m = emu.machine;
    TapeDeck& tape = emu.tape;
    m.WriteByte(0xFE00, kTapeInterrupts);  // as the OS has them while reading a tape
    tape.SetDataByte(0);
    tape.SetMotor(false);

    (void)tape.Insert(name);
    tape.SetMotor(true);
    Check(tape.FastLoading() == (tape.ChunkKind() != TapeDeck::kKindNone), "fast while a tape chunk plays, and only then");
    std::vector<StepSeen> seen;
    seen.reserve(kSteps);
    for (int i = 0; i < kSteps; ++i) {
        // Acknowledged as the OS does: &FE00 read for the cassette, &FE05 for the high tone.
        m.ReadByte(0xFE00);
        m.WriteByte(0xFE05, 0x40 | 0x08 | 0x02);
        tape.Step();
        const std::uint8_t status = m.Ula().irqStatus;
        Check((status & ~(kTapeInterrupts | kIrqMaster)) == 0, "a tape step raised something else");
        seen.push_back({tape.DataByte(), status, tape.ChunkKind(), tape.FastLoading()});
    }

    // The dialog's list and the playing time read the same chunks.
    const std::vector<TapeBlock> blocks = ListTapeBlocks(tape.file());
    Check(blocks.size() <= kMaxTapeBlocks, "more blocks listed than the limit");
    for (const TapeBlock& block : blocks)
        Check(block.lead <= block.chunk && block.chunk < tape.file().Chunks().size(), "a block outside the tape");
    const double seconds = TapePlayingSeconds(tape.file());
    Check(seconds >= 0 && seconds < 1e9, "a playing time out of reason");

    // At the real rate, line by line: only the tape's interrupts, from wherever the tape is.
    tape.SetRealRate(true);
    m.ReadByte(0xFE00);
    m.WriteByte(0xFE05, 0x40 | 0x08 | 0x02);
    for (int line = 0; line < kRealRateLines; ++line) tape.AdvanceLine();
    Check((m.Ula().irqStatus & ~(kTapeInterrupts | kIrqMaster)) == 0, "the real rate raised something else");
    tape.SetRealRate(false);
    seen.push_back({tape.DataByte(), m.Ula().irqStatus, tape.ChunkKind(), tape.FastLoading()});

    // Stopped and ejected, the deck is still and then empty.
    tape.SetMotor(false);
    const std::uint8_t held = tape.DataByte();
    tape.Step();
    Check(tape.DataByte() == held, "a step with the motor off changed the data byte");
    tape.Eject();
    tape.Step();
    Check(tape.DataByte() == 0xFF && !tape.FastLoading(), "an ejected deck reads &FF");
    return seen;
}

}  // namespace
}  // namespace kestrove::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrove;
    using namespace kestrove::fuzz;
    const ScratchFiles::Inside inside(ProcessScratch());  // the emulator's logs go there
    HeadlessHost host;
    Emulator emu{host.platform()};
    const auto play = [&emu](const std::string& name) { return Play(emu, name); };
    ReadBothForms(data, size, play, "the compressed twin plays differently");
    return 0;
}
