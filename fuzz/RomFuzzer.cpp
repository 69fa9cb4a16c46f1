// A ROM image loaded into the operating-system area and into the BASIC slot, then run for a
// few frames from its reset vector (the compressed form after the plain one, on the same
// machine): the image's bytes are the program, so whatever it does to the ULA, the display and
// the paging comes from the file. Any file that opens is loaded, and the area must then hold the
// file's (decompressed) first bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"

namespace {

constexpr int kBasicSlot = 10;
constexpr std::uint16_t kOsArea = 0xC000;
constexpr std::uint16_t kBasicArea = 0x8000;
constexpr int kFramesRun = 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrove;
    using namespace kestrove::fuzz;
    ScratchFiles& files = ProcessScratch();
    const ScratchFiles::Inside inside(files);
    DisplayedEmulator displayed;
    Emulator& emu = displayed.emu;
    Machine& m = emu.machine;
    for (const Form form : kForms) {
        const std::string name = WriteInput(files, form, data, size, "image.rom");
        Check(m.LoadRom(kOsSlot, name).ok(), "a ROM file that opens was refused");
        Check(m.LoadRom(kBasicSlot, name).ok(), "a ROM file that opens was refused");
        // The compressed form holds the input itself; the plain form does unless it is a gzip
        // stream, which is read decompressed.
        if (form == Form::kGzip || !LooksCompressed(data, size)) {
            const std::size_t held = std::min<std::size_t>(size, kRomSize);
            m.PageRom(kBasicSlot);
            for (std::size_t i = 0; i < held; ++i) {
                // &FC00-&FEFF of the OS area is I/O to the processor: the image is there but hidden.
                const auto os = static_cast<std::uint16_t>(kOsArea + i);
                Check((os >= 0xFC00 && os < 0xFF00) || m.Peek(os) == data[i], "the OS area does not hold the file's first bytes");
                Check(m.Peek(static_cast<std::uint16_t>(kBasicArea + i)) == data[i],
                      "the BASIC slot does not hold the file's first bytes");
            }
        }
        m.Reset();
        emu.RunFrames(kFramesRun);
    }
    return 0;
}
