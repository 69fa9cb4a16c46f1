// The inspection the Load UEF dialog and the command line make of a chosen file: which kinds of
// medium it holds. The plain and compressed forms of a stream must be described alike.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzz/FuzzSupport.h"
#include "media/UefFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrove;
    using namespace kestrove::fuzz;
    constexpr int kKnownKinds = kUefClassTape | kUefClassDisc | kUefClassSnapshot;
    const auto inspect = [](const std::string& name) {
        const Result<int> found = InspectUefFile(name);
        Check(found || !found.reason().empty(), "a refused file gave no reason");
        Check(!found || (*found & ~kKnownKinds) == 0, "the inspection found a kind of medium that does not exist");
        return found ? std::optional<int>(*found) : std::nullopt;
    };
    ReadBothForms(data, size, inspect, "the compressed twin is described differently");
    return 0;
}
