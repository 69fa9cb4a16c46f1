#include "media/DiscController.h"

namespace kestrove {

namespace {

constexpr std::uint8_t kStatusNoDisc = 0x10;

}  // namespace

DiscController::DiscController() : log_(std::fopen("disk.log", "w")) {}

DiscController::~DiscController() {
    if (log_) std::fclose(log_);
}

// Disc images are not read yet: no disc is ever present.
int DiscController::LoadImage(const std::string&) { return 1; }

void DiscController::Reset() {
    driveControl = 1;
    status = track = sector = data = 0;
}

void DiscController::WriteRegister(int offset, std::uint8_t value) {
    if (offset == 0) driveControl = 0xFF;
    if (offset == 4) status = kStatusNoDisc;
    if (offset == 5) track = value;
    if (offset == 6) sector = value;
    if (offset == 7) data = value;
}

std::uint8_t DiscController::ReadRegister(int offset) {
    switch (offset) {
        case 0: return driveControl;
        case 4: return status;
        case 5: return track;
        case 6: return sector;
        case 7: return data;
        default: return 0;
    }
}

void DiscController::Eject() { file.Close(); }

}  // namespace kestrove
