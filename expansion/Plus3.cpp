/*
 * Emulates the Plus 3 disc interface: accesses to &FCC0-&FCC7 go either to the write-only control
 * latch or to the WD1770's four registers. The latch picks the drive, side and density, drives the
 * NMI line and holds the chip in reset. After every register access, reset, media change and timer
 * callback, Schedule asks the port to call TimerDue at the chip's next event, so the controller
 * advances without being polled. Inserting, ejecting and loading a snapshot flush a disc's pending
 * writes before taking it out, then tell the chip the media changed. LoadState reads and checks
 * every chunk, and opens every disc file, before any state changes.
 */
#include "expansion/Plus3.h"

#include <algorithm>
#include <filesystem>

#include "expansion/StateBytes.h"

namespace kestrove {

namespace {

// Offsets from &FC00 of the addresses the Plus 3 answers: the latch at &FCC0 (and &FCC1-&FCC3,
// which read as the floating bus) and the WD1770 at &FCC4-&FCC7.
constexpr int kFirstAddress = 0xC0;
constexpr int kLastAddress = 0xC7;
constexpr std::uint16_t kControllerAddress = 0xFCC4;
constexpr std::uint8_t kFloatingBus = 0xFF;
constexpr std::uint8_t kUnprogrammedRom = 0xFF;

constexpr std::uint8_t kStateVersion = 1;
// A disc file's name in a snapshot is no longer than a path can be.
constexpr std::size_t kMaxPathBytes = 4096;

// Builds a whole sideways bank by copying at most kSidewaysBankSize bytes over &FF: a 12 KB image
// leaves the top 4 KB reading &FF.
std::vector<std::uint8_t> BankImage(std::span<const std::uint8_t> rom) {
    std::vector<std::uint8_t> bank(kSidewaysBankSize, kUnprogrammedRom);
    std::copy_n(rom.begin(), std::min(rom.size(), kSidewaysBankSize), bank.begin());
    return bank;
}

// Puts the disc's file path in front of a failure's reason, so Flush and FlushAll name the file.
std::string Named(const DiscImage& disc, const Status& status) { return disc.path() + ": " + status.reason(); }

// A snapshot names a disc by its absolute path, so that it is found again from anywhere.
std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // A path that cannot be made absolute is kept as given rather than failing the snapshot.
    return error ? path : absolute.string();
}

// Falls back to comparing absolute paths when equivalent reports false or fails, for example when
// either file does not exist.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    if (std::filesystem::equivalent(a, b, error)) return true;
    return AbsolutePath(a) == AbsolutePath(b);
}

}  // namespace

// dfsRam_ starts as a copy of dfsImage_, so a power-on can restore the DFS after it has written
// into its own bank.
Plus3::Plus3(std::span<const std::uint8_t> adfsRom, std::span<const std::uint8_t> dfsRom) {
    // Without its ROM the board is still there for software that drives it directly.
    if (!adfsRom.empty()) adfsRom_ = BankImage(adfsRom);
    if (!dfsRom.empty()) {
        dfsImage_ = BankImage(dfsRom);
        dfsRam_ = dfsImage_;
    }
    // The chip starts in reset, which matches latch_ = 0 with its run bit clear.
    wd_.SetReset(true, 0);
}

void Plus3::Attach(ExpansionPort& port) {
    port_ = &port;
    port.Claim(*this, kFirstAddress, kLastAddress);
    // A bank is filled only when its image was given; without the ADFS ROM bank 4 is left alone.
    if (!adfsRom_.empty()) port.FillBank(kAdfsBank, adfsRom_, false);
    if (!dfsRam_.empty()) port.FillBank(kDfsBank, dfsRam_, true);
}

FloppyDrive* Plus3::SelectedDrive() {
    // Both select lines at once would put two drives on the same data line: neither is taken.
    switch (latch_ & (kLatchDrive0 | kLatchDrive1)) {
        // Only exactly one select bit picks a drive: &01 gives drive 0, &02 drive 1, and &00 or
        // &03 give none.
        case kLatchDrive0: return &drives_[0];
        case kLatchDrive1: return &drives_[1];
        default: return nullptr;
    }
}

