// The ElkSD interfaces on the expansion port, each with a card: the ElkSD64's bit-banged printer
// port lines, RAM and flash; the SPI controller (its clocks, its latch filling bit by bit, reset);
// the ElkSD128's banks, lock and identity; the ElkSD-Plus 1's ROM and RAM in its slot's banks;
// power-on; and each one's snapshot.
#include <gtest/gtest.h>

#include "expansion/ElkSd128.h"
#include "expansion/ElkSd64.h"
#include "expansion/ElkSdPlus1.h"
#include "tests/expansion/FakeExpansionPort.h"
#include "tests/expansion/SdTestSupport.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

// Each 16 KB stretch of the image holds one value, seed plus 16 per stretch, so a test can tell
// which stretch landed in which bank: Image(0x8000 + 100, 0x40) gives &40 for the first 16 KB, &50
// for the second and &60 for the last 100 bytes.
SdBytes Image(std::size_t size, std::uint8_t seed) {
    SdBytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i / kSidewaysBankSize * 16 + seed);
    return bytes;
}

// A device on a fake port with a card made in `cardPath`, powered on.
template <class Device>
struct Rig {
    // The card file is made and inserted before Attach, and the power-on reset comes last, so the
    // device starts with a card present and with whatever its reset sets already on the port; the
    // remaining arguments go to the device's own constructor.
    template <class... Args>
    explicit Rig(std::string path, Args&&... args) : cardPath(std::move(path)), device(std::forward<Args>(args)...) {
        MakeSdCard(cardPath, kMmbBytes, 40, 3);
        device.card().Insert(OpenSdCard(cardPath));
        device.Attach(port);
        device.Reset(ResetKind::kPowerOn, port.now);
    }
    std::uint8_t Read(std::uint16_t address) { return device.Read(address, port.now); }
    void Write(std::uint16_t address, std::uint8_t value) { device.Write(address, value, port.now); }
    // A byte through the SPI controller: sent, the status polled until idle, the latch read.
    std::uint8_t Exchange(std::uint8_t byte) {
        // Writing the data register starts a byte; the clock moves one cycle per poll, so the loop
        // returns exactly when the byte's clocks have run out and the latch holds the card's
        // reply.
        Write(ElkSdSpi::kData, byte);
        while (Read(ElkSdSpi::kControl) & ElkSdSpi::kBusy) ++port.now;
        return Read(ElkSdSpi::kData);
    }
    // SdCommand sends the command's frame through Exchange and collects R1 followed by `extra`
    // more bytes: CMD8 with 4 extra gives five bytes in the BREAK test. The answer is empty when
    // the card does not respond.
    SdBytes Command(std::uint8_t index, std::uint32_t argument, std::size_t extra = 0) {
        return SdCommand([this](std::uint8_t byte) { return Exchange(byte); }, index, argument, extra);
    }
    // Members are built in this order, so cardPath is set and the port exists before the device is
    // constructed.
    std::string cardPath;
    FakeExpansionPort port;
    Device device;
};

