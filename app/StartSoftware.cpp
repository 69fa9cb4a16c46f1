#include "app/StartSoftware.h"

#include <optional>
#include <string_view>
#include <vector>

#include "app/Emulator.h"
#include "input/KeyTables.h"
#include "input/Typing.h"
#include "media/DiscCatalogue.h"
#include "media/DiscImage.h"
#include "media/TapePlayer.h"

namespace kestrove {

namespace {

// The PC key in the D position (set 1 scan code), which the Electron reads as its D.
constexpr std::uint8_t kPcD = 0x20;
// The file vector FILEV (&0212): a sideways ROM's filing system points it at its extended
// vector, in page &FF; the tape filing system's is in the OS ROM below it.
constexpr std::uint16_t kFileVector = 0x0212;
constexpr std::uint8_t kExtendedVectorPage = 0xFF;
// BASIC's SAVE gives a program the execution address &xxxx8023, its entry for a program run.
constexpr std::uint32_t kBasicExecMask = 0xFFFF;
constexpr std::uint32_t kBasicExec = 0x8023;

bool IsDfsDisc(const Emulator& emulator, const std::string& path) {
    const std::optional<DiscFormat> format = DiscFormatForName(path);
    if (format && (*format == DiscFormat::kSsd || *format == DiscFormat::kDsd)) return true;
    if (format && *format != DiscFormat::kUef) return false;
    // A disc in a UEF file is what its catalogue says; one that cannot be read is left to ADFS.
    const Result<DiscCatalogue> catalogue = emulator.DiscCatalogueOf(0);
    return catalogue && catalogue->filingSystem == DiscCatalogue::FilingSystem::kDfs;
}

// A disc filing system is the one in use, so that the tape's needs *TAPE first. Once the OS has
// started the machine says so (FILEV in the extended vectors); before that, a filing system ROM
// in place will be, for it takes over at power-on.
bool DiscFilingSystemActive(const Emulator& emulator) {
    if (emulator.OsStarted()) return emulator.machine.Peek(kFileVector + 1) == kExtendedVectorPage;
    return emulator.plus3 && (emulator.machine.RomPresent(Plus3::kAdfsBank) || emulator.machine.RomPresent(Plus3::kDfsBank));
}

}  // namespace

Result<std::string> BootDisc(Emulator& emulator, const std::string& path) {
    if (const Status inserted = emulator.InsertDisc(0, path); !inserted) return inserted.error();
    const bool dfs = IsDfsDisc(emulator, path);
    if (dfs && !emulator.machine.RomPresent(Plus3::kDfsBank))
        return Error{"no DFS ROM (dfs.rom in the ROM directory) to boot a DFS disc; the disc is in drive 0"};
    // ADFS, in the higher bank, takes the BREAK first; D held with SHIFT leaves it to the DFS.
    emulator.Type({TypedKey{dfs ? kPcD : std::uint8_t{0}, Modifier::kShift, true}});
    return std::string("Disc: SHIFT+BREAK");
}

Result<std::string> StartTape(Emulator& emulator, const std::string& path) {
    if (const Status inserted = emulator.tape.Insert(path); !inserted) return inserted.error();
    // The first file's header, as the tape's first block carries it.
    std::optional<TapeBlock> first;
    for (const TapeBlock& block : ListTapeBlocks(emulator.tape.file()))
        if (block.catalogued) {
            first = block;
            break;
        }
    if (!first) return Error{"the tape holds no file the Electron can load"};
    const bool basic = (first->exec & kBasicExecMask) == kBasicExec;
    std::string text;
    std::string said = "Tape: ";
    if (DiscFilingSystemActive(emulator)) {
        text += "*TAPE\n";
        said += "*TAPE, ";
    }
    text += basic ? "CHAIN \"\"\n" : "*RUN\n";
    said += basic ? "CHAIN \"\"" : "*RUN";
    const std::optional<std::vector<TypedKey>> keys = KeysForPlainText(text);
    if (!keys) return Error{"cannot type the command to start the tape"};
    emulator.Type(*keys);
    return said;
}

}  // namespace kestrove