void Plus3::WriteLatch(std::uint8_t value, Cycles now) {
    latch_ = value;
    // Every latch write sets every line from the new value, so a write without bit 5 holds the
    // chip in reset and a write without bit 4 releases the NMI line.
    wd_.SetReset(!(value & kLatchRun), now);
    wd_.SelectDrive(SelectedDrive(), now);
    wd_.SetSide((value & kLatchSide1) ? 1 : 0, now);
    wd_.SetDoubleDensity(!(value & kLatchSingleDensity), now);
    if (port_) port_->SetNmi(*this, (value & kLatchNmi) != 0);
}

std::uint8_t Plus3::Read(std::uint16_t address, Cycles now) {
    // &FCC0-&FCC3 read as &FF because the latch cannot be read; from &FCC4 the offset 0-3 picks
    // the chip register.
    if (address < kControllerAddress) return kFloatingBus;
    const std::uint8_t value = wd_.Read(address - kControllerAddress, now);
    // A register read can change the chip's state, so its next event is asked for again.
    Schedule();
    return value;
}

void Plus3::Write(std::uint16_t address, std::uint8_t value, Cycles now) {
    // Writes to &FCC1-&FCC3 are ignored.
    if (address == kControlLatchAddress) WriteLatch(value, now);
    else if (address >= kControllerAddress) wd_.Write(address - kControllerAddress, value, now);
    Schedule();
}

std::uint8_t Plus3::Peek(std::uint16_t address) const {
    // Uses the same mapping as Read but calls no Schedule, so the monitor does not disturb timing.
    return address < kControllerAddress ? kFloatingBus : wd_.Peek(address - kControllerAddress);
}

void Plus3::Reset(ResetKind kind, Cycles now) {
    // The reset line clears the latch: no drive, and the WD1770 held in reset until the filing
    // system writes it again. Switching on also leaves bank 3 holding the DFS afresh.
    WriteLatch(0, now);
    // Only switching on reloads the DFS; other resets keep what it wrote in bank 3. With no DFS
    // both vectors are empty and nothing is copied.
    if (kind == ResetKind::kPowerOn) std::copy(dfsImage_.begin(), dfsImage_.end(), dfsRam_.begin());
    Schedule();
}

void Plus3::TimerDue(Cycles now) {
    // Brings the chip up to the callback's time before asking for the next event.
    wd_.Update(now);
    Schedule();
}

void Plus3::Schedule() {
    if (port_) port_->CallAt(*this, wd_.NextEvent());
}

// --- media --------------------------------------------------------------------------------------

Status Plus3::InsertDisc(int drive, const std::string& path) {
    Result<DiscImage> image = DiscImage::Open(path);
    if (!image) return Error{path + ": " + image.reason()};
    return InsertDisc(drive, std::move(image.value()));
}

Status Plus3::InsertDisc(int drive, DiscImage image) {
    // drive & 1 maps any number to 0 or 1: drive 3 is drive 1.
    FloppyDrive& d = drives_[static_cast<std::size_t>(drive & 1)];
    // One file in two drives would be two discs, each saved over the other's writes.
    const DiscImage* other = Disc(1 - (drive & 1));
    if (other && SameFile(other->path(), image.path()))
        return Error{image.path() + ": the disc is in drive " + std::to_string(1 - (drive & 1)) + " already"};
    // The old disc's writes are saved before anything changes, so a failed flush leaves the drive
    // as it was.
    if (Status flushed = Flush(drive); !flushed) return flushed;
    d.Insert(std::move(image));
    // The chip is told about the change at the port's current time, because this call is not a bus
    // access and has no cycle of its own.
    wd_.MediaChanged(Now());
    Schedule();
    return Ok();
}

