// A state snapshot loaded into an emulator, in its plain form and then its compressed form,
// after which the machine runs a frame from the restored state (the registers replayed into the
// ULA reach the display, the sound and the paging). A snapshot that is refused must leave the
// machine exactly as it was; the two forms must be refused alike or restore alike.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "media/Snapshot.h"

namespace kestrove::fuzz {
namespace {

// What a snapshot holds of the machine, as a load leaves it.
struct Held {
    bool loaded;
    CpuRegisters registers;
    std::vector<std::uint8_t> ram;
    bool operator==(const Held&) const = default;
};

Held Capture(const Machine& m, bool loaded) {
    return {loaded, m.Registers(), std::vector<std::uint8_t>(m.Ram().begin(), m.Ram().end())};
}

}  // namespace
}  // namespace kestrove::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrove;
    using namespace kestrove::fuzz;
    ScratchFiles& files = ProcessScratch();
    const ScratchFiles::Inside inside(files);
    DisplayedEmulator displayed;
    Emulator& emu = displayed.emu;
    Machine& m = emu.machine;

    std::array<Held, 2> held;
    for (const Form form : kForms) {
        const UlaState ulaBefore = m.ula().State();
        const Held before = Capture(m, false);
        const Status result = LoadSnapshot(m, WriteInput(files, form, data, size));
        Check(result || !result.reason().empty(), "a refused snapshot gave no reason");
        held[static_cast<int>(form)] = Capture(m, result.ok());
        if (!result)
            Check(held[static_cast<int>(form)] == before && m.ula().State() == ulaBefore, "a refused snapshot changed the machine");
    }
    // Both forms are refused alike; the second load, on the machine the first left, gives the
    // same registers and RAM (a RAM chunk marked as not holding RAM leaves the first's).
    if (!LooksCompressed(data, size)) {
        Check(held[0].loaded == held[1].loaded, "the compressed twin is refused differently");
        if (held[0].loaded) Check(held[0] == held[1], "the compressed twin restores differently");
    }
    // The machine then runs from the restored state.
    emu.RunFrames(1);
    return 0;
}
