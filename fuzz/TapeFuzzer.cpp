// A tape played as the deck plays it: inserted, then played line by line with the motor running,
// what the ULA would see recorded every so many lines; then listed as the tape blocks dialog
// lists it and timed. The plain and compressed forms of a stream must play alike. A CSW file
// (a recording of the signal) plays as the tape chunks it is read as.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/Emulator.h"
#include "fuzz/FuzzSupport.h"
#include "host/headless/Headless.h"

namespace kestrove::fuzz {
namespace {

// A minute of tape: a lead tone, a few blocks and the tones between them; a gap cannot last
// longer than 27 s. What the ULA sees is looked at every kLinesSeen lines.
constexpr int kLines = 15625 * 60;
constexpr int kLinesSeen = 128;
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
    seen.reserve(kLines / kLinesSeen);
    for (int i = 0; i < kLines / kLinesSeen; ++i) {
        // Acknowledged as the OS does: &FE00 read for the cassette, &FE05 for the high tone.
        m.ReadByte(0xFE00);
        m.WriteByte(0xFE05, 0x40 | 0x08 | 0x02);
        m.PassLines(kLinesSeen);
        const std::uint8_t status = m.ula().State().irqStatus;
        Check((status & ~(kTapeInterrupts | kIrqMaster)) == 0, "the tape raised something else");
        seen.push_back({tape.DataByte(), status, tape.ChunkKind(), tape.FastLoading()});
    }

    // The dialog's list and the playing time read the same chunks.
    const std::vector<TapeBlock> blocks = ListTapeBlocks(tape.file());
    Check(blocks.size() <= kMaxTapeBlocks, "more blocks listed than the limit");
    for (const TapeBlock& block : blocks)
        Check(block.lead <= block.chunk && block.chunk < tape.file().Chunks().size(), "a block outside the tape");
    const double seconds = TapePlayingSeconds(tape.file());
    Check(seconds >= 0 && seconds < 1e9, "a playing time out of reason");

    // Stopped and ejected, the deck is still and then empty.
    tape.SetMotor(false);
    const std::uint8_t held = tape.DataByte();
    m.PassLines(kLinesSeen);
    Check(tape.DataByte() == held, "a line with the motor off changed the data byte");
    tape.Eject();
    m.PassLines(2 * static_cast<int>(TapeDeck::kIdleLines));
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
