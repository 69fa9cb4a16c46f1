#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ExpansionPort.h"
#include "core/Result.h"

namespace kestrove {

// A sideways ROM image as a socket takes it: up to 16 KB, with the header the OS looks for
// before it calls a ROM (the copyright string "\0(C)" at the offset byte 7 gives), and the title
// the header carries from offset 9.
struct SidewaysRomImage {
    std::vector<std::uint8_t> bytes;
    std::string title;  // printable ASCII, at most kMaxTitle characters
};

// Reads and checks a ROM image file (plain or gzip-compressed). A file larger than a bank, an
// empty one, or one without a valid header is refused with the reason, naming the file.
[[nodiscard]] Result<SidewaysRomImage> ReadSidewaysRom(const std::string& path);
// The same for bytes already read; the reasons do not name a file.
[[nodiscard]] Result<SidewaysRomImage> CheckSidewaysRom(std::span<const std::uint8_t> bytes);

// ROM sockets, as on a ROM board or a machine whose owner added chips: each bank it is given
// holds a ROM image (read only). It claims no address; the OS finds the ROMs by their headers
// at the next reset.
class RomSockets final : public ExpansionDevice {
public:
    static constexpr std::size_t kMaxTitle = 40;

    std::string_view Name() const override { return "ROM sockets"; }
    void Attach(ExpansionPort& port) override;
    std::uint8_t Read(std::uint16_t, Cycles) override { return 0xFF; }
    void Write(std::uint16_t, std::uint8_t, Cycles) override {}
    std::uint8_t Peek(std::uint16_t) const override { return 0xFF; }

    // Puts the image into a bank (0-15 except the keyboard's and BASIC's 8-11), replacing what
    // the socket held; the rest of a short image's bank reads &FF, as an unprogrammed ROM's does.
    // Takes effect at the next Attach.
    [[nodiscard]] Status Insert(int bank, SidewaysRomImage image);
    void Remove(int bank);
    bool Has(int bank) const;
    // The title of the ROM in a bank, or empty.
    std::string Title(int bank) const;
    // The banks holding a ROM, lowest first.
    std::vector<int> Banks() const;

private:
    struct Socket {
        std::vector<std::uint8_t> bank;  // kSidewaysBankSize bytes, or empty
        std::string title;
    };
    std::array<Socket, kSidewaysBankCount> sockets_;
};

// A sideways ROM image file by its name: .rom or .bin, in any case.
bool IsRomImageName(std::string_view path);

// Whether a bank can take a ROM or RAM from a device: 0-15 except the keyboard's and BASIC's.
bool DeviceMayFillBank(int bank);

}  // namespace kestrove