TEST(ElkSd128, ClaimsItsRegistersAndFillsItsBanks) {
    ScratchDirectory scratch;
    Rig<ElkSd128> rig("card.mmb", Image(0x8000 + 100, 0x40));
    for (int a = 0x70; a <= 0x90; ++a) EXPECT_EQ(rig.port.ClaimOf(a), a >= 0x80 && a <= 0x83 ? &rig.device : nullptr) << a;
    for (int bank = 0; bank < 8; ++bank) {
        EXPECT_TRUE(rig.port.Bank(bank).writable) << bank;
        // All eight writes come before any read, so a bank that aliased another would show the
        // later bank's number.
        rig.port.WriteBank(bank, 0x3FFF, static_cast<std::uint8_t>(bank));
    }
    for (int bank = 0; bank < 8; ++bank) EXPECT_EQ(rig.port.ReadBank(bank, 0x3FFF), bank) << "each bank its own RAM";
    const struct {
        int bank;
        std::uint8_t first, last;
    } flash[] = {{14, 0x40, 0x40}, {15, 0x50, 0x50}, {12, 0x60, 0xFF}};
    for (const auto& f : flash) {
        EXPECT_FALSE(rig.port.Bank(f.bank).writable) << f.bank;
        EXPECT_EQ(rig.port.ReadBank(f.bank, 0), f.first) << f.bank;
        EXPECT_EQ(rig.port.ReadBank(f.bank, 0x3FFF), f.last) << f.bank << ": erased past the image";
    }
    EXPECT_EQ(rig.port.Bank(13).data, nullptr);
    EXPECT_EQ(rig.Read(ElkSd128::kIdentity), 0x80);
    EXPECT_EQ(rig.Read(ElkSd128::kLock), 0xFF) << "the lock cannot be read";

    // Built with no flash image, the board fills none of the flash banks 12, 14 and 15.
    Rig<ElkSd128> bare("bare.mmb");
    for (const int bank : {12, 14, 15}) EXPECT_EQ(bare.port.Bank(bank).data, nullptr) << "no flash image, no bank " << bank;
    // LoadRam copies the bytes to the bank's start and leaves the rest at &FF; bank 8 is refused
    // because only banks 0 to 7 are RAM.
    EXPECT_TRUE(bare.device.LoadRam(7, SdBytes(100, 0x42)));
    EXPECT_EQ(bare.port.ReadBank(7, 99), 0x42);
    EXPECT_EQ(bare.port.ReadBank(7, 100), 0xFF);
    EXPECT_FALSE(bare.device.LoadRam(8, SdBytes(100, 0x42)));
}

TEST(ElkSd128, TheLockKeepsBanks6And7BelowB600) {
    ScratchDirectory scratch;
    Rig<ElkSd128> rig("card.mmb");
    const struct {
        std::uint8_t lock;
        bool bank6Locked, bank7Locked;
    } cases[] = {{0x00, false, true}, {0x40, true, true}, {0x80, false, false}, {0xC0, true, false}, {0x3F, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.lock));
        rig.Write(ElkSd128::kLock, c.lock);
        for (const int bank : {5, 6, 7}) {
            const bool locked = (bank == 6 && c.bank6Locked) || (bank == 7 && c.bank7Locked);
            // Offset &35FF is &B5FF, the last byte a lock covers, and &3600 is &B600, the first it
            // never covers; a locked write leaves the power-on &FF.
            rig.port.WriteBank(bank, 0x35FF, 0x11);
            rig.port.WriteBank(bank, 0x3600, 0x22);
            EXPECT_EQ(rig.port.ReadBank(bank, 0x35FF), locked ? 0xFF : 0x11) << bank;
            EXPECT_EQ(rig.port.ReadBank(bank, 0x3600), 0x22) << bank << ": MMFS's workspace is always writable";
            // Restoring &FF keeps later cases honest: a bank written while unlocked would
            // otherwise still hold &11 when a later case expects its locked byte to read &FF.
            rig.port.WriteBank(bank, 0x35FF, 0xFF);
        }
    }
    rig.Write(ElkSd128::kLock, 0xC0);
    rig.device.Reset(ResetKind::kBreak, rig.port.now);
    EXPECT_EQ(rig.device.lock(), 0xC0) << "BREAK keeps it";
    // Power-on clears the lock to &00, which by the rule above locks bank 7 and frees bank 6, and
    // the port's writableFrom follows.
    rig.device.Reset(ResetKind::kPowerOn, rig.port.now);
    EXPECT_EQ(rig.device.lock(), 0x00);
    EXPECT_EQ(rig.port.Bank(7).writableFrom, ElkSd128::kLockedFrom) << "bank 7 locked at power-on";
    EXPECT_EQ(rig.port.Bank(6).writableFrom, 0u);
}