Status Plus3::Eject(int drive) {
    if (Status flushed = Flush(drive); !flushed) return flushed;
    EjectDiscardingWrites(drive);
    return Ok();
}

// The disc's unsaved writes are lost with it.
void Plus3::EjectDiscardingWrites(int drive) {
    drives_[static_cast<std::size_t>(drive & 1)].Eject();
    wd_.MediaChanged(Now());
    Schedule();
}

Status Plus3::Flush(int drive) {
    DiscImage* disc = drives_[static_cast<std::size_t>(drive & 1)].disc();
    if (!disc) return Ok();
    if (Status flushed = disc->Flush(); !flushed) return Error{Named(*disc, flushed)};
    return Ok();
}

Status Plus3::FlushAll() {
    // Every drive is flushed even after a failure; first is replaced only while it still reports
    // success, so the first failure is the one returned.
    Status first;
    for (int drive = 0; drive < kDrives; ++drive) {
        Status flushed = Flush(drive);
        if (!flushed && first) first = flushed;
    }
    return first;
}

std::optional<UnsavedWrites> Plus3::Unsaved(int drive) const {
    const DiscImage* disc = Disc(drive);
    return disc ? disc->Unsaved() : std::nullopt;
}

void Plus3::SetWriteProtect(int drive, bool on) { drives_[static_cast<std::size_t>(drive & 1)].SetWriteProtectSwitch(on); }

bool Plus3::WriteProtect(int drive) const { return drives_[static_cast<std::size_t>(drive & 1)].writeProtectSwitch(); }

const DiscImage* Plus3::Disc(int drive) const { return drives_[static_cast<std::size_t>(drive & 1)].disc(); }

Result<DiscCatalogue> Plus3::Catalogue(int drive) const {
    const DiscImage* disc = Disc(drive);
    if (!disc) return Error{"no disc in drive " + std::to_string(drive & 1)};
    return ReadDiscCatalogue(*disc);
}

// --- snapshots ----------------------------------------------------------------------------------

void Plus3::SaveState(std::vector<StateChunk>& chunks) const {
    StateWriter controller;
    controller.U8(kStateVersion);
    controller.U8(latch_);
    const std::vector<std::uint8_t> chip = wd_.SaveState();
    // The chip's state is prefixed with its length so that the loader can find where it ends.
    controller.U32(static_cast<std::uint32_t>(chip.size()));
    controller.Bytes(chip.data(), chip.size());
    chunks.push_back({kChunkPlus3Controller, std::move(controller.bytes())});

    StateWriter drives;
    drives.U8(kStateVersion);
    for (const FloppyDrive& d : drives_) {
        drives.U8(static_cast<std::uint8_t>(d.headTrack()));
        drives.Bool(d.writeProtectSwitch());
        // An empty path records an empty drive.
        drives.Text(d.disc() ? AbsolutePath(d.disc()->path()) : std::string());
    }
    chunks.push_back({kChunkPlus3Drives, std::move(drives.bytes())});

    // The RAM chunk is written only when a DFS is fitted.
    if (!dfsRam_.empty()) chunks.push_back({kChunkPlus3DfsRam, dfsRam_});
}

