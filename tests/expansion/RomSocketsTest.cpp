// ROM sockets: the images they take, and the banks they fill.
#include "expansion/RomSockets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/expansion/FakeExpansionPort.h"

namespace kestrove::test {
namespace {

// A ROM of `size` bytes: its title at 9, "\0(C)" at `copyright` (0: none), &EA elsewhere.
std::vector<std::uint8_t> RomImage(std::size_t size, std::string title, std::size_t copyright) {
    // &EA fills every byte the header does not set.
    std::vector<std::uint8_t> bytes(size, 0xEA);
    if (size > 7) bytes[7] = static_cast<std::uint8_t>(copyright);
    for (std::size_t i = 0; i < title.size() && 9 + i < size; ++i) bytes[9 + i] = static_cast<std::uint8_t>(title[i]);
    // The mark is written only if it fits, so an offset of 18 in a 20-byte image gives an image
    // with no mark.
    if (copyright != 0 && copyright + 4 <= size) {
        const std::uint8_t mark[] = {0, '(', 'C', ')'};
        std::copy(std::begin(mark), std::end(mark), bytes.begin() + static_cast<std::ptrdiff_t>(copyright));
    }
    return bytes;
}

TEST(RomSockets, TakeImagesWithAHeaderOfABankOrLessAndReadTheirTitles) {
    const struct {
        std::vector<std::uint8_t> bytes;
        std::string titleOrReason;
        bool taken;
    } cases[] = {
        {RomImage(0x4000, "VIEW", 13), "VIEW", true},
        {RomImage(64, "TINY", 13), "TINY", true},
        {RomImage(64, "", 9), "", true},
        {RomImage(64, std::string("A\x01Z"), 12), "A?Z", true},
        {RomImage(64, std::string(60, 'T'), 0x3C), std::string(RomSockets::kMaxTitle, 'T'), true},
        {{}, "the ROM image is empty", false},
        {RomImage(0x4001, "BIG", 13), "the ROM image is 16385 bytes, more than a 16 KB bank holds", false},
        {RomImage(64, "NONE", 0), "not a sideways ROM image", false},
        {RomImage(64, "LOW", 5), "not a sideways ROM image", false},
        {RomImage(20, "END", 18), "not a sideways ROM image", false},
        {RomImage(6, "", 0), "not a sideways ROM image", false},
    };
    for (const auto& c : cases) {
        const Result<SidewaysRomImage> image = CheckSidewaysRom(c.bytes);
        // Each case streams its expected title or reason, so a failing row can be identified.
        // Reasons are matched as prefixes.
        ASSERT_EQ(static_cast<bool>(image), c.taken) << c.titleOrReason;
        if (c.taken) EXPECT_EQ(image->title, c.titleOrReason);
        else EXPECT_EQ(image.reason().rfind(c.titleOrReason, 0), 0u) << image.reason();
    }
}

TEST(RomSockets, FillTheirBanksReadOnlyPaddedWithFF) {
    RomSockets sockets;
    Result<SidewaysRomImage> image = CheckSidewaysRom(RomImage(64, "TINY", 13));
    ASSERT_TRUE(image);
    ASSERT_TRUE(sockets.Insert(15, *image));
    ASSERT_TRUE(sockets.Insert(0, *image));
    // Only banks 0 and 15 are accepted here. Banks 8 to 11 and the out-of-range 16 and -1 are
    // refused.
    for (const int bank : {8, 9, 10, 11, 16, -1}) EXPECT_FALSE(sockets.Insert(bank, *image)) << bank;
    EXPECT_EQ(sockets.Banks(), (std::vector<int>{0, 15}));
    EXPECT_EQ(sockets.Title(15), "TINY");

    FakeExpansionPort port;
    sockets.Attach(port);
    EXPECT_FALSE(port.Bank(15).writable);
    EXPECT_EQ(port.ReadBank(15, 9), 'T');
    // The image is 64 bytes, so byte 64 is the first padding byte.
    EXPECT_EQ(port.ReadBank(15, 64), 0xFF) << "past the image, an unprogrammed ROM";
    EXPECT_EQ(port.Bank(14).data, nullptr);

    // After removal the bank no longer appears in Banks(), and its title reads empty.
    sockets.Remove(15);
    EXPECT_EQ(sockets.Banks(), (std::vector<int>{0}));
    EXPECT_EQ(sockets.Title(15), "");
}

TEST(RomSockets, KnowRomImagesByTheirNames) {
    // Matching ignores case and looks only at a final ".rom" or ".bin" extension, so "a.rom/x" and
    // "a.romx" fail.
    for (const char* name : {"a.rom", "B.ROM", "dir/x.Bin", "/abs/view.bin"}) EXPECT_TRUE(IsRomImageName(name)) << name;
    for (const char* name : {"a.uef", "rom", "a.rom/x", "a.romx", "a.ssd"}) EXPECT_FALSE(IsRomImageName(name)) << name;
}

}  // namespace
}  // namespace kestrove::test