TEST(ElkSdSpi, EachByteTakesItsClocksAndTheLatchFillsAsThey) {
    ScratchDirectory scratch;
    const struct {
        std::uint8_t control;
        Cycles cycles;
    } clocks[] = {{0x00, 64}, {0x01, 8}, {0xFE, 64}};
    for (const auto& c : clocks) {
        SCOPED_TRACE(static_cast<int>(c.control));
        Rig<ElkSd128> rig("card.mmb");
        rig.Write(ElkSdSpi::kControl, c.control);
        for (const std::uint8_t byte : SdFrame(0, 0)) rig.Exchange(byte);
        ASSERT_EQ(rig.Exchange(0xFF), 0xFF) << "the byte before R1";
        // R1 (&01) comes in over the latch's &FF, a bit at a time.
        const Cycles start = rig.port.now;
        rig.Write(ElkSdSpi::kData, 0xFF);
        EXPECT_EQ(rig.Read(ElkSdSpi::kControl), ElkSdSpi::kBusy);
        // Bits arrive most significant first and shift into the latch from the bottom. After half
        // the byte's cycles, R1's top four bits (zero, since R1 is &01) have pushed out four of
        // the &FF's ones, leaving &F0. Peek sees the same value without disturbing anything.
        rig.port.now = start + c.cycles / 2;
        EXPECT_EQ(rig.Read(ElkSdSpi::kData), 0xF0) << "four bits in";
        EXPECT_EQ(rig.device.Peek(ElkSdSpi::kData), 0xF0);
        // The byte ends exactly at start plus its cycle count: Busy is still up one cycle before
        // and down at that moment.
        rig.port.now = start + c.cycles - 1;
        EXPECT_EQ(rig.Read(ElkSdSpi::kControl), ElkSdSpi::kBusy);
        rig.port.now = start + c.cycles;
        EXPECT_EQ(rig.Read(ElkSdSpi::kControl), 0x00);
        EXPECT_EQ(rig.Read(ElkSdSpi::kData), 0x01);
    }
}

TEST(ElkSdSpi, BreakStopsAByteAndPowerOnResetsTheCard) {
    ScratchDirectory scratch;
    Rig<ElkSdPlus1> rig("card.mmb", 1, SdBytes{});
    ASSERT_EQ(rig.Command(0, 0), SdBytes{0x01});
    // A fast byte is started and left unfinished, so the BREAK lands mid-byte.
    rig.Write(ElkSdSpi::kControl, 0x01);
    rig.Write(ElkSdSpi::kData, 0xFF);
    rig.device.Reset(ResetKind::kBreak, rig.port.now);
    EXPECT_EQ(rig.Read(ElkSdSpi::kControl), 0x00) << "the byte under way stops";
    // Any CMD8 answer at all shows the card kept SPI mode through BREAK; its last two bytes echo
    // the argument's &1AA.
    EXPECT_EQ(rig.Command(8, 0x1AA, 4), (SdBytes{0x01, 0x00, 0x00, 0x01, 0xAA})) << "the card is as it was";
    rig.device.Reset(ResetKind::kPowerOn, rig.port.now);
    EXPECT_EQ(rig.Command(8, 0x1AA), SdBytes{}) << "powered off and on: native mode until CMD0";
    EXPECT_EQ(rig.Command(0, 0), SdBytes{0x01});
}

TEST(ElkSdPlus1, ShowsItsRomAndRamInItsSlotsBanks) {
    ScratchDirectory scratch;
    for (const int slot : {1, 2}) {
        SCOPED_TRACE(slot);
        Rig<ElkSdPlus1> rig("card.mmb", slot, Image(kSidewaysBankSize, 0x30));
        // Slot 1 maps to banks 2 and 3, and slot 2 to banks 0 and 1. The even bank shows the ROM
        // only up to &B5FF; from &B600 it shows RAM, reading &FF after power-on, which hides the
        // ROM's last part. The odd bank is RAM throughout.
        const int even = slot == 1 ? 2 : 0;
        for (int bank = 0; bank < 4; ++bank) EXPECT_EQ(rig.port.Bank(bank).data != nullptr, bank == even || bank == even + 1) << bank;
        for (int a = 0x70; a <= 0x90; ++a) EXPECT_EQ(rig.port.ClaimOf(a), a == 0x80 || a == 0x81 ? &rig.device : nullptr) << a;
        EXPECT_EQ(rig.port.ReadBank(even, 0x0000), 0x30);
        EXPECT_EQ(rig.port.ReadBank(even, 0x35FF), 0x30);
        EXPECT_EQ(rig.port.ReadBank(even, 0x3600), 0xFF) << "RAM above &B600, not the ROM's last part";
        rig.port.WriteBank(even, 0x35FF, 0x00);
        rig.port.WriteBank(even, 0x3600, 0x12);
        rig.port.WriteBank(even + 1, 0x0000, 0x34);
        EXPECT_EQ(rig.port.ReadBank(even, 0x35FF), 0x30) << "the ROM takes no writes";
        EXPECT_EQ(rig.port.ReadBank(even, 0x3600), 0x12);
        EXPECT_EQ(rig.port.ReadBank(even + 1, 0x0000), 0x34);
        EXPECT_EQ(rig.Command(0, 0), SdBytes{0x01});
    }
}