Status Plus3::LoadState(std::span<const StateChunk> chunks) {
    const StateChunk* controller = nullptr;
    const StateChunk* drives = nullptr;
    const StateChunk* ram = nullptr;
    for (const StateChunk& chunk : chunks) {
        if (chunk.id == kChunkPlus3Controller) controller = &chunk;
        else if (chunk.id == kChunkPlus3Drives) drives = &chunk;
        else if (chunk.id == kChunkPlus3DfsRam) ram = &chunk;
    }
    // A snapshot without Plus 3 chunks leaves the device as it is.
    if (!controller && !drives && !ram) return Ok();

    // Everything is read and checked before anything changes.
    std::uint8_t latch = 0;
    Wd1770 chip;
    if (controller) {
        StateReader r(controller->bytes);
        const bool known = r.U8() == kStateVersion;
        latch = r.U8();
        // The stored length is capped at the chunk's size, so a damaged length cannot make a huge
        // allocation; a short read is caught by r.ok().
        std::vector<std::uint8_t> chipBytes(std::min<std::size_t>(r.U32(), controller->bytes.size()));
        r.Bytes(chipBytes.data(), chipBytes.size());
        if (!known || !r.ok()) return Error{"the Plus 3's state (chunk &0470) is damaged"};
        // The chip is loaded into a local copy, so a failure leaves wd_ untouched.
        if (Status loaded = chip.LoadState(chipBytes, Now()); !loaded) return loaded;
    }
    struct DriveState {
        int head = 0;
        bool writeProtect = false;
        std::string path;
        std::optional<DiscImage> image;  // opened when it is not the disc in the drive now
    };
    std::array<DriveState, kDrives> states;
    if (drives) {
        StateReader r(drives->bytes);
        const bool known = r.U8() == kStateVersion;
        for (DriveState& s : states) {
            // A damaged head position is capped at DiscImage::kTrackLimit.
            s.head = std::min<int>(r.U8(), DiscImage::kTrackLimit);
            s.writeProtect = r.Bool();
            s.path = r.Text(kMaxPathBytes);
        }
        if (!known || !r.ok()) return Error{"the Plus 3's drives (chunk &0471) are damaged"};
        if (!states[0].path.empty() && states[0].path == states[1].path)
            return Error{"the Plus 3's drives (chunk &0471) both hold " + states[0].path};
        for (int i = 0; i < kDrives; ++i) {
            DriveState& s = states[static_cast<std::size_t>(i)];
            const DiscImage* current = Disc(i);
            // A drive that already holds the named file keeps that disc as it stands, with its
            // unsaved writes, instead of reopening it.
            if (s.path.empty() || (current && AbsolutePath(current->path()) == s.path)) continue;
            Result<DiscImage> image = DiscImage::Open(s.path);
            if (!image) return Error{"the disc in drive " + std::to_string(i) + ", " + s.path + ": " + image.reason()};
            s.image = std::move(image.value());
        }
    }
    // The RAM chunk must be exactly one bank, and this Plus 3 must have a DFS for it to go into.
    if (ram && (ram->bytes.size() != kSidewaysBankSize || dfsRam_.empty()))
        return Error{"the Plus 3's DFS RAM (chunk &0472) does not fit this machine's Plus 3"};

    // Discs leaving the drives keep their writes.
    if (drives) {
        for (int i = 0; i < kDrives; ++i) {
            const DriveState& s = states[static_cast<std::size_t>(i)];
            // Discs that are about to be replaced or ejected are flushed first; a failure returns
            // before any drive changes.
            if ((s.image || s.path.empty()) && Disc(i))
                if (Status flushed = Flush(i); !flushed) return flushed;
        }
        for (int i = 0; i < kDrives; ++i) {
            DriveState& s = states[static_cast<std::size_t>(i)];
            FloppyDrive& d = drives_[static_cast<std::size_t>(i)];
            if (s.image) d.Insert(std::move(*s.image));
            else if (s.path.empty()) d.Eject();
            // The head and the switch are restored for every drive, including one that kept its
            // disc.
            d.SetHeadTrack(s.head);
            d.SetWriteProtectSwitch(s.writeProtect);
        }
    }
    if (ram) std::copy(ram->bytes.begin(), ram->bytes.end(), dfsRam_.begin());
    if (controller) {
        latch_ = latch;
        wd_ = chip;
        // The loaded chip is given the drive that the restored latch selects.
        wd_.RestoreDrive(SelectedDrive());
        // The NMI line follows the restored latch's bit 4, as it does after a latch write.
        if (port_) port_->SetNmi(*this, (latch_ & kLatchNmi) != 0);
    }
    Schedule();
    return Ok();
}

}  // namespace kestrove
