#include "core/Machine.h"

#include <algorithm>
#include <cstring>

#include "core/ProcessorVariants.h"
#include "media/GzipInput.h"
#include "media/TapeDeck.h"
#include "video/Display.h"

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

// The &8000-&BFFF read while ROM 8 or 9 is selected is the keyboard.
bool IsKeyboardSlot(int slot) { return slot == 8 || slot == 9; }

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

Machine::Machine(ToneGenerator& tone, Display& display, TapeDeck& tape, const KeyboardMatrix& keyboard)
    : ula_(*this, tone, display, tape), display_(display), keyboard_(keyboard) {
    patterns_ = BuildAccessPatterns();
    BuildContentionTables(contentionTables_[static_cast<int>(ContentionKind::kFree)],
                          contentionTables_[static_cast<int>(ContentionKind::kShared)],
                          contentionTables_[static_cast<int>(ContentionKind::kBlocked)]);
    SetContention(ContentionKind::kFree);

    for (int page = 0; page < 256; ++page) pageClass_[page] = page < 0x80 ? kClassRam : kClassRom;
    pageClass_[0xFC] = pageClass_[0xFD] = pageClass_[0xFE] = kClassIo;

    ioPage_.fill(0);
    ioPage_[0xFC] = ioPage_[0xFD] = ioPage_[0xFE] = 1;

    // RAM starts cleared, so every run of the same program is the same.
    memoryBlock_ = std::make_unique<std::uint8_t[]>(kMemoryBlockSize);
    discardPage_ = std::make_unique<std::uint8_t[]>(256);

    romPresent_.fill(0);
    romPresent_[8] = romPresent_[9] = romPresent_[10] = romPresent_[11] = 1;

    for (int slot = 0; slot < kRomSlotCount; ++slot)
        romSlots_[slot] = (slot == 8 || slot == 9) ? nullptr : memoryBlock_.get() + SlotOffset(slot);

    for (int page = 0; page < 0x80; ++page) readPages_[page] = writePages_[page] = memoryBlock_.get() + page * 256;
    for (int page = 0x80; page < 0xC0; ++page)
        readPages_[page] = romSlots_[kBasicSlot] + (page - 0x80) * 256;
    for (int page = 0xC0; page < 0x100; ++page)
        readPages_[page] = memoryBlock_.get() + kOsOffset + (page - 0xC0) * 256;
    for (int page = 0x80; page < 0x100; ++page) writePages_[page] = discardPage_.get();
}

Result<std::vector<std::uint8_t>> ReadRomImage(const std::string& name) {
    // The first reason is the one worth showing: the name as given.
    Result<gzFile> opened = OpenGzipForReading(name);
    const Error firstError = opened ? Error{} : opened.error();
    if (!opened) opened = OpenGzipForReading(name + ".gz");
    if (const std::string shortened = CompressedExtensionName(name); !opened && !shortened.empty())
        opened = OpenGzipForReading(shortened);
    if (!opened) return firstError;
    gzFile file = opened.value();
    std::vector<std::uint8_t> image(kRomSize);
    const int got = gzread(file, image.data(), kRomSize);
    gzclose(file);
    image.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return image;
}

Status Machine::LoadRom(int slot, const std::string& name) {
    if (slot > 15 || slot == 8 || slot == 9) return Error{"slot " + std::to_string(slot) + " cannot hold a ROM"};
    // Read whole first: a failing read leaves the slot as it was, and a short image keeps what
    // the rest of the slot held.
    Result<std::vector<std::uint8_t>> image = ReadRomImage(name);
    if (!image) return image.error();
    LoadRomImage(slot, *image);
    return Ok();
}

void Machine::LoadRomImage(int slot, std::span<const std::uint8_t> image) {
    if (slot > 15 || slot == 8 || slot == 9) return;
    std::uint8_t* destination = slot < 0 ? readPages_[0xC0] : romSlots_[slot];
    std::memcpy(destination, image.data(), std::min<std::size_t>(image.size(), kRomSize));
    if (slot >= 0) {
        romPresent_[slot] = 1;
        if (slot == ula_.PagedSlot()) PageRom(slot);
    }
}

void Machine::UnloadRom(int slot) {
    if (slot < 0 || slot > 15 || (slot >= 8 && slot <= 11)) return;
    romPresent_[slot] = 0;
    if (slot == ula_.PagedSlot()) PageRom(slot);
}

void Machine::PageRom(int n) {
    ula_.SetPagedSlot(n);
    // A bank an expansion device filled comes before a ROM image loaded into the slot: the
    // device's select line wins on the bus. Only a device's RAM takes writes.
    std::uint8_t* image = nullptr;
    std::uint8_t* ram = nullptr;
    int firstRamPage = 0;
    if (const SidewaysBank* bank = DeviceBank(n)) {
        image = bank->data;
        if (bank->writable) ram = bank->data;
        firstRamPage = static_cast<int>(bank->writableFrom / 256);
    } else if (romSlots_[n] && romPresent_[n]) {
        image = romSlots_[n];
    }
    // Separate passes over the three tables: a store to the byte table may alias anything, so
    // one loop over all three would load every pointer again per page.
    constexpr int kFirst = 0x80;
    constexpr int kPages = 0x40;
    if (image)
        for (int i = 0; i < kPages; ++i) readPages_[kFirst + i] = image + i * 256;
    std::uint8_t* const discard = discardPage_.get();
    for (int i = 0; i < kPages; ++i) writePages_[kFirst + i] = ram && i >= firstRamPage ? ram + i * 256 : discard;
    std::memset(&ioPage_[kFirst], image ? 0 : 1, kPages);
}

