/*
 * Emulates a board of sideways RAM banks. The constructor keeps the allowed, unrepeated bank
 * numbers in banks_ and gives each a 16 KB buffer in ram_ at the same index. Attach hands each
 * buffer to the expansion port under its bank number, and Load and LoadFile copy a ROM image into
 * one bank, padding the rest with &FF. SaveState writes a version byte, a bank count, then each
 * bank's number and bytes. BanksInState reads that layout back only to learn the bank list, while
 * LoadState restores the bytes into a board whose banks must match exactly.
 */
#include "expansion/SidewaysRam.h"

#include <algorithm>

#include "expansion/StateBytes.h"
#include "media/GzipInput.h"

namespace kestrove {

namespace {

constexpr std::array<int, SidewaysRam::kMaxBanks> kCommonBanks = {5, 6, 7, 14};
constexpr std::uint8_t kFreshRam = 0xFF;
constexpr std::uint8_t kStateVersion = 1;

// Banks 8-11 are the keyboard's and BASIC's: the ULA keeps them.
bool RamCanBe(int bank) { return bank >= 0 && bank < kSidewaysBankCount && (bank < 8 || bank > 11); }

std::string BankName(int bank) { return "bank " + std::to_string(bank); }

// "banks 5, 6", "bank 14", "no bank"
std::string BankList(const std::vector<int>& banks) {
    if (banks.empty()) return "no bank";
    std::string list = banks.size() == 1 ? "bank " : "banks ";
    for (std::size_t i = 0; i < banks.size(); ++i) list += (i ? ", " : "") + std::to_string(banks[i]);
    return list;
}

}  // namespace

std::vector<int> SidewaysRam::CommonBanks(int count) {
    // The count is clamped before it becomes an iterator offset, so -1 gives an empty list and 9
    // gives all four banks.
    const auto n = static_cast<std::ptrdiff_t>(std::clamp(count, 0, kMaxBanks));
    return std::vector<int>(kCommonBanks.begin(), kCommonBanks.begin() + n);
}

std::optional<std::vector<int>> SidewaysRam::BanksInState(std::span<const StateChunk> chunks) {
    const auto chunk = std::find_if(chunks.begin(), chunks.end(), [](const StateChunk& c) { return c.id == kChunkSidewaysRam; });
    if (chunk == chunks.end()) return std::nullopt;
    StateReader r(chunk->bytes);
    const bool known = r.U8() == kStateVersion;
    const std::size_t count = r.U8();
    std::vector<int> banks;
    // The loop stops at kSidewaysBankCount banks even when the count byte is larger, so the size
    // check below refuses such a chunk. Each bank's bytes are skipped rather than copied, but they
    // must still be present for ok() to pass.
    for (std::size_t i = 0; i < count && i < kSidewaysBankCount; ++i) {
        banks.push_back(r.U8());
        r.Skip(kSidewaysBankSize);
    }
    // A wrong version, a short or over-long chunk, or a count larger than the loop allowed all
    // give nothing, never a partial list.
    if (!known || !r.ok() || banks.size() != count) return std::nullopt;
    return banks;
}

SidewaysRam::SidewaysRam(std::span<const int> banks) {
    for (const int bank : banks) {
        // Has looks only at the banks kept so far, so a repeat is dropped and the order of first
        // appearance stays: {5, 9, 5, 14} keeps 5 and 14.
        if (!RamCanBe(bank) || Has(bank)) continue;
        banks_.push_back(bank);
        ram_.emplace_back(kSidewaysBankSize, kFreshRam);
    }
}

void SidewaysRam::Attach(ExpansionPort& port) {
    for (std::size_t i = 0; i < banks_.size(); ++i) port.FillBank(banks_[i], ram_[i], true);
}

std::size_t SidewaysRam::IndexOf(int bank) const {
    // A bank the board lacks gives banks_.size(), the one-past-the-end index that Has and Bank
    // test against.
    return static_cast<std::size_t>(std::find(banks_.begin(), banks_.end(), bank) - banks_.begin());
}

bool SidewaysRam::Has(int bank) const { return IndexOf(bank) < banks_.size(); }

std::span<std::uint8_t> SidewaysRam::Bank(int bank) {
    const std::size_t i = IndexOf(bank);
    // ram_ has one entry per entry of banks_, so comparing with its size is the same test as Has.
    return i < ram_.size() ? std::span<std::uint8_t>(ram_[i]) : std::span<std::uint8_t>();
}

std::span<const std::uint8_t> SidewaysRam::Bank(int bank) const {
    const std::size_t i = IndexOf(bank);
    return i < ram_.size() ? std::span<const std::uint8_t>(ram_[i]) : std::span<const std::uint8_t>();
}

Status SidewaysRam::Load(int bank, std::span<const std::uint8_t> image) {
    const std::span<std::uint8_t> ram = Bank(bank);
    // A missing bank is reported before the image is looked at.
    if (ram.empty()) return Error{"there is no sideways RAM in " + BankName(bank)};
    if (image.empty()) return Error{"the ROM image is empty"};
    if (image.size() > kSidewaysBankSize)
        return Error{"the ROM image is " + std::to_string(image.size()) + " bytes, more than a 16 KB bank holds"};
    // std::copy returns the position after the last byte copied, and the fill starts there: an 8
    // KB image fills bytes 0 to 8191 and leaves the rest of the bank &FF.
    std::fill(std::copy(image.begin(), image.end(), ram.begin()), ram.end(), kFreshRam);
    return Ok();
}

Status SidewaysRam::LoadFile(int bank, const std::string& path) {
    // A little more than a bank is read, so that a larger image is told apart and refused.
    Result<std::vector<std::uint8_t>> image = ReadGzipFile(path, 1 << 20);
    if (!image) return Error{path + ": " + image.reason()};
    // Errors from Load also get the path in front, so every failure names the file.
    if (Status loaded = Load(bank, image.value()); !loaded) return Error{path + ": " + loaded.reason()};
    return Ok();
}

void SidewaysRam::SaveState(std::vector<StateChunk>& chunks) const {
    StateWriter w;
    w.U8(kStateVersion);
    // The count and each bank number go in as single bytes, matching the U8 reads in BanksInState
    // and LoadState.
    w.U8(static_cast<std::uint8_t>(banks_.size()));
    for (std::size_t i = 0; i < banks_.size(); ++i) {
        w.U8(static_cast<std::uint8_t>(banks_[i]));
        w.Bytes(ram_[i].data(), ram_[i].size());
    }
    chunks.push_back({kChunkSidewaysRam, std::move(w.bytes())});
}

Status SidewaysRam::LoadState(std::span<const StateChunk> chunks) {
    const auto chunk = std::find_if(chunks.begin(), chunks.end(), [](const StateChunk& c) { return c.id == kChunkSidewaysRam; });
    if (chunk == chunks.end()) return Ok();

    StateReader r(chunk->bytes);
    const bool known = r.U8() == kStateVersion;
    const std::size_t count = r.U8();
    std::vector<int> banks;
    // When the chunk holds more banks than this board, one extra bank is read so that it shows up
    // below as a mismatch. A chunk with two or more extra banks stops with bytes unread and is
    // reported as damaged instead.
    std::vector<std::uint8_t> bytes(std::min(count, banks_.size() + 1) * kSidewaysBankSize);
    for (std::size_t i = 0; i < count && i <= banks_.size(); ++i) {
        banks.push_back(r.U8());
        r.Bytes(bytes.data() + i * kSidewaysBankSize, kSidewaysBankSize);
    }
    if (!known || !r.ok()) return Error{"the sideways RAM (chunk &0490) is damaged"};
    // The snapshot's RAM must be this machine's: a bank missing here would lose what it holds.
    if (banks != banks_)
        return Error{"the snapshot has sideways RAM in " + BankList(banks) + ", this machine in " + BankList(banks_)};
    // The bytes were read into a separate buffer and are copied only after the version, length and
    // bank list all check out, so a refused snapshot leaves ram_ untouched.
    for (std::size_t i = 0; i < banks_.size(); ++i)
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * kSidewaysBankSize), kSidewaysBankSize, ram_[i].begin());
    return Ok();
}

}  // namespace kestrove
