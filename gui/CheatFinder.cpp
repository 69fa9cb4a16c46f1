// The cheat finder: searches the Electron's 32 KB of RAM for a value, refines the candidates
// with each later value, and shows a code for each of the last few.
#include "gui/CheatFinder.h"

#include <cstdio>

#include "gui/GuiScreen.h"
#include "gui/MenuMode.h"

namespace kestrove {

namespace {

constexpr int kCodesTop = 50;  // the first code stands this far below the results' top
// Each code after the first stands this far below the one before, so the lines fall at the top,
// top+50, top+75 and so on.
constexpr int kCodeStep = 25;

// The six characters that isspace accepts in the C locale, tested without depending on the locale.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Letters give 10 to 35 and anything else 99, so a character counts as a digit exactly when its
// value is below the base. For example, 'F' gives 15, which passes in base 16 but fails in base
// 10.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// The fifth field depends on the widget type: a colour ramp for labels and buttons, the text size
// for the entry, and for each radio the value it stands for in radixChoice.
WidgetTable MakeCheatFinderDialog(CheatFinder& f) {
    return {
        {0, 28, 640, 511, 0, Frame, {}, {}},
        {0, 37, 639, 62, kRampRed, CentredLabel, std::string_view("Find New Cheat"), {}},
        {0, 75, 319, 100, kRampText, Label, std::string_view("Enter Search Value (0-255) :"), {}},
        {320, 75, 639, 100, CheatFinder::kValueTextSize, TextEntry, &f.valueText, {}},
        {0, 112, 240, 143, kRampText, Button, std::string_view("Do Search"), Command{DoSearch}},
        {0, 150, 240, 181, kRampText, Button, std::string_view("New Search"), Command{NewSearch}},
        {320, 112, 345, 137, CheatFinder::kDecimal, Radio, std::string_view("Decimal"), &f.radixChoice},
        {320, 150, 345, 175, CheatFinder::kHexadecimal, Radio, std::string_view("Hexadecimal"), &f.radixChoice},
        {0, 200, 639, 511, kRampText, CheatResults, {}, {}},
        {},
    };
}

}  // namespace

// The dialog is built from *this, so its widgets point into this object's own fields.
CheatFinder::CheatFinder() : dialog(MakeCheatFinderDialog(*this)) {}

void CheatFinder::InitCheatFinder() {
    // With no candidates, the next DoSearch scans the whole of RAM afresh.
    candidates.clear();
    radixChoice = kDecimal;
}

// Swapping with an empty vector also gives up the capacity, which clear would keep.
void CheatFinder::FreeCheatFinder() { std::vector<std::uint16_t>().swap(candidates); }

std::optional<long> CheatFinder::ParseValue(std::string_view text, int base) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // "0x" is a prefix only when a hex digit follows; otherwise the 0 is the number.
    if (base == 16 && i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        DigitValue(text[i + 2]) < 16)
        i += 2;
    const std::size_t first = i;
    long value = 0;
    for (; i < text.size() && DigitValue(text[i]) < base; ++i) {
        value = value * base + DigitValue(text[i]);
        // Before this check the value is at most 0xFFFFFF, so multiplying by 16 and adding 15
        // stays far inside a long.
        if (value > 0xFFFFFF) return std::nullopt;  // far beyond any byte; no overflow
    }
    // A sign or spaces with no digits, or any character left over (trailing spaces too), gives
    // nothing. For example, "0x" in base 16 reads the 0, stops at 'x' and is refused.
    if (i == first || i != text.size()) return std::nullopt;
    return negative ? -value : value;
}

// A full scan yields ascending addresses, and refining keeps the earlier order. A refinement that
// matches nothing leaves the list empty, so the next search starts over.
std::vector<std::uint16_t> CheatFinder::CheatSearch(const std::vector<std::uint16_t>& previous, std::uint8_t value,
                                                    std::span<const std::uint8_t> ram) {
    std::vector<std::uint16_t> found;
    if (previous.empty()) {
        // A new search through all of RAM.
        for (std::size_t address = 0; address < ram.size(); ++address)
            if (ram[address] == value) found.push_back(static_cast<std::uint16_t>(address));
        return found;
    }
    for (const std::uint16_t address : previous)
        if (address < ram.size() && ram[address] == value) found.push_back(address);
    return found;
}

// For example, address &1234 and value &05 give the body &051234, whose nibbles sum to 15, so the
// code is &F051234.
std::uint32_t CheatFinder::CheatCode(std::uint16_t address, std::uint8_t value) {
    const std::uint32_t body = static_cast<std::uint32_t>(value) << 16 | address;
    std::uint32_t sum = 0;
    for (int digit = 0; digit < 6; ++digit) sum += (body >> (4 * digit)) & 0xF;
    return (sum & 0xF) << 24 | body;
}

void CheatFinder::DoSearch(std::span<const std::uint8_t> ram) {
    // An empty text leaves the candidates untouched.
    if (valueText.empty()) return;
    const std::optional<long> value = ParseValue(valueText, radixChoice == kHexadecimal ? 16 : 10);
    // Not a number in the chosen radix, or not a byte: ignored without a word.
    if (!value || *value < 0 || *value > 255) return;
    // Passing the current candidates makes a second search refine the first.
    candidates = CheatSearch(candidates, static_cast<std::uint8_t>(*value), ram);
}

void CheatFinder::NewSearch(std::span<const std::uint8_t> ram) {
    candidates.clear();
    DoSearch(ram);
}

std::vector<std::string> CheatFinder::ResultLines(std::span<const std::uint8_t> ram) const {
    const std::size_t n = candidates.size();
    char line[64];
    if (n == 0) return {"no matches found"};
    if (n > kMaxShownCodes) {
        std::snprintf(line, sizeof line, "%zu matches found, refine search!", n);
        return {line};
    }
    std::snprintf(line, sizeof line, "Matches : %zu", n);
    std::vector<std::string> lines{line};
    for (const std::uint16_t address : candidates) {
        // The zero padding keeps a check digit of 0 visible; for example, address 0 with value 0
        // gives "0000000".
        std::snprintf(line, sizeof line, "%07x", static_cast<unsigned>(CheatCode(address, ram[address])));
        lines.emplace_back(line);
    }
    return lines;
}

GuiResult CheatResults(MenuMode& menu, GuiMessage message, int, int, Widget& w) {
    if (message != GuiMessage::Draw) return GuiResult::NoChange;
    GuiScreen& screen = menu.screen();
    SetClipTo(screen, w);
    const std::vector<std::string> lines = menu.cheats.ResultLines(menu.services().Ram());
    // A headline alone is a warning (nothing found, or too much); with codes it is a count.
    const int headlineRamp = lines.size() == 1 ? kRampRed : kRampText;
    int y = w.top;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        DrawCentred(screen, w, lines[i], y, i == 0 ? headlineRamp : kRampText);
        y = i == 0 ? w.top + kCodesTop : y + kCodeStep;
    }
    return GuiResult::NoChange;
}

// The candidates survive reopening the dialog, so a later search refines the earlier one.
void FindNewCheat(MenuMode& menu) {
    menu.ClosePullDown();
    menu.ShowDialog(menu.cheats.dialog);
    menu.cheats.valueText.clear();
}

// The buttons reach the members with the emulator's RAM as it is at the moment of the press.
void DoSearch(MenuMode& menu) { menu.cheats.DoSearch(menu.services().Ram()); }

void NewSearch(MenuMode& menu) { menu.cheats.NewSearch(menu.services().Ram()); }

}  // namespace kestrove
