// The Sound Expansion cartridge through the port: its latches at both models' addresses, the
// chip's power-on, and its snapshot.
#include "expansion/SoundExpansion.h"

#include <gtest/gtest.h>

#include "core/ExpansionBus.h"
#include "tests/expansion/FakeExpansionPort.h"

namespace kestrove::test {
namespace {

// The power-on reset after attaching means each test starts with the chip as at power-on.
struct CartridgeRig {
    CartridgeRig() {
        cartridge.Attach(port);
        cartridge.Reset(ResetKind::kPowerOn, 0);
    }
    // A byte to the chip the way its driver sends it: into the latch, then strobe bit 0 up.
    void Send(std::uint16_t latch, std::uint16_t strobe, std::uint8_t value, Cycles at) {
        cartridge.Write(latch, value, at);
        cartridge.Write(strobe, 0x00, at);
        cartridge.Write(strobe, 0x01, at);
    }
    FakeExpansionPort port;
    SoundExpansion cartridge;
};

TEST(SoundExpansion, AnswersAtBothModelsAddressesOnly) {
    CartridgeRig rig;
    for (int offset = 0; offset < 512; ++offset) {
        // These offsets are &FC84/&FC85 and &FC98/&FC99, one latch and strobe pair for each model,
        // and nothing else in &FC00-&FDFF.
        const bool ours = offset == 0x84 || offset == 0x85 || offset == 0x98 || offset == 0x99;
        EXPECT_EQ(rig.port.ClaimOf(offset) == &rig.cartridge, ours) << std::hex << 0xFC00 + offset;
    }
    for (std::uint16_t address : {SoundExpansion::kLatch, SoundExpansion::kStrobe, SoundExpansion::kVersion3Latch,
                                  SoundExpansion::kVersion3Strobe})
        EXPECT_EQ(rig.cartridge.Read(address, 0), ExpansionBus::kUnclaimed) << "it drives nothing on reads";
}

TEST(SoundExpansion, TheStrobesRisingEdgeHandsTheLatchToTheChip) {
    const struct {
        std::uint16_t latch, strobe;
    } pairs[] = {{SoundExpansion::kLatch, SoundExpansion::kStrobe},
                 {SoundExpansion::kVersion3Latch, SoundExpansion::kVersion3Strobe}};
    // Each address pair gets a fresh rig.
    for (const auto& p : pairs) {
        CartridgeRig rig;
        rig.Send(p.latch, p.strobe, 0x94, 10);  // channel 0 attenuation 4
        EXPECT_EQ(rig.cartridge.Chip().State().attenuation[0], 4) << std::hex << p.latch;
        // The latch alone, and a strobe write with bit 0 already up, send nothing.
        rig.cartridge.Write(p.latch, 0x97, 20);
        EXPECT_EQ(rig.cartridge.Chip().State().attenuation[0], 4);
        rig.cartridge.Write(p.strobe, 0xFF, 20);
        EXPECT_EQ(rig.cartridge.Chip().State().attenuation[0], 4) << "bit 0 was already 1";
        // 0xFE brings bit 0 down and 0x01 brings it up. On that edge the latch, still holding
        // 0x97, reaches the chip, giving attenuation 7.
        rig.cartridge.Write(p.strobe, 0xFE, 30);
        rig.cartridge.Write(p.strobe, 0x01, 30);
        EXPECT_EQ(rig.cartridge.Chip().State().attenuation[0], 7);
    }
}

TEST(SoundExpansion, PowerOnSilencesTheChipAndBreakDoesNot) {
    CartridgeRig rig;
    // 0x90 gives channel 0 attenuation 0. A Break leaves it at 0, while power-on returns it to 15.
    rig.Send(SoundExpansion::kLatch, SoundExpansion::kStrobe, 0x90, 0);
    rig.cartridge.Reset(ResetKind::kBreak, 100);
    EXPECT_EQ(rig.cartridge.Chip().State().attenuation[0], 0);
    rig.cartridge.Reset(ResetKind::kPowerOn, 200);
    EXPECT_EQ(rig.cartridge.Chip().State().attenuation[0], 15);
}

TEST(SoundExpansion, SnapshotRestoresTheChipAndRefusesDamage) {
    CartridgeRig rig;
    // 0x83 then 0x12 give channel 0 period 0x123: the low four bits come from the first byte and
    // the rest from the second.
    rig.Send(SoundExpansion::kLatch, SoundExpansion::kStrobe, 0x83, 0);
    rig.Send(SoundExpansion::kLatch, SoundExpansion::kStrobe, 0x12, 0);
    // Both models' addresses drive the same chip, so 0x95 here sets channel 0 attenuation 5 on it.
    rig.Send(SoundExpansion::kVersion3Latch, SoundExpansion::kVersion3Strobe, 0x95, 0);
    std::vector<StateChunk> chunks;
    rig.cartridge.SaveState(chunks);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].id, kChunkSoundExpansion);

    CartridgeRig other;
    // The port's time differs from the source's when loading, and the chip is still restored.
    other.port.now = 123456;
    ASSERT_TRUE(other.cartridge.LoadState(chunks));
    EXPECT_EQ(other.cartridge.Chip().State().period[0], 0x123);
    EXPECT_EQ(other.cartridge.Chip().State().attenuation[0], 5);

    std::vector<std::uint8_t> truncated = chunks[0].bytes;
    // The chunk is made three bytes short.
    truncated.resize(truncated.size() - 3);
    std::vector<std::uint8_t> badChip = chunks[0].bytes;
    badChip.back() = 0x80;  // the shift register's top byte: more than 15 bits
    for (const auto& bytes : {truncated, badChip}) {
        CartridgeRig target;
        const std::vector<StateChunk> bad = {{kChunkSoundExpansion, bytes}};
        const Status loaded = target.cartridge.LoadState(bad);
        EXPECT_FALSE(loaded);
        // Each refusal names &04A8, and the target's chip keeps its power-on attenuation of 15.
        EXPECT_NE(loaded.reason().find("&04A8"), std::string::npos) << loaded.reason();
        EXPECT_EQ(target.cartridge.Chip().State().attenuation[0], 15);
    }
}

}  // namespace
}  // namespace kestrove::test
