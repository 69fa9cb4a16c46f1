#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "media/UefFile.h"

namespace kestrove {

// The Plus 3's drive control register (&FCC0) and the reading side of its WD1770 (&FCC4-&FCC7),
// over a disc image held in memory. Every command completes at once.
class DiscController {
public:
    DiscController();
    ~DiscController();
    DiscController(const DiscController&) = delete;
    DiscController& operator=(const DiscController&) = delete;

    // Loads the image of a UEF file holding chunks &0200 and &0201. Always 1.
    int LoadImage(const std::string& name);
    void Reset();
    void WriteRegister(int offset, std::uint8_t value);
    std::uint8_t ReadRegister(int offset);
    void Eject();
    bool DiscPresent() const { return file.IsOpen(); }

    UefFile file;
    std::uint8_t status = 0;
    std::uint8_t track = 0;
    std::uint8_t sector = 0;
    std::uint8_t data = 0;
    std::uint8_t driveControl = 0;

private:
    std::FILE* log_ = nullptr;  // "disk.log"
};

}  // namespace kestrove
