#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/ExpansionPort.h"

namespace kestrove {

// Snapshot chunk of the sideways RAM board (class &04): its banks and their bytes.
inline constexpr std::uint16_t kChunkSidewaysRam = 0x0490;

// A board of sideways RAM: 16 KB in each of the banks it is given, writable at all times (no
// write-protect latch, so software that finds RAM by writing to it finds it, as the boards
// leave it unlocked). The RAM starts filled with &FF and keeps what is written to it through a
// BREAK and a power-on reset alike (as a battery-backed board does), so an image loaded into
// it stays there.
class SidewaysRam final : public ExpansionDevice {
public:
    static constexpr int kMaxBanks = 4;

    // The banks boards commonly give, `count` (0-4) of them: those of the P.R.E.S. AP6 that no
    // other device here takes (bank 4 holds the Plus 3's ADFS, 12 and 13 the Plus 1's ROM lines,
    // 0-3 its cartridge slots): 5, 6, 7 and 14, in that order. A count outside 0-4 is held to it.
    static std::vector<int> CommonBanks(int count);

    // The banks a snapshot's chunk &0490 gives the board, in its order; nothing when the chunks
    // hold none or it is damaged.
    static std::optional<std::vector<int>> BanksInState(std::span<const StateChunk> chunks);

    // RAM in each of `banks` (0-15, except the keyboard's and BASIC's 8-11; repeats and others
    // are dropped).
    explicit SidewaysRam(std::span<const int> banks);

    std::string_view Name() const override { return "sideways RAM"; }
    void Attach(ExpansionPort& port) override;
    // It answers at no address: the processor reaches it through the banks.
    std::uint8_t Read(std::uint16_t address, Cycles now) override { return 0xFF; }
    void Write(std::uint16_t address, std::uint8_t value, Cycles now) override {}
    std::uint8_t Peek(std::uint16_t address) const override { return 0xFF; }
    void SaveState(std::vector<StateChunk>& chunks) const override;
    [[nodiscard]] Status LoadState(std::span<const StateChunk> chunks) override;

    const std::vector<int>& banks() const { return banks_; }
    bool Has(int bank) const;
    // The bank's bytes (kSidewaysBankSize); empty when the board has no RAM there.
    std::span<std::uint8_t> Bank(int bank);
    std::span<const std::uint8_t> Bank(int bank) const;

    // Puts a ROM image in a bank: up to 16 KB, the rest of the bank &FF.
    [[nodiscard]] Status Load(int bank, std::span<const std::uint8_t> image);
    // From a file (plain or gzip-compressed); errors name it.
    [[nodiscard]] Status LoadFile(int bank, const std::string& path);

private:
    std::size_t IndexOf(int bank) const;

    std::vector<int> banks_;
    std::vector<std::vector<std::uint8_t>> ram_;  // one per bank, in the order of banks_
};

}  // namespace kestrove
