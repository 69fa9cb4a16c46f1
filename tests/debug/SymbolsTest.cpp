// Symbol files: the accepted forms, skipped lines with their messages, and files that are refused.
#include "debug/Symbols.h"

#include <sys/stat.h>

#include <fstream>
#include <random>

#include "debug/DebugTarget.h"
#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {
namespace {

// The prefix may be &, $ or 0x in either case, or absent, and leading zeros beyond eight digits
// are allowed. Values up to &FFFFFFFF parse, while a larger value, an empty string, a bare prefix,
// a sign, leading space or a doubled prefix gives nullopt.
TEST(Symbols, HexNumbersTakeAnAcornDollarOrCPrefixOrNone) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> value;
    } cases[] = {
        {"&FFEE", 0xFFEE}, {"$ffee", 0xFFEE}, {"0xFfEe", 0xFFEE}, {"FFEE", 0xFFEE}, {"0", 0},
        {"00000000000070", 0x70}, {"&FFFFFFFF", 0xFFFFFFFF}, {"&100000000", std::nullopt},
        {"", std::nullopt}, {"&", std::nullopt}, {"0x", std::nullopt}, {"FFEG", std::nullopt},
        {"-1", std::nullopt}, {" 1", std::nullopt}, {"&&1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseHexNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(Symbols, ReadsEachFormAndSkipsGarbageLinesNamingFileAndLine) {
    SymbolTable table;
    // The first eight text lines use accepted forms: optional spaces, CRLF, leading whitespace, a
    // trailing ; comment, blank or ; and # comment lines skipped without a message, and "al ADDR
    // .name". Each of the last five gives one message naming file and line, and the BEL byte is
    // shown as '?'.
    const SymbolLoad load = ParseSymbols(
        "OSWRCH = &FFEE\n"
        "osbyte=$FFF4\r\n"
        "  .vec_irq1\t=  0x0204   ; a comment\n"
        "\n"
        "; a comment line\n"
        "# another\n"
        "al 00C000 .reset\n"
        "@local = 70\n"
        "what is this\n"
        "9lives = &1000\n"
        "big = &10000\n"
        "empty =\n"
        "bell = &0\x07\n",
        "game.sym", table);
    EXPECT_EQ(load.defined, 5u);
    const struct {
        const char* name;
        std::uint16_t address;
    } defined[] = {{"OSWRCH", 0xFFEE}, {"osbyte", 0xFFF4}, {".vec_irq1", 0x0204}, {"reset", 0xC000}, {"@local", 0x70}};
    for (const auto& d : defined) {
        EXPECT_EQ(table.Find(d.name), d.address) << d.name;
        ASSERT_NE(table.NameAt(d.address), nullptr) << d.name;
        EXPECT_EQ(*table.NameAt(d.address), d.name);
    }
    EXPECT_EQ(table.Size(), 5u);
    EXPECT_EQ(load.messages, (std::vector<std::string>{
                                 "game.sym:9: not a definition (name = &ADDR)",
                                 "game.sym:10: '9lives' is not a symbol name",
                                 "game.sym:11: '&10000' is past &FFFF",
                                 "game.sym:12: '' is not a hex address",
                                 "game.sym:13: '&0?' is not a hex address",
                             }));
}

TEST(Symbols, ARedefinedNameMovesAndItsOldAddressKeepsAnotherName) {
    SymbolTable table;
    // After "first" moves, &1000 still answers "second". Once "second" moves too, &1000 has no
    // name, and Size counts two names.
    table.Add("first", 0x1000);
    table.Add("second", 0x1000);
    table.Add("first", 0x2000);
    EXPECT_EQ(table.Find("first"), 0x2000);
    EXPECT_EQ(*table.NameAt(0x2000), "first");
    ASSERT_NE(table.NameAt(0x1000), nullptr);
    EXPECT_EQ(*table.NameAt(0x1000), "second");
    table.Add("second", 0x3000);
    EXPECT_EQ(table.NameAt(0x1000), nullptr);
    EXPECT_EQ(table.Size(), 2u);
}

TEST(Symbols, MessagesAreCappedWithACountOfTheRest) {
    std::string text;
    // 25 bad lines give kMaxSymbolMessages messages plus a summary, and "15 more" means the cap
    // works out at 10 here.
    for (int i = 0; i < 25; ++i) text += "garbage\n";
    SymbolTable table;
    const SymbolLoad load = ParseSymbols(text, "bad.sym", table);
    ASSERT_EQ(load.messages.size(), static_cast<std::size_t>(kMaxSymbolMessages) + 1);
    EXPECT_EQ(load.messages.back(), "bad.sym: 15 more lines skipped");
}

TEST(Symbols, HostileBytesGiveAtMostCappedPrintableOneLineMessages) {
    // A fixed seed makes the run repeatable. About a quarter of the 64 KB are '=', '&', newline or
    // ';', so many lines come close to being definitions.
    std::mt19937 random(1234);
    std::string text(1 << 16, '\0');
    for (char& c : text) c = static_cast<char>(random() % 4 == 0 ? "=&\n;"[random() % 4] : random());
    SymbolTable table;
    const SymbolLoad load = ParseSymbols(text, "noise", table);
    EXPECT_LE(load.messages.size(), static_cast<std::size_t>(kMaxSymbolMessages) + 1);
    for (const std::string& message : load.messages) {
        // Whatever bytes the text held, every message stays under 120 characters and holds only
        // printable ASCII.
        EXPECT_LT(message.size(), 120u) << message;
        for (const char c : message) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << message;
    }
}

TEST(Symbols, FilesThatCannotBeReadGiveOneLineNamingTheFile) {
    ScratchDirectory directory;
    std::filesystem::create_directory("dir.sym");
    // A FIFO, which must be refused as not a regular file.
    ASSERT_EQ(mkfifo("pipe.sym", 0600), 0);
    // One byte more than kMaxSymbolFileSize.
    std::ofstream("huge.sym") << std::string(kMaxSymbolFileSize + 1, ' ');
    std::ofstream("good.sym") << "start = &0E00\n";
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"missing.sym", "missing.sym: No such file or directory"},
        {"dir.sym", "dir.sym: is a directory"},
        {"pipe.sym", "pipe.sym: not a regular file"},
        {"huge.sym", "huge.sym: larger than 4 MB"},
    };
    SymbolTable table;
    // The same table is reused for every case, and good.sym still loads after the four failures.
    for (const auto& c : cases) {
        const auto result = LoadSymbolFile(c.file, table);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.file;
        EXPECT_EQ(std::get<std::string>(result), c.message);
    }
    const auto good = LoadSymbolFile("good.sym", table);
    ASSERT_TRUE(std::holds_alternative<SymbolLoad>(good));
    EXPECT_EQ(std::get<SymbolLoad>(good).defined, 1u);
    EXPECT_EQ(table.Find("start"), 0x0E00);
}

