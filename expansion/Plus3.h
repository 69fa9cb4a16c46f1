#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/ExpansionPort.h"
#include "expansion/FloppyDrive.h"
#include "expansion/Wd1770.h"
#include "media/DiscCatalogue.h"
#include "media/DiscImage.h"

namespace kestrove {

// Snapshot chunks of the Plus 3 (class &04).
inline constexpr std::uint16_t kChunkPlus3Controller = 0x0470;  // the control latch and the WD1770
inline constexpr std::uint16_t kChunkPlus3Drives = 0x0471;      // head, switch and disc file of each drive
inline constexpr std::uint16_t kChunkPlus3DfsRam = 0x0472;      // sideways RAM bank 3, where the DFS runs

// The Acorn Plus 3: a WD1770 disc controller at &FCC4-&FCC7, its drive control latch at &FCC0,
// two drives, and the ADFS ROM in bank 4. Optionally the ACP 1770 DFS, which must run from
// sideways RAM in bank 3 (it keeps its workspace at &B700-&B7FF of its own bank).
//
// The latch (write only; reads of &FCC0-&FCC3 give &FF, the floating bus):
//   bit 0, 1  select drive 0, drive 1 (both set: neither)
//   bit 2     side 1
//   bit 3     single density (FM); clear: double density (MFM)
//   bit 4     the NMI line, asserted while set
//   bit 5     the WD1770 runs; clear: held in reset
// The WD1770's INTRQ and DRQ reach no interrupt line: the ROMs poll the status register.
class Plus3 final : public ExpansionDevice {
public:
    static constexpr int kDrives = 2;
    static constexpr int kAdfsBank = 4;
    static constexpr int kDfsBank = 3;
    // The drive control latch; the First Byte joystick interface answers here too.
    static constexpr std::uint16_t kControlLatchAddress = 0xFCC0;

    // The ROM images: ADFS and the DFS, each optional (empty: none). Each is 16 KB; a shorter
    // image is padded with &FF, a longer one cut.
    Plus3(std::span<const std::uint8_t> adfsRom, std::span<const std::uint8_t> dfsRom = {});

    std::string_view Name() const override { return "Plus 3"; }
    void Attach(ExpansionPort& port) override;
    std::uint8_t Read(std::uint16_t address, Cycles now) override;
    void Write(std::uint16_t address, std::uint8_t value, Cycles now) override;
    std::uint8_t Peek(std::uint16_t address) const override;
    void Reset(ResetKind kind, Cycles now) override;
    void TimerDue(Cycles now) override;
    void SaveState(std::vector<StateChunk>& chunks) const override;
    [[nodiscard]] Status LoadState(std::span<const StateChunk> chunks) override;

    // Media. `drive` is 0 or 1. Opening a disc flushes the one it replaces; if either fails the
    // drive keeps what it had and the reason is returned. A file already in the other drive is
    // refused.
    [[nodiscard]] Status InsertDisc(int drive, const std::string& path);
    [[nodiscard]] Status InsertDisc(int drive, DiscImage image);
    // Saves the disc's unsaved writes and takes it out; when they cannot be saved the disc stays
    // in and the reason is returned (EjectDiscardingWrites takes it out all the same).
    [[nodiscard]] Status Eject(int drive);
    void EjectDiscardingWrites(int drive);
    // Writes a disc's changes to its file now (nothing to do: success).
    [[nodiscard]] Status Flush(int drive);
    // Every drive's; the first failure's reason, naming the file.
    [[nodiscard]] Status FlushAll();
    // When the disc in a drive was first and last written since it was last saved, in cycles.
    std::optional<UnsavedWrites> Unsaved(int drive) const;
    // The drive's write-protect switch: the disc is written to by nothing while it is on.
    void SetWriteProtect(int drive, bool on);
    bool WriteProtect(int drive) const;
    const DiscImage* Disc(int drive) const;
    // The files on the disc in a drive.
    [[nodiscard]] Result<DiscCatalogue> Catalogue(int drive) const;

    // For tests, the monitor and the snapshot.
    const Wd1770& controller() const { return wd_; }
    const FloppyDrive& drive(int drive) const { return drives_[static_cast<std::size_t>(drive & 1)]; }
    std::uint8_t controlLatch() const { return latch_; }
    bool NmiAsserted() const { return (latch_ & kLatchNmi) != 0; }

    // Latch bits.
    static constexpr std::uint8_t kLatchDrive0 = 0x01;
    static constexpr std::uint8_t kLatchDrive1 = 0x02;
    static constexpr std::uint8_t kLatchSide1 = 0x04;
    static constexpr std::uint8_t kLatchSingleDensity = 0x08;
    static constexpr std::uint8_t kLatchNmi = 0x10;
    static constexpr std::uint8_t kLatchRun = 0x20;

private:
    Cycles Now() const { return port_ ? port_->Now() : 0; }
    void WriteLatch(std::uint8_t value, Cycles now);
    void Schedule();
    FloppyDrive* SelectedDrive();

    ExpansionPort* port_ = nullptr;
    Wd1770 wd_;
    std::array<FloppyDrive, kDrives> drives_;
    std::uint8_t latch_ = 0;
    std::vector<std::uint8_t> adfsRom_;
    std::vector<std::uint8_t> dfsImage_;  // the DFS as given, loaded into the RAM at power-on
    std::vector<std::uint8_t> dfsRam_;    // bank 3 (empty without a DFS)
};

}  // namespace kestrove
