/*
 * Models the Plus 1 expansion: an ADC fed from the joysticks' axes, a printer port, a status
 * register with both fire buttons, an optional ROM in its own bank and two cartridge slots whose
 * ROMs it hands to the port. Attach claims &FC70-&FC73 and shows the ROM and both slots.
 * Inserting, removing or loading cartridges calls ShowSlot again so the port's banks follow the
 * slots. Snapshots use two chunks, one for the registers with times relative to the current cycle
 * and one for the cartridges. On load each chunk is optional and is checked in full before
 * anything changes.
 */
#include "expansion/Plus1.h"

#include <algorithm>

#include "expansion/StateBytes.h"

namespace kestrove {

namespace {

// Offsets from &FC00 of the addresses the Plus 1 answers.
constexpr int kFirstAddress = 0x70;
constexpr int kLastAddress = 0x73;
constexpr std::uint16_t kAdcAddress = 0xFC70;
constexpr std::uint16_t kPrinterDataAddress = 0xFC71;
constexpr std::uint16_t kStatusAddress = 0xFC72;
constexpr std::uint16_t kRomStrobeAddress = 0xFC73;
constexpr std::uint8_t kFloatingBus = 0xFF;
constexpr std::uint8_t kUnprogrammedRom = 0xFF;

constexpr std::uint8_t kStateVersion = 1;
constexpr std::uint8_t kPagingHighBits = 0xF0;
constexpr std::uint8_t kPagingBank = 0x0F;

std::vector<std::uint8_t> RomBank(std::span<const std::uint8_t> rom) {
    std::vector<std::uint8_t> bank(kSidewaysBankSize, kUnprogrammedRom);
    if (rom.empty()) return bank;
    // A ROM shorter than a bank whose size divides 16 KB evenly is repeated to fill it: an 8 KB
    // image appears at &0000 and &2000, and a 4 KB one four times.
    if (rom.size() < kSidewaysBankSize && kSidewaysBankSize % rom.size() == 0) {
        for (std::size_t at = 0; at < kSidewaysBankSize; at += rom.size()) std::copy(rom.begin(), rom.end(), bank.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
        // Any other ROM is copied from the start and cut at 16 KB, so a 10 KB image leaves the
        // last 6 KB as &FF.
        std::copy_n(rom.begin(), std::min(rom.size(), kSidewaysBankSize), bank.begin());
    }
    return bank;
}

// An axis as the joystick's potentiometer gives it to the ADC: full left (or up) 255, centred
// 128, full right (or down) 0.
std::uint8_t AdcValue(std::int16_t axis) {
    // Negative axes spread over 128-255: -32768 gives 255, -16384 gives 128 + 2080768/32768 = 191,
    // and 0 gives 128. -axis is computed in int, so -32768 does not overflow.
    if (axis <= 0) return static_cast<std::uint8_t>(128 + (-axis * 127) / 32768);
    // Positive axes spread from 127 down to 0, reaching 0 at kAxisMax.
    return static_cast<std::uint8_t>(128 - (axis * 128) / Joystick::kAxisMax);
}

// A cartridge ROM in a snapshot: its length (0 for none, or a bank's) and its bytes.
void WriteRom(StateWriter& w, const std::vector<std::uint8_t>& rom) {
    w.U32(static_cast<std::uint32_t>(rom.size()));
    w.Bytes(rom.data(), rom.size());
}

bool ReadRom(StateReader& r, std::vector<std::uint8_t>& rom) {
    const std::uint32_t size = r.U32();
    // Only an empty entry or one full bank is accepted; any other length marks the chunk damaged.
    if (size != 0 && size != kSidewaysBankSize) return false;
    rom.resize(size);
    return r.Bytes(rom.data(), rom.size());
}

}  // namespace

Plus1::Plus1(const JoystickState& joysticks, std::span<const std::uint8_t> rom) : joysticks_(joysticks) {
    // With no image, rom_ stays empty and Attach fills no ROM bank.
    if (!rom.empty()) rom_ = RomBank(rom);
}

void Plus1::Attach(ExpansionPort& port) {
    port_ = &port;
    port.Claim(*this, kFirstAddress, kLastAddress);
    if (!rom_.empty()) port.FillBank(kRomBank, rom_, false);
    for (int slot = 1; slot <= kSlots; ++slot) ShowSlot(slot);
}

void Plus1::ShowSlot(int slot) {
    if (!port_) return;
    std::optional<Cartridge>& cartridge = slots_[SlotIndex(slot)];
    std::span<std::uint8_t> lower, upper;
    if (cartridge) {
        lower = cartridge->lower();
        upper = cartridge->upper();
    }
    // The lower ROM goes to the slot's even bank and the upper ROM to its odd bank. With no
    // cartridge, both banks are handed empty spans.
    port_->FillBank(EvenBank(slot), lower, false);
    port_->FillBank(OddBank(slot), upper, false);
}

// --- registers ----------------------------------------------------------------------------------

Adc0844::Inputs Plus1::AdcInputs() const {
    const Joystick& one = joysticks_.sticks[0];
    const Joystick& two = joysticks_.sticks[1];
    return {AdcValue(one.x), AdcValue(one.y), AdcValue(two.x), AdcValue(two.y)};
}

std::uint8_t Plus1::StatusRegister(Cycles now) const {
    // The fire and ADC bits are active low: each is set while its button is released or while the
    // ADC has no interrupt pending.
    std::uint8_t status = kStatusUndriven;
    if (printer_.IsOpen() && now < printerBusyUntil_) status |= kStatusPrinterBusy;
    if (!adc_.Interrupt(now)) status |= kStatusAdcIdle;
    if (!joysticks_.sticks[1].fire) status |= kStatusFire2;
    if (!joysticks_.sticks[0].fire) status |= kStatusFire1;
    return status;
}

std::uint8_t Plus1::Read(std::uint16_t address, Cycles now) {
    if (address == kAdcAddress) return adc_.Read(now);
    if (address == kStatusAddress) return StatusRegister(now);
    return kFloatingBus;
}

std::uint8_t Plus1::Peek(std::uint16_t address) const {
    // Peek uses the ADC's Peek and the port's own cycle rather than a caller's. The printer data
    // and ROM strobe addresses read &FF here as in Read.
    if (address == kAdcAddress) return adc_.Peek(Now());
    if (address == kStatusAddress) return StatusRegister(Now());
    return kFloatingBus;
}

void Plus1::Write(std::uint16_t address, std::uint8_t value, Cycles now) {
    switch (address) {
        // The conversion starts from the axes as they are at this write.
        case kAdcAddress: adc_.Start(value, AdcInputs(), now); break;
        case kPrinterDataAddress:
            // The write latches the byte and strobes it out: the printer takes it and is busy
            // for a moment.
            printerData_ = value;
            // The byte is latched even with no printer open. Only an open printer gets it and
            // becomes busy for kPrinterBusyCycles.
            if (printer_.IsOpen()) {
                printer_.Print(value);
                printerBusyUntil_ = now + kPrinterBusyCycles;
            }
            break;
        case kRomStrobeAddress: romStrobe_ = value; break;
        default: break;
    }
}

// Example: &0C selects bank 12, while &1C leaves the selection as it was.
void Plus1::PagingWritten(std::uint8_t value, Cycles now) {
    // A write that clears interrupts (bits 4-6) is not a paging write to the Plus 1.
    if ((value & kPagingHighBits) == 0) selectedRom_ = value & kPagingBank;
}

void Plus1::Reset(ResetKind kind, Cycles now) {
    // The paging selection and the ROM strobe clear on every reset; the rest clears only at
    // power-on.
    selectedRom_ = 0;
    romStrobe_ = 0;
    // The ADC and the printer have no reset line: they lose their state only with the power.
    if (kind == ResetKind::kPowerOn) {
        adc_.Reset();
        printerData_ = 0;
        printerBusyUntil_ = 0;
    }
}

// --- cartridges ---------------------------------------------------------------------------------

Status Plus1::InsertCartridge(int slot, Cartridge cartridge) {
    if (slot != 1 && slot != 2) return Error{"the Plus 1 has slots 1 and 2, not " + std::to_string(slot)};
    // The banks show the new ROMs before the old ones are freed.
    std::optional<Cartridge> leaving = std::move(slots_[SlotIndex(slot)]);
    slots_[SlotIndex(slot)] = std::move(cartridge);
    ShowSlot(slot);
    return Ok();
}

void Plus1::RemoveCartridge(int slot) {
    if (slot != 1 && slot != 2) return;
    // The banks are emptied before the ROMs they show are freed.
    std::optional<Cartridge> leaving = std::move(slots_[SlotIndex(slot)]);
    // A moved-from optional still holds a value, so it is reset to leave the slot empty.
    slots_[SlotIndex(slot)].reset();
    ShowSlot(slot);
}

// --- snapshots ----------------------------------------------------------------------------------

void Plus1::SaveState(std::vector<StateChunk>& chunks) const {
    const Cycles now = Now();
    StateWriter registers;
    registers.U8(kStateVersion);
    adc_.Save(registers, now);
    registers.U8(printerData_);
    // The busy time is stored as the cycles left, or 0 once past.
    registers.U32(static_cast<std::uint32_t>(printerBusyUntil_ > now ? printerBusyUntil_ - now : 0));
    registers.U8(romStrobe_);
    registers.U8(selectedRom_);
    chunks.push_back({kChunkPlus1Registers, std::move(registers.bytes())});

    StateWriter cartridges;
    cartridges.U8(kStateVersion);
    for (const std::optional<Cartridge>& cartridge : slots_) {
        // Each slot writes its name, then its upper ROM, then its lower ROM. An empty slot writes
        // an empty name and two zero lengths, which load back as an empty slot.
        cartridges.Text(cartridge ? cartridge->name() : std::string());
        WriteRom(cartridges, cartridge ? cartridge->upper() : std::vector<std::uint8_t>{});
        WriteRom(cartridges, cartridge ? cartridge->lower() : std::vector<std::uint8_t>{});
    }
    chunks.push_back({kChunkPlus1Cartridges, std::move(cartridges.bytes())});
}

Status Plus1::LoadState(std::span<const StateChunk> chunks) {
    const StateChunk* registers = nullptr;
    const StateChunk* cartridges = nullptr;
    for (const StateChunk& chunk : chunks) {
        // If a chunk id appears twice, the last one is used. A missing chunk leaves that part of
        // the Plus 1 unchanged.
        if (chunk.id == kChunkPlus1Registers) registers = &chunk;
        else if (chunk.id == kChunkPlus1Cartridges) cartridges = &chunk;
    }
    const Cycles now = Now();

    // Everything is read and checked before anything changes.
    Adc0844 adc;
    std::uint8_t printerData = 0;
    std::uint32_t printerBusy = 0;
    std::uint8_t romStrobe = 0;
    std::uint8_t selectedRom = 0;
    if (registers) {
        StateReader r(registers->bytes);
        const bool known = r.U8() == kStateVersion;
        const bool adcSound = adc.Load(r, now);
        printerData = r.U8();
        printerBusy = r.U32();
        romStrobe = r.U8();
        selectedRom = r.U8();
        // Besides the ADC's own check, a busy time longer than one print or a bank above 15 cannot
        // come from SaveState, so either is refused.
        if (!known || !adcSound || !r.ok() || printerBusy > kPrinterBusyCycles || selectedRom > kPagingBank)
            return Error{"the Plus 1's state (chunk &0480) is damaged"};
    }
    std::array<std::optional<Cartridge>, kSlots> slots;
    if (cartridges) {
        // This bounds each slot's name read.
        constexpr std::size_t kMaxNameBytes = 4096;
        StateReader r(cartridges->bytes);
        bool sound = r.U8() == kStateVersion;
        for (std::optional<Cartridge>& slot : slots) {
            std::string name = r.Text(kMaxNameBytes);
            std::vector<std::uint8_t> upper, lower;
            // Once sound is false, the && stops further reads and the error below reports it.
            sound = sound && ReadRom(r, upper) && ReadRom(r, lower);
            if (upper.empty() && !lower.empty()) sound = false;  // a lower ROM alone is no cartridge
            if (!sound || upper.empty()) continue;               // an empty slot, or refused below
            // An upper ROM alone makes a one-bank cartridge; with a lower ROM as well, both halves
            // are used.
            Result<Cartridge> cartridge = lower.empty() ? Cartridge::FromBytes(upper, std::move(name))
                                                        : Cartridge::FromHalves(upper, lower, std::move(name));
            if (!cartridge) sound = false;
            else slot = std::move(cartridge.value());
        }
        if (!sound || !r.ok()) return Error{"the Plus 1's cartridges (chunk &0481) are damaged"};
    }

    if (registers) {
        adc_ = adc;
        printerData_ = printerData;
        // The busy time is rebased on the current cycle: a snapshot saved with 100 busy cycles
        // left stays busy until now + 100.
        printerBusyUntil_ = now + printerBusy;
        romStrobe_ = romStrobe;
        selectedRom_ = selectedRom;
    }
    if (cartridges) {
        // The old cartridges are held until ShowSlot has put the new ones in the banks.
        std::array<std::optional<Cartridge>, kSlots> leaving = std::move(slots_);
        slots_ = std::move(slots);
        for (int slot = 1; slot <= kSlots; ++slot) ShowSlot(slot);
    }
    return Ok();
}

}  // namespace kestrove
