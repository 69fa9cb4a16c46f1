#pragma once

// What the SD card's tests and its interfaces' tests share: a card file with known bytes in a
// block, command frames, and a command sent through whatever exchanges a byte with the card.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expansion/SdCard.h"
#include "tests/media/FatCardBuilder.h"

namespace kestrove::test {

using SdBytes = std::vector<std::uint8_t>;
inline constexpr std::uint32_t kSdHcs = 0x40000000;  // ACMD41: the host can address SDHC

// A raw MMB card file of `size` bytes with recognisable bytes (from `seed`) in block `block`,
// which it returns.
inline SdBytes MakeSdCard(const std::string& path, std::uint64_t size, std::uint64_t block, std::uint8_t seed) {
    EXPECT_TRUE(WriteRawCard(path, size));
    SdBytes bytes(kSdBlockBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    EXPECT_TRUE(PatchFile(path, block * kSdBlockBytes, bytes));
    return bytes;
}

// An open card image, for SdCard::Insert.
inline SdCardImage OpenSdCard(const std::string& path) {
    Result<SdCardImage> image = SdCardImage::Open(path);
    EXPECT_TRUE(image) << path << ": " << image.reason();
    return image ? std::move(image.value()) : SdCardImage();
}

// A command frame, with its CRC unless one is given.
inline SdBytes SdFrame(std::uint8_t index, std::uint32_t argument, std::optional<std::uint8_t> crc = std::nullopt) {
    SdBytes frame = {static_cast<std::uint8_t>(0x40 | index), static_cast<std::uint8_t>(argument >> 24),
                     static_cast<std::uint8_t>(argument >> 16), static_cast<std::uint8_t>(argument >> 8),
                     static_cast<std::uint8_t>(argument)};
    frame.push_back(crc.value_or(static_cast<std::uint8_t>(SdCrc7(frame) << 1 | 1)));
    return frame;
}

// &FF and the frame through `exchange`, then up to 9 bytes waiting for one that is not &FF: that
// byte (R1) and `extra` more; nothing when the card did not answer.
inline SdBytes SdCommand(const std::function<std::uint8_t(std::uint8_t)>& exchange, std::uint8_t index,
                         std::uint32_t argument, std::size_t extra = 0, std::optional<std::uint8_t> crc = std::nullopt) {
    exchange(0xFF);
    for (const std::uint8_t byte : SdFrame(index, argument, crc)) exchange(byte);
    for (int wait = 0; wait < 9; ++wait) {
        const std::uint8_t r1 = exchange(0xFF);
        if (r1 == 0xFF) continue;
        SdBytes answer = {r1};
        for (std::size_t i = 0; i < extra; ++i) answer.push_back(exchange(0xFF));
        return answer;
    }
    return {};
}

}  // namespace kestrove::test
