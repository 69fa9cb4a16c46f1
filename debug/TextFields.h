// Small text helpers shared by the symbol reader and the monitor's command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrove {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

inline std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The words of a line, split at runs of blanks.
inline std::vector<std::string_view> SplitWords(std::string_view text) {
    std::vector<std::string_view> words;
    while (!(text = Trim(text)).empty()) {
        std::size_t end = 0;
        while (end < text.size() && !IsBlank(text[end])) ++end;
        words.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return words;
}

// Outside text made safe to echo in a one-line message: at most `limit` characters, anything but
// printable ASCII shown as '?', so a hostile file cannot send control sequences to the terminal.
inline std::string Printable(std::string_view text, std::size_t limit = 40) {
    std::string out;
    for (const char c : text.substr(0, limit)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
    if (text.size() > limit) out += "...";
    return out;
}

}  // namespace kestrove
