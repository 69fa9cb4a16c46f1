#include "app/StartSoftware.h"

#include "app/DiscBoot.h"
#include "app/Emulator.h"
#include "host/KeyScript.h"

namespace kestrove {

Result<std::string> BootDisc(Emulator& emulator, const std::string& path) {
    // The boot presses keys through the key script the program wraps round the keyboard; a host
    // without one only gets the disc inserted.
    if (auto* keys = dynamic_cast<KeyScript*>(&emulator.host.keyboard)) {
        if (const Status booted = BootFromDisc(emulator, *keys, path); !booted) return booted.error();
        return std::string("Disc: SHIFT+BREAK");
    }
    if (const Status inserted = emulator.InsertDisc(0, path); !inserted) return inserted.error();
    return std::string("Disc in drive 0");
}

Result<std::string> StartTape(Emulator& emulator, const std::string& path) {
    if (const Status inserted = emulator.tape.Insert(path); !inserted) return inserted.error();
    return std::string("Tape inserted");
}

}  // namespace kestrove
