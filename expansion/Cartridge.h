#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/ExpansionPort.h"
#include "core/Result.h"

namespace kestrove {

// A ROM cartridge for a Plus 1 slot: one or two 16 KB ROMs. A slot shows its cartridge in two
// banks, an even one and the odd one above it; the cartridge's ROMQA line (bit 0 of the bank
// number) chooses which ROM answers. The upper ROM is the one shown in the odd bank, the lower
// one in the even bank. A single-ROM cartridge has only the upper ROM; its even bank is empty.
//
// Image files: 16 KB (the upper ROM alone) or 32 KB (the upper ROM, then the lower one), or two
// 16 KB files, the upper ROM's first: the two halves of a 32 KB image, in its order.
class Cartridge {
public:
    static constexpr std::size_t kRomSize = kSidewaysBankSize;
    // Larger files are refused without being read past this.
    static constexpr std::size_t kMaxFileBytes = 1 << 20;

    [[nodiscard]] static Result<Cartridge> FromBytes(std::span<const std::uint8_t> image, std::string name);
    [[nodiscard]] static Result<Cartridge> FromHalves(std::span<const std::uint8_t> upper, std::span<const std::uint8_t> lower,
                                                      std::string name);
    // From files (plain or gzip-compressed). Errors name the file.
    [[nodiscard]] static Result<Cartridge> Open(const std::string& path);
    [[nodiscard]] static Result<Cartridge> Open(const std::string& upperPath, const std::string& lowerPath);

    // kRomSize bytes each; `lower` is empty for a single-ROM cartridge.
    const std::vector<std::uint8_t>& upper() const { return upper_; }
    const std::vector<std::uint8_t>& lower() const { return lower_; }
    std::vector<std::uint8_t>& upper() { return upper_; }
    std::vector<std::uint8_t>& lower() { return lower_; }
    // The name it came by (its file's).
    const std::string& name() const { return name_; }

private:
    Cartridge() = default;
    std::vector<std::uint8_t> upper_;
    std::vector<std::uint8_t> lower_;
    std::string name_;
};

}  // namespace kestrove
