// Symbol tables and the symbol file reader.
#include "debug/Symbols.h"

#include "debug/TextFields.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace kestrove {
namespace {

// Characters that may begin a symbol name; IsSymbolName also accepts them after the first
// character, along with digits.
bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.' || c == '@';
}

// A name and an address from one line, or why the line is not a definition.
std::variant<std::pair<std::string_view, std::uint16_t>, std::string> ParseLine(std::string_view line) {
    std::string_view name;
    std::string_view value;
    // A line holding '=' anywhere is always read in the `name = value` form, even if its words
    // would also fit the ld65 form.
    if (const auto equals = line.find('='); equals != std::string_view::npos) {
        name = Trim(line.substr(0, equals));
        value = Trim(line.substr(equals + 1));
    } else if (const auto words = SplitWords(line); words.size() == 3 && words[0] == "al" && words[2].starts_with('.')) {
        name = words[2].substr(1);  // ld65 writes its labels with a dot before them
        value = words[1];
    } else {
        return std::string("not a definition (name = &ADDR)");
    }
    // Printable caps the echoed text at 40 characters and masks control bytes, so a bad line
    // cannot flood or drive the terminal.
    if (!IsSymbolName(name)) return "'" + Printable(name) + "' is not a symbol name";
    const auto number = ParseHexNumber(value);
    if (!number) return "'" + Printable(value) + "' is not a hex address";
    // ParseHexNumber takes up to 32 bits, but table addresses are 16-bit, so anything larger is
    // refused here rather than truncated.
    if (*number > 0xFFFF) return "'" + Printable(value) + "' is past &FFFF";
    return std::pair{name, static_cast<std::uint16_t>(*number)};
}

// Deleter for the unique_ptr in LoadSymbolFile. unique_ptr never calls it with a null pointer, so
// a failed fopen is not passed to fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::optional<std::uint32_t> ParseHexNumber(std::string_view text) {
    // At most one prefix is removed: "&0x10" keeps "0x10" and then fails on the 'x'.
    if (text.starts_with('&') || text.starts_with('$')) {
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
    }
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    // A bare prefix such as "&" leaves nothing and is refused. Eight hex digits is the most that
    // fits in 32 bits, so the shifts below cannot overflow.
    if (text.empty() || text.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

bool IsSymbolName(std::string_view text) {
    if (text.empty() || !IsNameStart(text.front())) return false;
    for (const char c : text) {
        if (!IsNameStart(c) && !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

// byName_ and byAddress_ are kept in step. byAddress_ holds one name per address, and emplace
// never replaces one, so the first name defined at an address is the one NameAt gives.
void SymbolTable::Add(std::string_view name, std::uint16_t address) {
    const auto found = byName_.find(name);
    if (found != byName_.end()) {
        const std::uint16_t old = found->second;
        if (old == address) return;
        found->second = address;
        // The old address keeps a name if another symbol has it.
        if (const auto named = byAddress_.find(old); named != byAddress_.end() && named->second == name) {
            byAddress_.erase(named);
            for (const auto& [other, otherAddress] : byName_) {
                if (otherAddress == old) {
                    byAddress_.emplace(old, other);
                    break;
                }
            }
        }
    } else {
        byName_.emplace(std::string(name), address);
    }
    byAddress_.emplace(address, std::string(name));
}

std::optional<std::uint16_t> SymbolTable::Find(std::string_view name) const {
    const auto found = byName_.find(name);
    if (found == byName_.end()) return std::nullopt;
    return found->second;
}

const std::string* SymbolTable::NameAt(std::uint16_t address) const {
    const auto found = byAddress_.find(address);
    return found == byAddress_.end() ? nullptr : &found->second;
}

SymbolLoad ParseSymbols(std::string_view text, std::string_view file, SymbolTable& table) {
    SymbolLoad load;
    std::size_t unreported = 0;
    std::size_t lineNumber = 0;
    // The first kMaxSymbolMessages problems are kept as "file:line: why"; later ones are only
    // counted.
    const auto report = [&](std::string message) {
        if (load.messages.size() < kMaxSymbolMessages) {
            load.messages.push_back(std::string(file) + ":" + std::to_string(lineNumber) + ": " + message);
        } else {
            ++unreported;
        }
    };
    while (!text.empty()) {
        ++lineNumber;
        // When there is no newline, find gives npos, and min turns it into the text's length, so a
        // last line without a newline is still read whole.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));

        // Everything from ';' on is dropped before trimming. The '\r' of CRLF files is a blank, so
        // Trim removes it.
        line = Trim(line.substr(0, line.find(';')));
        if (line.empty() || line.starts_with('#')) continue;
        const auto parsed = ParseLine(line);
        if (const auto* why = std::get_if<std::string>(&parsed)) {
            report(*why);
            continue;
        }
        const auto [name, address] = std::get<0>(parsed);
        // The cap counts symbols from earlier loads into the same table too. Redefining an
        // existing name is still allowed when the table is full, but the first new name past the
        // cap ends the whole parse.
        if (table.Size() >= kMaxSymbols && !table.Find(name)) {
            report("more than " + std::to_string(kMaxSymbols) + " symbols; the rest are skipped");
            break;
        }
        table.Add(name, address);
        // Redefinitions count as well, so `defined` can exceed the number of distinct names added.
        ++load.defined;
    }
    // This summary comes after the kept messages, so the list can hold kMaxSymbolMessages + 1
    // lines.
    if (unreported != 0) {
        load.messages.push_back(std::string(file) + ": " + std::to_string(unreported) + " more lines skipped");
    }
    return load;
}

std::variant<SymbolLoad, std::string> LoadSymbolFile(const std::string& file, SymbolTable& table) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The error_code overload reports a missing or unreadable path as a message instead of
    // throwing.
    const fs::file_status status = fs::status(file, error);
    if (error) return file + ": " + error.message();
    if (fs::is_directory(status)) return file + ": is a directory";
    if (!fs::is_regular_file(status)) return file + ": not a regular file";

    const std::unique_ptr<std::FILE, FileCloser> stream(std::fopen(file.c_str(), "rb"));
    if (!stream) return file + ": " + std::strerror(errno);
    // Read in pieces up to the limit, whatever size the directory gave: the file may be growing.
    std::string text;
    // The piece is 64 KB, so reading stops at most one piece past the size limit.
    std::vector<char> piece(1 << 16);
    while (const std::size_t got = std::fread(piece.data(), 1, piece.size(), stream.get())) {
        text.append(piece.data(), got);
        // The table is untouched on this early return, because parsing only starts once the whole
        // file has been read.
        if (text.size() > kMaxSymbolFileSize) {
            return file + ": larger than " + std::to_string(kMaxSymbolFileSize >> 20) + " MB";
        }
    }
    // fread returns 0 both at end of file and on error; ferror tells the two apart.
    if (std::ferror(stream.get())) return file + ": read error";
    return ParseSymbols(text, file, table);
}

}  // namespace kestrove