bool Machine::EndLine(int tick) {
    ++linesRun_;
    tick_ = tick;
    timers_.RunDue(Now());
    return display_.AdvanceScanline();
}

void Machine::PassLines(int count) {
    for (int line = 0; line < count; ++line) {
        ++linesRun_;
        timers_.RunDue(Now());
    }
}

void Machine::SidewaysBankChanged(int bank) {
    if (bank == ula_.PagedSlot()) PageRom(bank);
}

void Machine::ExpansionLinesChanged(bool irq, bool nmi) {
    deviceIrq_ = irq ? 1 : 0;
    if (nmi && !deviceNmi_) nmiPending_ = 1;
    deviceNmi_ = nmi;
}

void Machine::ResetProcessor() {
    cpu_.registers.pc = static_cast<std::uint16_t>(ReadByte(kResetVector) | ReadByte(kResetVector + 1) << 8);
    cpu_.registers.p |= kFlagU;
    cpu_.jammed = false;
}

void Machine::Reset() {
    ResetProcessor();
    expansion_.Reset(ResetKind::kBreak, Now());
}

void Machine::RunFrame() { (void)SelectProcessor(timing_, Watch::kNone).run(*this, nullptr, false); }

int Machine::Step() { return SelectProcessor(timing_, Watch::kNone).step(*this, nullptr, nullptr); }

int Machine::StepReference() { return StepWithReferenceTiming(*this); }

DebugStop Machine::RunFrameWatched(const DebugHooks& hooks, bool passBreakpoint) {
    // A run with breakpoints alone checks nothing per access.
    const Watch watch = hooks.Any(kHookRead | kHookWrite) ? Watch::kAccesses : Watch::kBreakpoints;
    return SelectProcessor(timing_, watch).run(*this, &hooks, passBreakpoint);
}

DebugStop Machine::StepWatched(const DebugHooks& hooks) {
    DebugStop stop;
    (void)SelectProcessor(timing_, Watch::kAccesses).step(*this, &hooks, &stop);
    return stop;
}

void Machine::SetTiming(TimingModel timing) {
    timing_ = timing;
    // Until the scanline clock next starts a line, the display holds no RAM.
    ramHeldFrom_ = kTicksPerLine;
    ula_.SetTiming(timing);
}

void Machine::SuperHardReset() {
    // The devices power on first, so that the processor's reset vector reads what they give.
    expansion_.Reset(ResetKind::kPowerOn, Now());
    ResetProcessor();
    ula_.PowerOn();
    cpu_.registers.p |= kFlagI;
}

KeyboardReads Machine::TakeKeyboardReads() {
    KeyboardReads reads = keyboardReads_;
    reads.takenAt = Now();
    keyboardReads_ = {};
    return reads;
}

void Machine::Poke(std::uint16_t address, std::uint8_t value) {
    if (address < kRamSize) memoryBlock_[address] = value;
}

void Machine::PatchRom(std::uint16_t address, std::uint8_t value) {
    if (address < kRamSize || ioPage_[address >> 8]) return;
    readPages_[address >> 8][address & 0xFF] = value;
}

std::uint8_t Machine::ReadIo(std::uint16_t address) {
    const unsigned page = address >> 8;
    if (page < 0xC0) {
        if (!IsKeyboardSlot(ula_.PagedSlot())) return 0;
        keyboardReads_.Note(address, Now());
        return ReadKeyboardMatrix(keyboard_, address);
    }
    // FRED and JIM: the expansion port's pages.
    if (page == 0xFC || page == 0xFD) return expansion_.Read(address, Now());
    if (page == 0xFE) return ula_.Read(address);
    return 0;
}

void Machine::WriteIo(std::uint16_t address, std::uint8_t value) {
    const unsigned page = address >> 8;
    if (page == 0xFC || page == 0xFD) {
        expansion_.Write(address, value, Now());
        return;
    }
    if (page == 0xFE) ula_.Write(address, value);
}

std::uint8_t Machine::Peek(std::uint16_t address) const {
    const unsigned page = address >> 8;
    if (!ioPage_[page]) return readPages_[page][address & 0xFF];
    if (page < 0xC0) return IsKeyboardSlot(ula_.PagedSlot()) ? ReadKeyboardMatrix(keyboard_, address) : 0;
    if (page == 0xFC || page == 0xFD) return expansion_.Peek(address);
    if (page == 0xFE) return ula_.Peek(address);
    return 0;
}

}  // namespace kestrove
