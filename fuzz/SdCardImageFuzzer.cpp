// An SD card image file. A refused file must say why. A card that opens must hold its MMB
// inside it, keep a second writer out, and, put in an SD card and initialised as MMFS does it,
// give block 0 and the MMB's first block as the file holds them, and take a block written
// inside the MMB into the file (or refuse it, on a locked card).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "expansion/SdCard.h"
#include "fuzz/FuzzSupport.h"
#include "media/SdCardImage.h"

namespace kestrove::fuzz {
namespace {

constexpr std::uint8_t kFill = 0xA7;

std::uint8_t Crc(const Bytes& frame) { return static_cast<std::uint8_t>(SdCrc7(frame) << 1 | 1); }

// &FF, the frame and &FF, then R1 (the first byte with bit 7 clear, within 16).
std::uint8_t CardCommand(SdCard& card, std::uint8_t index, std::uint32_t argument) {
    Bytes frame = {static_cast<std::uint8_t>(0x40 | index), static_cast<std::uint8_t>(argument >> 24),
                   static_cast<std::uint8_t>(argument >> 16), static_cast<std::uint8_t>(argument >> 8),
                   static_cast<std::uint8_t>(argument)};
    frame.push_back(Crc(frame));
    card.Exchange(0xFF);
    for (const std::uint8_t byte : frame) card.Exchange(byte);
    for (int wait = 0; wait < 16; ++wait) {
        const std::uint8_t r1 = card.Exchange(0xFF);
        if (!(r1 & 0x80)) return r1;
    }
    Fail("the card did not answer a command");
}

// A block read through the card, which must come with its token and a right CRC.
Bytes ReadBlock(SdCard& card, std::uint32_t argument) {
    Check(CardCommand(card, 17, argument) == 0x00, "a read inside the card was refused");
    int waited = 0;
    while (card.Exchange(0xFF) != SdCard::kDataToken) Check(++waited < 16, "no data token");
    Bytes block;
    for (std::size_t i = 0; i < kSdBlockBytes; ++i) block.push_back(card.Exchange(0xFF));
    const int crc = card.Exchange(0xFF) << 8 | card.Exchange(0xFF);
    Check(crc == SdCrc16(block), "a block's CRC is wrong");
    return block;
}

}  // namespace
}  // namespace kestrove::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestrove;
    using namespace kestrove::fuzz;
    ScratchFiles& files = ProcessScratch();
    const ScratchFiles::Inside inside(files);
    const std::string name = files.WritePlain("input.mmb", data, size);
    Result<SdCardImage> opened = SdCardImage::Open(name);
    if (!opened) {
        Check(!opened.reason().empty(), "a refused card image gave no reason");
        return 0;
    }
    SdCardImage& image = opened.value();
    Check(image.size() == size && size % kSdBlockBytes == 0, "a card of another size than its file");
    Check(image.mmbSize() >= kMmbTableBytes && image.mmbOffset() <= size && image.mmbSize() <= size - image.mmbOffset(),
          "an MMB outside the card");
    if (!image.readOnly()) Check(!SdCardImage::Open(name), "a second writer was let in");

    const bool highCapacity = image.highCapacity();
    const std::uint64_t mmbBlock = image.mmbOffset() / kSdBlockBytes;
    const auto address = [highCapacity](std::uint64_t block) {
        return static_cast<std::uint32_t>(highCapacity ? block : block * kSdBlockBytes);
    };
    SdCard card;
    card.Insert(std::move(image));
    card.Select(true);
    Check(CardCommand(card, 0, 0) == 0x01, "CMD0 was not answered");
    Check(CardCommand(card, 8, 0x1AA) == 0x01, "CMD8 was not answered");
    for (int i = 0; i < 4; ++i) card.Exchange(0xFF);
    bool ready = false;
    for (int tries = 0; tries < 10 && !ready; ++tries) {
        CardCommand(card, 55, 0);
        ready = CardCommand(card, 41, 0x40000000) == 0x00;
    }
    Check(ready, "the card did not initialise");
    Check(CardCommand(card, 16, kSdBlockBytes) == 0x00, "CMD16 was refused");

    const Bytes first = ReadBlock(card, 0);
    Check(std::equal(first.begin(), first.end(), data), "block 0 read other than the file's");
    const Bytes table = ReadBlock(card, address(mmbBlock));
    Check(std::equal(table.begin(), table.end(), data + mmbBlock * kSdBlockBytes), "the MMB's first block read other than the file's");

    // The block after the MMB's disc table, when the MMB has one.
    const std::uint64_t target = mmbBlock + kMmbTableBytes / kSdBlockBytes;
    if ((target + 1) * kSdBlockBytes > card.image()->mmbOffset() + card.image()->mmbSize()) return 0;
    Check(CardCommand(card, 24, address(target)) == 0x00, "a write inside the MMB was refused");
    card.Exchange(0xFF);
    card.Exchange(SdCard::kDataToken);
    for (std::size_t i = 0; i < kSdBlockBytes; ++i) card.Exchange(kFill);
    card.Exchange(0xFF);
    card.Exchange(0xFF);
    const std::uint8_t response = card.Exchange(0xFF) & 0x1F;
    const bool locked = card.image()->readOnly();
    Check(response == (locked ? SdCard::kDataWriteError : SdCard::kDataAccepted), "a write was answered wrongly");
    for (int i = 0; i < SdCard::kWriteBusyBytes + 1; ++i) card.Exchange(0xFF);
    const Bytes back = ReadBlock(card, address(target));
    Check(locked ? std::equal(back.begin(), back.end(), data + target * kSdBlockBytes)
                 : std::all_of(back.begin(), back.end(), [](std::uint8_t b) { return b == kFill; }),
          "a written block did not read back as written");
    return 0;
}
