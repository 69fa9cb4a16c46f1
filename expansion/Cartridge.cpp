/*
 * Builds a Cartridge from one image or two ROM halves, either from memory or from files read
 * through ReadGzipFile. The Open functions read each file under kMaxFileBytes, then pass the bytes
 * to FromBytes or FromHalves, which check the sizes and copy the data in. Every error from the
 * Open functions begins with the path it concerns.
 */
#include "expansion/Cartridge.h"

#include "media/GzipInput.h"

namespace kestrove {

namespace {

constexpr const char* kImageSizes = "16 KB or 32 KB";
constexpr const char* kRomSizes = "16 KB";

// "a cartridge image is 33792 bytes, not 16 KB or 32 KB"
std::string SizeReason(std::size_t size, const std::string& what, const char* sizes) {
    if (size == 0) return what + " is empty";
    // For example, 33792 gives "a cartridge image is 33792 bytes, not 16 KB or 32 KB", and a size
    // of 1 uses "byte".
    return what + " is " + std::to_string(size) + (size == 1 ? " byte" : " bytes") + ", not " + sizes;
}

Result<std::vector<std::uint8_t>> ReadImageFile(const std::string& path) {
    Result<std::vector<std::uint8_t>> bytes = ReadGzipFile(path, Cartridge::kMaxFileBytes);
    if (!bytes) return Error{path + ": " + bytes.reason()};
    return bytes;
}

}  // namespace

Result<Cartridge> Cartridge::FromBytes(std::span<const std::uint8_t> image, std::string name) {
    // Only exactly kRomSize or twice that is accepted; any other size is an error.
    if (image.size() != kRomSize && image.size() != 2 * kRomSize)
        return Error{SizeReason(image.size(), "a cartridge image", kImageSizes)};
    Cartridge cartridge;
    // The first kRomSize bytes are the upper ROM. A 16 KB image leaves lower_ empty, marking a
    // single-ROM cartridge.
    cartridge.upper_.assign(image.begin(), image.begin() + kRomSize);
    if (image.size() == 2 * kRomSize) cartridge.lower_.assign(image.begin() + kRomSize, image.end());
    cartridge.name_ = std::move(name);
    return cartridge;
}

Result<Cartridge> Cartridge::FromHalves(std::span<const std::uint8_t> upper, std::span<const std::uint8_t> lower,
                                        std::string name) {
    if (upper.size() != kRomSize) return Error{SizeReason(upper.size(), "the upper ROM", kRomSizes)};
    if (lower.size() != kRomSize) return Error{SizeReason(lower.size(), "the lower ROM", kRomSizes)};
    Cartridge cartridge;
    cartridge.upper_.assign(upper.begin(), upper.end());
    cartridge.lower_.assign(lower.begin(), lower.end());
    cartridge.name_ = std::move(name);
    return cartridge;
}

Result<Cartridge> Cartridge::Open(const std::string& path) {
    Result<std::vector<std::uint8_t>> bytes = ReadImageFile(path);
    if (!bytes) return bytes.error();
    Result<Cartridge> cartridge = FromBytes(bytes.value(), path);
    if (!cartridge) return Error{path + ": " + cartridge.reason()};
    return cartridge;
}

Result<Cartridge> Cartridge::Open(const std::string& upperPath, const std::string& lowerPath) {
    Result<std::vector<std::uint8_t>> upper = ReadImageFile(upperPath);
    if (!upper) return upper.error();
    Result<std::vector<std::uint8_t>> lower = ReadImageFile(lowerPath);
    if (!lower) return lower.error();
    // The sizes are checked here as well as in FromHalves, so that the error names the file at
    // fault. FromHalves' own messages would not name a path.
    if (upper->size() != kRomSize) return Error{upperPath + ": " + SizeReason(upper->size(), "the upper ROM", kRomSizes)};
    if (lower->size() != kRomSize) return Error{lowerPath + ": " + SizeReason(lower->size(), "the lower ROM", kRomSizes)};
    // The cartridge is named after the upper ROM's file.
    return FromHalves(upper.value(), lower.value(), upperPath);
}

}  // namespace kestrove