TEST(DebugHooks, CountsEachFlagOnceSoNoneSetIsKnownAtOnce) {
    DebugHooks hooks;
    EXPECT_FALSE(hooks.Any(kHookExecute | kHookRead | kHookWrite));
    hooks.Set(0x1234, kHookExecute | kHookWrite);
    // Setting Execute again at &1234 is not counted a second time, so the single Clear below drops
    // the Execute count to zero.
    hooks.Set(0x1234, kHookExecute);
    hooks.Clear(0x4321, kHookExecute);  // never set: no effect on the count
    EXPECT_TRUE(hooks.Any(kHookExecute));
    EXPECT_TRUE(hooks.Any(kHookWrite));
    EXPECT_FALSE(hooks.Any(kHookRead));
    // At returns every flag set at the address.
    EXPECT_EQ(hooks.At(0x1234), kHookExecute | kHookWrite);
    hooks.Clear(0x1234, kHookExecute);
    EXPECT_FALSE(hooks.Any(kHookExecute)) << "one clear undoes two sets of the same address";
    EXPECT_TRUE(hooks.Has(0x1234, kHookWrite));
    hooks.Clear(0x1234, kHookWrite);
    EXPECT_FALSE(hooks.Any(kHookWrite));
}

}  // namespace
}  // namespace kestrove::test