TEST(ElkSd64, BitBangsTheCardOnThePrinterPortLines) {
    ScratchDirectory scratch;
    Rig<ElkSd64> rig("card.mmb", Image(kSidewaysBankSize + 100, 0x70));
    for (int a = 0x70; a <= 0x90; ++a) EXPECT_EQ(rig.port.ClaimOf(a), a == 0x71 || a == 0x72 ? &rig.device : nullptr) << a;
    for (const int bank : {12, 13}) EXPECT_TRUE(rig.port.Bank(bank).writable) << bank;
    // The 16 KB + 100 byte flash image (seed &70) puts its first 16 KB (&70) in bank 14 and its
    // tail (&80) in bank 15, then &FF past it.
    EXPECT_EQ(rig.port.ReadBank(14, 0), 0x70);
    EXPECT_EQ(rig.port.ReadBank(15, 0), 0x80);
    EXPECT_EQ(rig.port.ReadBank(15, 100), 0xFF);
    EXPECT_FALSE(rig.port.Bank(14).writable);

    // MMFS's driver: each bit written with SCK low then high, and MISO rotated out of bit 7 of
    // &FC72 (a read-modify-write, which writes &FC72 back twice).
    const auto bit = [&](bool mosi) {
        const std::uint8_t lines = mosi ? ElkSd64::kMosi : 0;
        rig.Write(ElkSd64::kLines, lines);
        rig.Write(ElkSd64::kLines, lines | ElkSd64::kClock);
        const std::uint8_t status = rig.Read(ElkSd64::kMiso);
        // Only bit 7 of &FC72 carries MISO; the other bits read 0.
        EXPECT_EQ(status & 0x7F, 0);
        // These two writes are the 6502 ROL's pair (old value, then rotated), so the device must
        // take them without disturbing the card's exchange.
        rig.Write(ElkSd64::kMiso, status);
        rig.Write(ElkSd64::kMiso, static_cast<std::uint8_t>(status << 1));
        return (status & ElkSd64::kMisoBit) != 0;
    };
    const auto exchange = [&](std::uint8_t out) {
        std::uint8_t in = 0;
        // Bits go out most significant first, and each MISO bit shifts into `in` from the bottom,
        // so after eight calls `in` holds the card's byte.
        for (int b = 7; b >= 0; --b) in = static_cast<std::uint8_t>(in << 1 | bit((out >> b) & 1));
        return in;
    };
    EXPECT_EQ(SdCommand(exchange, 0, 0), SdBytes{0x01});
    EXPECT_EQ(SdCommand(exchange, 8, 0x1AA, 4), (SdBytes{0x01, 0x00, 0x00, 0x01, 0xAA}));
    rig.device.Reset(ResetKind::kBreak, 0);
    // CMD58 still gets an answer after BREAK, so the card kept SPI mode; R1 &01 shows it is still
    // initialising.
    EXPECT_EQ(SdCommand(exchange, 58, 0, 4), (SdBytes{0x01, 0x00, 0xFF, 0x80, 0x00})) << "BREAK leaves the card be";
}

