#include "app/DiscBoot.h"

#include "app/Emulator.h"
#include "host/KeyScript.h"
#include "input/KeyTables.h"
#include "media/DiscImage.h"

namespace kestrove {

namespace {

// The PC key in the D position (set 1 scan code), which the Electron reads as its D.
constexpr std::uint8_t kPcD = 0x20;

bool IsDfsImage(const std::string& path) {
    const std::optional<DiscFormat> format = DiscFormatForName(path);
    return format && (*format == DiscFormat::kSsd || *format == DiscFormat::kDsd);
}

}  // namespace

Status BootFromDisc(Emulator& emulator, KeyScript& keys, const std::string& path) {
    if (const Status inserted = emulator.InsertDisc(0, path); !inserted) return inserted;
    const bool dfs = IsDfsImage(path);
    // The keys go down at the next scan; one frame later the machine sees them held, and the
    // BREAK comes while they are.
    keys.Press(kPcLeftShift);
    if (dfs) keys.Press(kPcD);
    emulator.RunFrames(1);
    emulator.machine.Reset();
    const std::uint32_t release = keys.Polls() + kBootShiftPolls;
    keys.At(release, kPcLeftShift, false);
    if (dfs) keys.At(release, kPcD, false);
    return Ok();
}

}  // namespace kestrove
