// The inspection the Load UEF dialog and the command line make of a chosen file: which kinds of
// medium it holds. The plain and compressed forms of a stream must be described alike.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/Emulator.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrove;
    using namespace kestrove::fuzz;
    constexpr int kKnownKinds = kUefClassTape | kUefClassDisc | kUefClassSnapshot;
    ScratchFiles& files = ProcessScratch();
    const ScratchFiles::Inside inside(files);
    std::array<std::optional<int>, 2> kinds;
    for (const Form form : kForms) {
        const std::optional<int> found = Emulator::InspectMedia(WriteInput(files, form, data, size));
        Check(!found || (*found & ~kKnownKinds) == 0, "the inspection found a kind of medium that does not exist");
        kinds[static_cast<int>(form)] = found;
    }
    if (!LooksCompressed(data, size)) Check(kinds[0] == kinds[1], "the compressed twin is described differently");
    return 0;
}
