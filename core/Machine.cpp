#include "core/Machine.h"

#include <cstring>

#include "media/DiscController.h"
#include "media/GzipInput.h"

namespace kestrove {

namespace {

// Offsets inside memoryBlock.
constexpr int kMemoryBlockSize = 0x40000;
constexpr int kOsOffset = 0x08000;
constexpr int kSlot0Offset = 0x0C000;
constexpr int kSlot1Offset = 0x10000;
constexpr int kBasicOffset = 0x2C000;  // slots 10 and 11 share one image
constexpr int kSlot12Offset = 0x30000;

constexpr int kBasicSlot = 10;

int SlotOffset(int slot) {
    if (slot == 0) return kSlot0Offset;
    if (slot <= 7) return kSlot1Offset + (slot - 1) * kRomSize;
    if (slot <= 11) return kBasicOffset;
    return kSlot12Offset + (slot - 12) * kRomSize;
}

// The candidate names of a ROM image: as given, with ".gz" appended, and with everything after
// the first letter of the extension replaced by "gz" ("roms/os.rom" -> "roms/os.rgz"). A name
// whose last path component has no extension has only the first two.
std::string CompressedExtensionName(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 >= name.size())
        return {};
    return name.substr(0, dot + 2) + "gz";
}

}  // namespace

Machine::Machine(SoundOutput& soundOutput, Display& display, TapeDeck& tape, DiscController& disc,
                 HostInput& input)
    : sound(soundOutput), display_(display), tape_(tape), disc_(disc), input_(input) {
    irqEnable = 0;
    irqStatus = kIrqPowerOn;
    cassetteIrq = 0;
    irqLine = 0;

    log = std::fopen("6502.log", "w");

    patterns = BuildAccessPatterns();
    currentPattern = &patterns[kPatternImplied];
    BuildContentionTables(contentionFree, contentionShared, contentionBlocked);
    contention = &contentionFree;

    for (int page = 0; page < 256; ++page) pageClass[page] = page < 0x80 ? kClassRam : kClassRom;
    pageClass[0xFC] = pageClass[0xFD] = pageClass[0xFE] = kClassIo;

    ioPage.fill(0);
    ioPage[0xFC] = ioPage[0xFD] = ioPage[0xFE] = 1;

    for (int v = 0; v < 256; ++v)
        nzTable[v] = static_cast<std::uint8_t>((v & kFlagN) | (v == 0 ? kFlagZ : 0));

    // RAM starts cleared, so every run of the same program is the same.
    memoryBlock = std::make_unique<std::uint8_t[]>(kMemoryBlockSize);
    discardPage = std::make_unique<std::uint8_t[]>(256);

    romPresent.fill(0);
    romPresent[8] = romPresent[9] = romPresent[10] = romPresent[11] = 1;

    for (int slot = 0; slot < kRomSlotCount; ++slot)
        romSlots[slot] = (slot == 8 || slot == 9) ? nullptr : memoryBlock.get() + SlotOffset(slot);

    for (int page = 0; page < 0x80; ++page) readPages[page] = writePages[page] = memoryBlock.get() + page * 256;
    for (int page = 0x80; page < 0xC0; ++page)
        readPages[page] = romSlots[kBasicSlot] + (page - 0x80) * 256;
    for (int page = 0xC0; page < 0x100; ++page)
        readPages[page] = memoryBlock.get() + kOsOffset + (page - 0xC0) * 256;
    for (int page = 0x80; page < 0x100; ++page) writePages[page] = discardPage.get();
}

Machine::~Machine() {
    if (log) std::fclose(log);
}

bool Machine::LoadRom(int slot, const std::string& name) {
    if (slot > 15 || slot == 8 || slot == 9) return true;
    std::uint8_t* destination = slot < 0 ? readPages[0xC0] : romSlots[slot];

    gzFile file = OpenGzipForReading(name);
    if (!file) file = OpenGzipForReading(name + ".gz");
    if (!file) file = OpenGzipForReading(CompressedExtensionName(name));
    if (!file) return true;

    // Read whole into a scratch buffer first: a failing read may leave the destination
    // half-written, and a short image keeps what the rest of the slot held.
    std::array<std::uint8_t, kRomSize> image;
    const int got = gzread(file, image.data(), kRomSize);
    gzclose(file);
    if (got > 0) std::memcpy(destination, image.data(), static_cast<std::size_t>(got));

    if (slot >= 0) romPresent[slot] = 1;
    return false;
}

void Machine::PageRom(int n) {
    romNumber = static_cast<std::uint8_t>(n);
    if (romSlots[n] && romPresent[n]) {
        for (int page = 0x80; page < 0xC0; ++page) {
            readPages[page] = romSlots[n] + (page - 0x80) * 256;
            ioPage[page] = 0;
        }
    } else {
        for (int page = 0x80; page < 0xC0; ++page) ioPage[page] = 1;
    }
}

void Machine::Reset() {
    pc = static_cast<std::uint16_t>(ReadByte(0xFFFC) | ReadByte(0xFFFD) << 8);
    p |= kFlagU;
    disc_.Reset();
}

void Machine::SuperHardReset() {
    Reset();
    irqEnable = 0;
    irqStatus = kIrqPowerOn;
    p |= kFlagI;
}

}  // namespace kestrove
