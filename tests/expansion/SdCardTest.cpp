// The SD card in SPI mode alone: its CRCs, the commands MMFS sends and what it answers before
// and after initialising, standard- and high-capacity addressing, blocks read and written
// through to the file, write protection and bad CRCs, bit-by-bit driving in both clock
// polarities, chip select, and its state as a copyable value and as snapshot bytes.
#include "expansion/SdCard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "expansion/StateBytes.h"
#include "tests/expansion/SdTestSupport.h"
#include "tests/media/FatCardBuilder.h"
#include "tests/support/TestSupport.h"

namespace kestrove::test {
namespace {

namespace fs = std::filesystem;

// Three gibibytes, which is above kSdscMaxBytes, as line-dependent choices like `c.size >
// kSdscMaxBytes` below rely on. A card this size is addressed by block number and reports CCS in
// its OCR.
constexpr std::uint64_t kSdhcSize = std::uint64_t{3} << 30;
constexpr std::uint32_t kHcs = kSdHcs;
using Bytes = SdBytes;

// A host driving the card a byte at a time, as MMFS's SPI controller drivers do.
struct Host {
    // The card is inserted and selected once for the host's whole life, so every Command and
    // Exchange here reaches a selected card.
    explicit Host(const std::string& path) {
        card.Insert(OpenSdCard(path));
        card.Select(true);
    }
    Bytes Command(std::uint8_t index, std::uint32_t argument, std::size_t extra = 0,
                  std::optional<std::uint8_t> crc = std::nullopt) {
        // Each byte SdCommand sends goes through card.Exchange. `extra` is how many bytes to read
        // after R1, and `crc` replaces the frame's own CRC when given.
        return SdCommand([this](std::uint8_t byte) { return card.Exchange(byte); }, index, argument, extra, crc);
    }
    // CMD55 is sent and its R1 is dropped, then the application command follows. Only the
    // application command's answer is returned.
    Bytes App(std::uint8_t index, std::uint32_t argument) {
        Command(55, 0);
        return Command(index, argument);
    }
    // ASSERT_EQ and FAIL return only from Initialise, not from the calling test, so a test carries
    // on after a failed initialisation.
    void Initialise() {
        ASSERT_EQ(Command(0, 0), Bytes{0x01});
        // R7 ends by echoing the argument's voltage bits and its 0xAA check pattern, after R1 and
        // two zero bytes.
        ASSERT_EQ(Command(8, 0x1AA, 4), (Bytes{0x01, 0x00, 0x00, 0x01, 0xAA}));
        // ACMD41 with HCS is polled up to ten times. An R1 of 0x00 means the card has left the
        // idle state.
        for (int tries = 0; tries < 10; ++tries)
            if (App(41, kHcs) == Bytes{0x00}) return;
        FAIL() << "the card never left the idle state";
    }
    // After R1 = 0: bytes up to the data token (which must come within 8), the block and its
    // CRC, which must be right.
    Bytes DataBlock(std::size_t length) {
        int waited = 0;
        // Non-token bytes count against the limit. The token itself is consumed and is not part of
        // the returned bytes.
        while (card.Exchange(0xFF) != SdCard::kDataToken)
            if (++waited > 8) {
                ADD_FAILURE() << "no data token";
                return {};
            }
        Bytes data;
        // The block follows the token directly. `length` is 512 for data blocks, or 16 for the CID
        // and CSD registers read below.
        for (std::size_t i = 0; i < length; ++i) data.push_back(card.Exchange(0xFF));
        const std::uint16_t crc = static_cast<std::uint16_t>(card.Exchange(0xFF) << 8 | card.Exchange(0xFF));
        EXPECT_EQ(crc, SdCrc16(data)) << "the block's CRC";
        return data;
    }
    // CMD24, two bytes' gap, the token, the block and a CRC (the right one unless given):
    // the data response, and the busy bytes counted until the card is ready again.
    std::pair<std::uint8_t, int> Write(std::uint32_t argument, const Bytes& block, std::optional<std::uint16_t> crc = std::nullopt) {
        // A refused CMD24 returns {0, 0}, so callers see neither a data response nor busy bytes.
        const Bytes r1 = Command(24, argument);
        EXPECT_EQ(r1, Bytes{0x00});
        if (r1 != Bytes{0x00}) return {0, 0};
        card.Exchange(0xFF);
        card.Exchange(0xFF);
        card.Exchange(SdCard::kDataToken);
        for (const std::uint8_t byte : block) card.Exchange(byte);
        const std::uint16_t sum = crc.value_or(SdCrc16(block));
        card.Exchange(static_cast<std::uint8_t>(sum >> 8));
        card.Exchange(static_cast<std::uint8_t>(sum));
        // The data response comes in the byte right after the CRC's second byte.
        const std::uint8_t response = card.Exchange(0xFF);
        int busy = 0;
        while (card.Exchange(0xFF) == 0x00 && busy < 1000) ++busy;
        return {response, busy};
    }
    SdCard card;
};

// Each frame's last byte is the CRC7 of its first five bytes, shifted left with the end bit set,
// as SdFrame builds it. ACMD41 is given HCS as its argument.
TEST(SdCard, CrcsAreTheOnesCardsUse) {
    const struct {
        std::uint8_t index;
        std::uint32_t argument;
        std::uint8_t lastByte;
    } frames[] = {{0, 0, 0x95}, {8, 0x1AA, 0x87}, {17, 0, 0x55}, {55, 0, 0x65}, {41, kHcs, 0x77}};
    for (const auto& f : frames) EXPECT_EQ(SdFrame(f.index, f.argument).back(), f.lastByte) << "CMD" << int(f.index);
    // The first check uses a block of 512 0xFF bytes. The second uses the ASCII string
    // "123456789", for which 0x31C3 is the usual check value of the zero-initialised CCITT CRC-16.
    EXPECT_EQ(SdCrc16(Bytes(512, 0xFF)), 0x7FA1);
    EXPECT_EQ(SdCrc16(Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0x31C3);
}

TEST(SdCard, AnswersNothingUntilASoundCmd0PutsItInSpiMode) {
    ScratchDirectory scratch;
    // This slot has no image inserted: MISO stays high whatever is sent.
    SdCard empty;
    empty.Select(true);
    EXPECT_EQ(empty.Exchange(0x40), 0xFF) << "no card: MISO stays high";
    EXPECT_TRUE(empty.Miso());

    MakeSdCard("card.mmb", kMmbBytes, 100, 0);
    Host host("card.mmb");
    // Before any CMD0 the card is in native mode. SdCommand waits its nine bytes and returns
    // nothing.
    EXPECT_EQ(host.Command(8, 0x1AA), Bytes{}) << "native mode";
    // A CMD0 with a wrong CRC is ignored. Only a correct one puts the card in SPI mode and gets R1
    // 0x01.
    EXPECT_EQ(host.Command(0, 0, 0, 0x01), Bytes{}) << "CMD0 with a bad CRC";
    EXPECT_EQ(host.Command(0, 0), Bytes{0x01});
    EXPECT_TRUE(host.card.state().spiMode);
}

// One card through a session, in order: each command with what it answers.
TEST(SdCard, AnswersEachCommandAsACardDoes) {
    ScratchDirectory scratch;
    MakeSdCard("card.mmb", kMmbBytes, 100, 0);
    Host host("card.mmb");
    // R1 bits follow the SD standard: 0x01 idle, 0x04 illegal command, 0x08 CRC error, 0x40
    // parameter error, so 0x05 and 0x09 are idle plus one error. In the OCR's first byte, 0x80 is
    // power-up status. CMD8's CRC is checked even with CMD59 off; CMD13's is not.
    const struct {
        const char* what;
        bool app;  // CMD55 first
        std::uint8_t index;
        std::uint32_t argument;
        Bytes answer;
        std::optional<std::uint8_t> crc = std::nullopt;
    } steps[] = {
        {"go idle", false, 0, 0, {0x01}},
        {"interface condition (R7)", false, 8, 0x1AA, {0x01, 0x00, 0x00, 0x01, 0xAA}},
        {"a voltage it cannot take", false, 8, 0x2AA, {0x01, 0x00, 0x00, 0x00, 0xAA}},
        {"CMD8 with a bad CRC", false, 8, 0x1AA, {0x09}, 0x87 ^ 0x02},
        {"a read before initialising", false, 17, 0, {0x05}},
        {"a block length before initialising", false, 16, 512, {0x05}},
        {"the OCR, still busy (R3)", false, 58, 0, {0x01, 0x00, 0xFF, 0x80, 0x00}},
        {"a command it does not have", false, 5, 0, {0x05}},
        {"an application command it does not have", true, 13, 0, {0x05}},
        {"initialising", true, 41, kHcs, {0x01}},
        {"still initialising", true, 41, kHcs, {0x01}},
        {"ready", true, 41, kHcs, {0x00}},
        {"the OCR: powered up, standard capacity", false, 58, 0, {0x00, 0x80, 0xFF, 0x80, 0x00}},
        {"256-byte blocks", false, 16, 256, {0x00}},
        {"blocks too long", false, 16, 513, {0x40}},
        {"512-byte blocks", false, 16, 512, {0x00}},
        {"status (R2)", false, 13, 0, {0x00, 0x00}},
        {"a stop with nothing to stop", false, 12, 0, {0x04}},
        {"CRC checks on", false, 59, 1, {0x00}},
        {"a bad CRC, now checked", false, 13, 0, {0x08}, 0x01},
        {"CRC checks off", false, 59, 0, {0x00}},
        {"a bad CRC, not checked", false, 13, 0, {0x00, 0x00}, 0x01},
        {"go idle again", false, 0, 0, {0x01}},
        {"idle again: no reads", false, 17, 0, {0x05}},
    };
    // Each answer's length sets how many bytes follow R1: four more for R7 and R3, one more for
    // R2.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.app) {
            // CMD55's own R1 keeps the idle bit until the card is ready, so it is 0x01 during
            // initialisation and 0x00 after.
            ASSERT_EQ(host.Command(55, 0), Bytes{host.card.state().ready ? std::uint8_t{0} : std::uint8_t{1}});
        }
        EXPECT_EQ(host.Command(step.index, step.argument, step.answer.size() - 1, step.crc), step.answer);
    }
}

TEST(SdCard, HighCapacityCardsWaitForAHostThatCanAddressThem) {
    ScratchDirectory scratch;
    MakeSdCard("big.mmb", kSdhcSize, 100, 0);
    Host host("big.mmb");
    ASSERT_EQ(host.Command(0, 0), Bytes{0x01});
    // An SDHC card that is never told the host has HCS stays idle however often ACMD41 is sent.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(host.App(41, 0), Bytes{0x01}) << "no HCS: idle for ever";
    // The loop body is empty because the condition sends the command. The loop stops at R1 0x00 or
    // after ten tries.
    for (int i = 0; i < 10 && host.App(41, kHcs) != Bytes{0x00}; ++i) {
    }
    // 0xC0 is power-up status plus the card capacity status bit; the standard card answered 0x80.
    EXPECT_EQ(host.Command(58, 0, 4), (Bytes{0x00, 0xC0, 0xFF, 0x80, 0x00})) << "CCS set";

    // MMC's CMD1 initialises a standard-capacity card too.
    MakeSdCard("small.mmb", kMmbBytes, 100, 0);
    Host mmc("small.mmb");
    ASSERT_EQ(mmc.Command(0, 0), Bytes{0x01});
    // CMD1 is polled the same way as ACMD41.
    for (int i = 0; i < 10 && mmc.Command(1, 0) != Bytes{0x00}; ++i) {
    }
    EXPECT_TRUE(mmc.card.state().ready);
}

TEST(SdCard, ReadsAtByteAddressesOrBlockAddressesAsItsCapacityHas) {
    ScratchDirectory scratch;
    constexpr std::uint64_t kBlock = 100;
    // SDSC arguments are byte addresses and SDHC arguments are block numbers. A read running past
    // its block gets 0x20, and a read past the card gets 0x40; `from` is unused then. For example,
    // 256 bytes from 100*512+300 would end at offset 556 of a 512-byte block, so that read is
    // refused.
    const struct {
        const char* what;
        std::uint64_t size;
        std::uint16_t blockLength;
        std::uint32_t argument;
        std::uint8_t r1;
        std::uint64_t from;  // where the bytes read start in the file
    } cases[] = {
        {"SDSC, a byte address", kMmbBytes, 512, kBlock * 512, 0x00, kBlock * 512},
        {"SDSC, the last block", kMmbBytes, 512, kMmbBytes - 512, 0x00, kMmbBytes - 512},
        {"SDSC, past the end", kMmbBytes, 512, kMmbBytes, 0x40, 0},
        {"SDSC, across two blocks", kMmbBytes, 512, kBlock * 512 + 1, 0x20, 0},
        {"SDSC, half a block", kMmbBytes, 256, kBlock * 512 + 256, 0x00, kBlock * 512 + 256},
        {"SDSC, half a block across two", kMmbBytes, 256, kBlock * 512 + 300, 0x20, 0},
        {"SDHC, a block address", kSdhcSize, 512, kBlock, 0x00, kBlock * 512},
        {"SDHC, the last block", kSdhcSize, 512, kSdhcSize / 512 - 1, 0x00, kSdhcSize - 512},
        {"SDHC, past the end", kSdhcSize, 512, kSdhcSize / 512, 0x40, 0},
        {"SDHC, a block length it ignores", kSdhcSize, 256, kBlock, 0x00, kBlock * 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case remakes the file at its own size, with the seeded bytes in block 100.
        MakeSdCard("card.mmb", c.size, kBlock, 11);
        // The last block is filled with 0x99 so that a last-block read differs from the seeded
        // block.
        ASSERT_TRUE(PatchFile("card.mmb", c.size - 512, Bytes(512, 0x99)));
        Host host("card.mmb");
        host.Initialise();
        ASSERT_EQ(host.Command(16, c.blockLength), Bytes{0x00});
        ASSERT_EQ(host.Command(17, c.argument), Bytes{c.r1});
        // A refused read sends no data block, so there is nothing to compare.
        if (c.r1 != 0) continue;
        // An SDHC card always sends 512 bytes, whatever CMD16 set.
        const std::size_t length = c.size > kSdscMaxBytes ? 512 : c.blockLength;
        EXPECT_EQ(host.DataBlock(length), ReadFileAt("card.mmb", c.from, length));
        // After the CRC the card goes back to sending 0xFF.
        EXPECT_EQ(host.card.Exchange(0xFF), 0xFF) << "nothing after the CRC";
    }
}

TEST(SdCard, WritesABlockThroughToTheFile) {
    ScratchDirectory scratch;
    const struct {
        const char* what;
        std::uint64_t size;
        std::uint32_t argument;
        std::uint64_t at;
    } cases[] = {{"SDSC", kMmbBytes, 200 * 512, 200 * 512}, {"SDHC", kSdhcSize, 5000000, 5000000ull * 512}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeSdCard("card.mmb", c.size, 20, 0);
        Host host("card.mmb");
        host.Initialise();
        Bytes block(512);
        // Byte i holds 255-i, wrapping every 256 bytes, so a shifted or reordered block would not
        // compare equal.
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(255 - i);
        const auto [response, busy] = host.Write(c.argument, block);
        EXPECT_EQ(response, SdCard::kDataAccepted);
        EXPECT_EQ(busy, SdCard::kWriteBusyBytes) << "busy while it programs the block";
        EXPECT_EQ(ReadFileAt("card.mmb", c.at, 512), block) << "in the file";
        // Exactly 512 bytes reach the file; the byte after them stays 0.
        EXPECT_EQ(ReadFileAt("card.mmb", c.at + 512, 1), Bytes{0}) << "and nothing more";
        // Reading the same address back through the card returns the written block.
        ASSERT_EQ(host.Command(17, c.argument), Bytes{0x00});
        EXPECT_EQ(host.DataBlock(512), block);
    }
    MakeSdCard("card.mmb", kMmbBytes, 20, 0);
    Host host("card.mmb");
    host.Initialise();
    // On SDSC, a byte address 256 bytes into a block is refused with 0x20.
    EXPECT_EQ(host.Command(24, 200 * 512 + 256), Bytes{0x20}) << "a write must start a block";
    // Once 256-byte blocks are set, CMD24 is refused with 0x40, even at an aligned address.
    ASSERT_EQ(host.Command(16, 256), Bytes{0x00});
    EXPECT_EQ(host.Command(24, 200 * 512), Bytes{0x40}) << "and be a whole one";
}

TEST(SdCard, RefusedWritesLeaveTheFileAlone) {
    ScratchDirectory scratch;
    const Bytes block(512, 0x5A);
    // The bad-CRC cases flip the low bit of this correct CRC.
    const std::uint16_t right = SdCrc16(block);
    const struct {
        const char* what;
        bool readOnly;
        bool crcChecks;
        std::uint16_t crc;
        std::uint8_t response;
        Bytes status;
    } cases[] = {
        {"a locked card", true, false, right, SdCard::kDataWriteError, {0x00, 0x20}},
        {"a bad CRC, checked", false, true, static_cast<std::uint16_t>(right ^ 1), SdCard::kDataCrcError, {0x00, 0x00}},
        {"a bad CRC, not checked", false, false, static_cast<std::uint16_t>(right ^ 1), SdCard::kDataAccepted, {0x00, 0x00}},
        {"a good CRC, checked", false, true, right, SdCard::kDataAccepted, {0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's file is removed first, since it may have been left read-only, and
        // each case then starts from a fresh file.
        fs::remove("card.mmb");
        MakeSdCard("card.mmb", kMmbBytes, 20, 0);
        // A file with owner-read permission only stands for a write-protected card.
        if (c.readOnly) fs::permissions("card.mmb", fs::perms::owner_read);
        Host host("card.mmb");
        host.Initialise();
        if (c.crcChecks) {
            // Only in the checked cases does CMD59 turn CRC checking on. Without it, a bad data
            // CRC is accepted.
            ASSERT_EQ(host.Command(59, 1), Bytes{0x00});
        }
        EXPECT_EQ(host.Write(300 * 512, block, c.crc).first, c.response);
        // In the second byte of R2, 0x20 is the write-protect violation bit, set after the locked
        // card's refused write.
        EXPECT_EQ(host.Command(13, 0, 1), c.status);
        // Only an accepted block reaches the file; otherwise the zero-filled block stays as
        // MakeSdCard left it.
        const bool written = c.response == SdCard::kDataAccepted;
        EXPECT_EQ(ReadFileAt("card.mmb", 300 * 512, 512), written ? block : Bytes(512, 0));
    }
}

// MMFS's Plus 1 printer port driver: clock idle high, each bit SCK low with MOSI, SCK high,
// then MISO read; and the same card driven with the clock idling low.
enum class Polarity { kIdleHigh, kIdleLow };

struct BitHost {
    // Before any bit is sent, the constructor leaves SCK at the polarity's idle level with MOSI
    // high.
    explicit BitHost(SdCard& c, Polarity p) : card(c), polarity(p) {
        card.Select(true);
        card.Clock(polarity == Polarity::kIdleHigh, true);
    }
    bool Bit(bool mosi) {
        // With the clock idling high, each bit is a falling edge with MOSI set, then a rising
        // edge, and MISO is read after the rising edge.
        if (polarity == Polarity::kIdleHigh) {
            card.Clock(false, mosi);
            card.Clock(true, mosi);
            return card.Miso();
        }
        // With the clock idling low, MISO is read before the rising edge, because the card already
        // presents its bit while the clock is low.
        const bool in = card.Miso();
        card.Clock(true, mosi);
        card.Clock(false, mosi);
        return in;
    }
    std::uint8_t Byte(std::uint8_t out) {
        std::uint8_t in = 0;
        // Bits go out most significant first. For 0xA5 the order is 1,0,1,0,0,1,0,1, and each
        // reply bit is shifted in from the right.
        for (int bit = 7; bit >= 0; --bit) in = static_cast<std::uint8_t>(in << 1 | Bit((out >> bit) & 1));
        return in;
    }
    // &FF and the frame, then the response found bit by bit: the first 0 and seven bits more.
    std::uint8_t Command(std::uint8_t index, std::uint32_t argument) {
        Byte(0xFF);
        for (const std::uint8_t byte : SdFrame(index, argument)) Byte(byte);
        // R1's top bit is always 0, so the first 0 seen is R1's bit 7 and seven more bits complete
        // it. If no 0 arrives within 255 clocks, the command returns 0xFF.
        for (int clocks = 0; clocks < 255; ++clocks)
            if (!Bit(true)) {
                std::uint8_t r1 = 0;
                for (int i = 0; i < 7; ++i) r1 = static_cast<std::uint8_t>(r1 << 1 | Bit(true));
                return r1;
            }
        return 0xFF;
    }
    SdCard& card;
    Polarity polarity;
};

TEST(SdCard, ServesABitBangedHostInEitherClockPolarity) {
    ScratchDirectory scratch;
    for (const Polarity polarity : {Polarity::kIdleHigh, Polarity::kIdleLow}) {
        SCOPED_TRACE(polarity == Polarity::kIdleHigh ? "clock idle high" : "clock idle low");
        const Bytes expected = MakeSdCard("card.mmb", kMmbBytes, 40, 3);
        Host host("card.mmb");
        BitHost bits(host.card, polarity);
        ASSERT_EQ(bits.Command(0, 0), 0x01);
        ASSERT_EQ(bits.Command(8, 0x1AA), 0x01);
        // These are the four bytes of R7 after the R1 bits, read as whole bytes.
        EXPECT_EQ(bits.Byte(0xFF), 0x00);
        EXPECT_EQ(bits.Byte(0xFF), 0x00);
        EXPECT_EQ(bits.Byte(0xFF), 0x01);
        EXPECT_EQ(bits.Byte(0xFF), 0xAA);
        // The comma operator sends CMD55 and drops its answer, then tests ACMD41's answer.
        for (int i = 0; i < 10 && (bits.Command(55, 0), bits.Command(41, kHcs)) != 0x00; ++i) {
        }
        ASSERT_EQ(bits.Command(17, 40 * 512), 0x00);
        // There is no limit here; the loop runs until the token arrives.
        while (bits.Byte(0xFF) != SdCard::kDataToken) {
        }
        Bytes data;
        for (int i = 0; i < 512; ++i) data.push_back(bits.Byte(0xFF));
        EXPECT_EQ(data, expected);
        // These two bytes are the block's CRC, read but not checked.
        bits.Byte(0xFF);
        bits.Byte(0xFF);
        // The byte-wide host carries on where the bits left off.
        EXPECT_EQ(host.Command(13, 0, 1), (Bytes{0x00, 0x00}));
    }
}

TEST(SdCard, ReleasingChipSelectDropsWhatWasUnderWay) {
    ScratchDirectory scratch;
    MakeSdCard("card.mmb", kMmbBytes, 40, 3);
    Host host("card.mmb");
    host.Initialise();
    // Once R1 is given, the read is under way with the token and block still to come.
    ASSERT_EQ(host.Command(17, 40 * 512), Bytes{0x00});
    // Deselecting here, before the token is sent, abandons the read.
    host.card.Select(false);
    EXPECT_TRUE(host.card.Miso()) << "released, MISO floats high";
    host.card.Select(true);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(host.card.Exchange(0xFF), 0xFF) << "the block is not sent";
    // CMD13's R1 of 0x00, not 0x01, shows the card is still out of the idle state.
    EXPECT_EQ(host.Command(13, 0, 1), (Bytes{0x00, 0x00})) << "still initialised";
}

TEST(SdCard, StateIsAValueToCopyRestoreAndSave) {
    ScratchDirectory scratch;
    const Bytes block = MakeSdCard("card.mmb", kMmbBytes, 40, 3);
    Host host("card.mmb");
    host.Initialise();
    ASSERT_EQ(host.Command(17, 40 * 512), Bytes{0x00});
    host.card.Exchange(0xFF);
    host.card.Exchange(0xFF);  // the token
    // One bit clocked in the idle-high order leaves the card part way through a byte, so the
    // copied state must hold a partial shift.
    host.card.Clock(false, true);  // part way into a byte
    host.card.Clock(true, true);
    const SdCardState copy = host.card.state();
    // 600 bytes cover the rest of the block, its CRC and the 0xFF bytes after it.
    const auto rest = [&] {
        Bytes bytes;
        for (int i = 0; i < 600; ++i) bytes.push_back(host.card.Exchange(0xFF));
        return bytes;
    };
    const Bytes first = rest();
    // Restoring the copy replays the card from the middle of that byte.
    host.card.SetState(copy);
    EXPECT_EQ(rest(), first) << "a rewind goes on as before";

    StateWriter w;
    // The state is set again because the second rest() moved the card on.
    host.card.SetState(copy);
    host.card.Save(w);
    const std::vector<std::uint8_t> saved = w.bytes();
    StateReader r(saved);
    const std::optional<SdCardState> loaded = SdCard::Load(r);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(*loaded, copy);
    // Each truncated snapshot must either make Load return nothing or leave the reader not ok.
    for (const std::size_t cut : {std::size_t{1}, std::size_t{30}, saved.size() - 1}) {
        std::vector<std::uint8_t> shorter(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(cut));
        StateReader partial(shorter);
        const std::optional<SdCardState> damaged = SdCard::Load(partial);
        EXPECT_TRUE(!damaged || !partial.ok()) << cut;
    }
    std::vector<std::uint8_t> wrong = saved;
    // The byte at this offset is given a value outside what a bit count within a byte can hold, so
    // Load returns nothing.
    wrong[1 + 4 + 2 + 1] = 9;  // eight bits already into a byte
    StateReader bad(wrong);
    EXPECT_FALSE(SdCard::Load(bad));

    // Another card's state does not carry over: this one is as at power-on.
    MakeSdCard("other.mmb", kMmbBytes, 40, 3);
    Host other("other.mmb");
    // The state's card field holds the image's serial, which differs between the two card files.
    EXPECT_NE(other.card.state().card, copy.card);
    // A state saved from another card is not applied. This card stays as at power-on: not in SPI
    // mode, and with its own serial.
    other.card.SetState(copy);
    EXPECT_FALSE(other.card.state().spiMode);
    EXPECT_EQ(other.card.state().card, other.card.image()->serial());
}

// Reads `width` bits of a 128-bit register whose bit `low` counts from the least significant end,
// with reg[0] holding bits 127..120. For example, low 126 and width 2 read bits 7 and 6 of reg[0].
std::uint64_t Field(const std::array<std::uint8_t, 16>& reg, int low, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 1 | ((reg[static_cast<std::size_t>(15 - (low + i) / 8)] >> ((low + i) % 8)) & 1);
    return value;
}

TEST(SdCard, CidAndCsdDescribeTheCard) {
    ScratchDirectory scratch;
    const std::uint64_t sizes[] = {kMmbBytes, std::uint64_t{1} << 30, kSdscMaxBytes, kSdhcSize, kSdhcMaxBytes};
    std::vector<std::uint32_t> serials;
    for (const std::uint64_t size : sizes) {
        SCOPED_TRACE(size);
        // serials.size() grows by one each pass, giving card0.mmb, card1.mmb and so on, so each
        // size gets its own file.
        const std::string name = "card" + std::to_string(serials.size()) + ".mmb";
        MakeSdCard(name, size, 20, 0);
        Host host(name);
        host.Initialise();
        ASSERT_EQ(host.Command(10, 0), Bytes{0x00});
        const Bytes cid = host.DataBlock(16);
        ASSERT_EQ(cid.size(), 16u);
        // CID byte 15 is the CRC7 of bytes 0 to 14, shifted left with bit 0 set.
        EXPECT_EQ(cid[15], SdCrc7(std::span(cid).first(15)) << 1 | 1);
        // The product serial number occupies CID bits 55..24, which are bytes 9 to 12, most
        // significant first.
        serials.push_back(static_cast<std::uint32_t>(cid[9] << 24 | cid[10] << 16 | cid[11] << 8 | cid[12]));
        EXPECT_EQ(serials.back(), host.card.image()->serial());

        ASSERT_EQ(host.Command(9, 0), Bytes{0x00});
        const Bytes bytes = host.DataBlock(16);
        ASSERT_EQ(bytes.size(), 16u);
        std::array<std::uint8_t, 16> csd{};
        std::copy(bytes.begin(), bytes.end(), csd.begin());
        std::uint64_t capacity = 0;
        // A CSD_STRUCTURE of 1 is the version 2 layout, expected only above kSdscMaxBytes. Its
        // capacity is (C_SIZE+1) times 512 KiB.
        if (Field(csd, 126, 2) == 1) {
            capacity = (Field(csd, 48, 22) + 1) << 19;
            EXPECT_GT(size, kSdscMaxBytes);
        } else {
            // In the version 1 layout, capacity is (C_SIZE+1) * 2^(C_SIZE_MULT+2) * 2^READ_BL_LEN
            // bytes.
            capacity = (Field(csd, 62, 12) + 1) << (Field(csd, 47, 3) + 2 + Field(csd, 80, 4));
        }
        EXPECT_LE(capacity, size);
        // The reported capacity may fall short of the file only by less than 1/64 of its size, the
        // rounding of the CSD units.
        EXPECT_GT(capacity, size - size / 64) << "the capacity is the card's, to within its units";
        // Bit 12 of the CSD is TMP_WRITE_PROTECT.
        EXPECT_EQ(Field(csd, 12, 1), 0u) << "not write-protected";
    }
    // After sorting, adjacent_find finds any two equal serials.
    std::sort(serials.begin(), serials.end());
    EXPECT_EQ(std::adjacent_find(serials.begin(), serials.end()), serials.end()) << "each card its own serial number";
}

}  // namespace
}  // namespace kestrove::test
