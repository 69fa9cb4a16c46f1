// Symbol tables: names for addresses, loaded from text files of `name = &ADDR` lines, the form that
// ld65 label files and BeebAsm symbol dumps are easily turned into.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrove {

// A hexadecimal number with or without a leading &, $ or 0x; nothing when the text is anything
// else or needs more than 32 bits.
std::optional<std::uint32_t> ParseHexNumber(std::string_view text);

// Whether text is a symbol name: [A-Za-z_.@][A-Za-z0-9_.@]*.
bool IsSymbolName(std::string_view text);

class SymbolTable {
public:
    // Defines a name; defining it again moves it to the new address.
    void Add(std::string_view name, std::uint16_t address);
    std::optional<std::uint16_t> Find(std::string_view name) const;
    // A name for the address (the first one defined there), or null.
    const std::string* NameAt(std::uint16_t address) const;
    std::size_t Size() const { return byName_.size(); }

private:
    std::map<std::string, std::uint16_t, std::less<>> byName_;
    std::map<std::uint16_t, std::string> byAddress_;
};

inline constexpr std::uintmax_t kMaxSymbolFileSize = 4 << 20;
inline constexpr std::size_t kMaxSymbols = 100000;
inline constexpr int kMaxSymbolMessages = 10;

struct SymbolLoad {
    std::size_t defined = 0;            // lines that defined a symbol
    std::vector<std::string> messages;  // a line per skipped line, at most kMaxSymbolMessages, then a count
};

// Adds the definitions in `text` to the table. Each line is `name = ADDR` (ADDR in hex, with &, $,
// 0x or nothing before it) or an ld65 `al ADDR .name` line; `;` starts a comment, and lines
// starting with # are comments. `file` names the source in the messages about skipped lines.
[[nodiscard]] SymbolLoad ParseSymbols(std::string_view text, std::string_view file, SymbolTable& table);

// Reads a symbol file of at most kMaxSymbolFileSize bytes into the table: what was added, or a
// one-line message naming the file and why it was not read.
[[nodiscard]] std::variant<SymbolLoad, std::string> LoadSymbolFile(const std::string& file, SymbolTable& table);

}  // namespace kestrove