// A device's state saved and loaded into a new one with the same card: the card part way
// through an answer, the controller part way through a byte, the RAM; a damaged chunk changes
// nothing.
template <class Device, class Make>
void CheckSnapshot(Rig<Device>& rig, Make make, std::uint16_t chunkId, int ramBank) {
    // Only devices with an SPI controller have spi() (the ElkSD128 and ElkSD-Plus 1 here), so only
    // theirs is checked.
    constexpr bool kController = requires { rig.device.spi(); };
    // Talking to the card directly skips the controller's timing, so the card reaches a known
    // state with no clock at all.
    const auto exchange = [&](std::uint8_t byte) { return rig.device.card().Exchange(byte); };
    rig.device.card().Select(true);  // as the ElkSD64's first write to its lines does
    ASSERT_EQ(SdCommand(exchange, 0, 0), SdBytes{0x01});
    // CMD8's frame is sent but its answer left unread, so the card is saved part way through a
    // reply.
    for (const std::uint8_t byte : SdFrame(8, 0x1AA)) exchange(byte);
    // &3800 is above &B600, so it is writable whatever the ElkSD128's lock, and in either of the
    // ElkSD-Plus 1's banks.
    rig.port.WriteBank(ramBank, 0x3800, 0x5E);
    // The byte is started and the clock not advanced, so the controller is saved mid-byte.
    if constexpr (kController) rig.Write(ElkSdSpi::kData, 0xFF);
    std::vector<StateChunk> chunks;
    rig.device.SaveState(chunks);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].id, chunkId);
    const SdCardState card = rig.device.card().state();
    rig.device.card().Eject();  // the new device's card is the same file

    FakeExpansionPort port;
    port.now = rig.port.now;
    Device copy = make();
    copy.card().Insert(OpenSdCard(rig.cardPath));
    copy.Attach(port);
    // The chunk is one byte short; the load must refuse it before touching the RAM or the card.
    std::vector<StateChunk> damaged = chunks;
    damaged[0].bytes.pop_back();
    const Status refused = copy.LoadState(damaged);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.reason().find("damaged"), std::string::npos) << refused.reason();
    EXPECT_EQ(port.ReadBank(ramBank, 0x3800), 0xFF) << "nothing changed";
    // The new card has had no CMD0, so it is still in native mode; SPI mode here would mean part
    // of the damaged chunk was applied.
    EXPECT_FALSE(copy.card().state().spiMode);

    ASSERT_TRUE(copy.LoadState(chunks));
    EXPECT_EQ(port.ReadBank(ramBank, 0x3800), 0x5E);
    EXPECT_EQ(copy.card().state(), card);
    if constexpr (kController) {
        EXPECT_EQ(copy.spi().state(), rig.device.spi().state());
    }
    if constexpr (requires { copy.lock(); }) {
        EXPECT_EQ(copy.lock(), rig.device.lock());
        // Restoring the lock also resets the banks' write limits; with &C0, bit 6 locks bank 6
        // below &B600.
        EXPECT_EQ(port.Bank(6).writableFrom, ElkSd128::kLockedFrom) << "the banks take the lock back";
    }
    std::vector<StateChunk> again;
    copy.SaveState(again);
    // Saving the restored copy must give the very same bytes, so the round trip loses or changes
    // nothing.
    EXPECT_EQ(again[0].bytes, chunks[0].bytes);
}

TEST(ElkSdSnapshots, EachDeviceComesBackAsItWas) {
    ScratchDirectory scratch;
    {
        SCOPED_TRACE("ElkSD64");
        Rig<ElkSd64> rig("card.mmb");
        CheckSnapshot(rig, [] { return ElkSd64(); }, kChunkElkSd64, 12);
    }
    {
        SCOPED_TRACE("ElkSD128");
        Rig<ElkSd128> rig("card.mmb");
        // &C0 differs from the power-on &00, so a restored lock is visible.
        rig.Write(ElkSd128::kLock, 0xC0);
        CheckSnapshot(rig, [] { return ElkSd128(); }, kChunkElkSd128, 6);
    }
    {
        SCOPED_TRACE("ElkSD-Plus 1");
        // Slot 2 places the device in banks 0 and 1; bank 1 is odd, so it is all RAM.
        Rig<ElkSdPlus1> rig("card.mmb", 2, SdBytes{});
        CheckSnapshot(rig, [] { return ElkSdPlus1(2, SdBytes{}); }, kChunkElkSdPlus1, 1);
    }
}

}  // namespace
}  // namespace kestrove::test
