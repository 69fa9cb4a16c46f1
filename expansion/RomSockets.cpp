/*
 * Checks sideways ROM images, keeps them in per-bank sockets and hands the filled banks to the
 * expansion port. A file goes through ReadSidewaysRom, which reads it and passes the bytes to
 * CheckSidewaysRom to test the size and header and pull out the title. Insert then pads the image
 * to a full bank. The bank reaches the port only when Attach next runs.
 */
#include "expansion/RomSockets.h"

#include <algorithm>

#include "media/GzipInput.h"

namespace kestrove {

namespace {

// Fills the part of a bank that a short image leaves.
constexpr std::uint8_t kUnprogrammed = 0xFF;
// The header: byte 7 is the offset of the copyright string, the title starts at byte 9.
constexpr std::size_t kCopyrightOffsetByte = 7;
constexpr std::size_t kTitleOffset = 9;
constexpr std::uint8_t kCopyright[] = {0x00, '(', 'C', ')'};
// A file this much larger than a bank is not read further: it is refused all the same.
constexpr std::size_t kReadLimit = 1 << 20;

}  // namespace

// Only a dot after the last '/' counts: "a.d/rom" is refused, while "GAME.ROM" passes because the
// extension is lowercased (ASCII letters only).
bool IsRomImageName(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return false;
    std::string extension(path.substr(dot + 1));
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == "rom" || extension == "bin";
}

// Leaves 12 usable banks: 0-7 and 12-15.
bool DeviceMayFillBank(int bank) { return bank >= 0 && bank < kSidewaysBankCount && (bank < 8 || bank > 11); }

Result<SidewaysRomImage> CheckSidewaysRom(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return Error{"the ROM image is empty"};
    if (bytes.size() > kSidewaysBankSize)
        return Error{"the ROM image is " + std::to_string(bytes.size()) +
                     " bytes, more than a 16 KB bank holds (a cartridge goes in with --cart)"};
    // An image of 7 bytes or fewer has no byte 7. It gets 0 here, which fails the check below.
    const std::size_t copyright = bytes.size() > kCopyrightOffsetByte ? bytes[kCopyrightOffsetByte] : 0;
    // The offset must lie at or past the title's start, and all four marker bytes must fit.
    // Example: byte 7 = &10 needs at least 20 bytes, with bytes 16-19 reading 00 '(' 'C' ')'.
    const bool marked = copyright >= kTitleOffset && copyright + sizeof kCopyright <= bytes.size() &&
                        std::equal(std::begin(kCopyright), std::end(kCopyright), bytes.begin() + static_cast<std::ptrdiff_t>(copyright));
    if (!marked) return Error{"not a sideways ROM image (no \"(C)\" where its header's byte 7 points)"};
    SidewaysRomImage image;
    image.bytes.assign(bytes.begin(), bytes.end());
    // The title runs to its zero byte, which the copyright string's first byte guarantees.
    for (std::size_t i = kTitleOffset; i < copyright && bytes[i] != 0 && image.title.size() < RomSockets::kMaxTitle; ++i) {
        const std::uint8_t c = bytes[i];
        image.title += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return image;
}

Result<SidewaysRomImage> ReadSidewaysRom(const std::string& path) {
    // The limit is well above a bank, so an oversized file is still read. CheckSidewaysRom then
    // refuses it with its size in the reason.
    Result<std::vector<std::uint8_t>> bytes = ReadGzipFile(path, kReadLimit);
    if (!bytes) return Error{path + ": " + bytes.reason()};
    Result<SidewaysRomImage> image = CheckSidewaysRom(*bytes);
    if (!image) return Error{path + ": " + image.reason()};
    return image;
}

void RomSockets::Attach(ExpansionPort& port) {
    for (int bank = 0; bank < kSidewaysBankCount; ++bank) {
        Socket& socket = sockets_[static_cast<std::size_t>(bank)];
        if (!socket.bank.empty()) port.FillBank(bank, socket.bank, false);
    }
}

Status RomSockets::Insert(int bank, SidewaysRomImage image) {
    if (!DeviceMayFillBank(bank)) return Error{"bank " + std::to_string(bank) + " is the keyboard's or BASIC's"};
    if (image.bytes.empty() || image.bytes.size() > kSidewaysBankSize) return Error{"the ROM image is not 1 byte to 16 KB"};
    Socket& socket = sockets_[static_cast<std::size_t>(bank)];
    // Refilling the whole bank first means a smaller image leaves no bytes of the one it replaces.
    socket.bank.assign(kSidewaysBankSize, kUnprogrammed);
    std::copy(image.bytes.begin(), image.bytes.end(), socket.bank.begin());
    socket.title = std::move(image.title);
    return Ok();
}

void RomSockets::Remove(int bank) {
    if (bank < 0 || bank >= kSidewaysBankCount) return;
    // A bank number out of range is ignored silently.
    sockets_[static_cast<std::size_t>(bank)] = Socket{};
}

bool RomSockets::Has(int bank) const {
    return bank >= 0 && bank < kSidewaysBankCount && !sockets_[static_cast<std::size_t>(bank)].bank.empty();
}

std::string RomSockets::Title(int bank) const {
    return Has(bank) ? sockets_[static_cast<std::size_t>(bank)].title : std::string();
}

std::vector<int> RomSockets::Banks() const {
    std::vector<int> banks;
    for (int bank = 0; bank < kSidewaysBankCount; ++bank)
        if (Has(bank)) banks.push_back(bank);
    return banks;
}

}  // namespace kestrove
