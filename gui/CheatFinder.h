#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gui/Widget.h"

namespace kestrove {

// Finds the RAM byte that holds a game's counter: a search notes every address holding the
// value typed, and each later search keeps only the addresses that now hold the new value.
// It only finds and shows; nothing applies a cheat.
class CheatFinder {
public:
    static constexpr int kDecimal = 0;
    static constexpr int kHexadecimal = 1;
    // Up to this many candidates are shown as codes; more only as a count.
    static constexpr std::size_t kMaxShownCodes = 8;
    static constexpr int kValueTextSize = 4;  // three characters and the terminator

    CheatFinder();
    CheatFinder(const CheatFinder&) = delete;
    CheatFinder& operator=(const CheatFinder&) = delete;

    // No candidates, decimal.
    void InitCheatFinder();
    void FreeCheatFinder();

    // "Do Search": reads the value text in the chosen radix and searches anew (no candidates)
    // or refines; a text that is not a number from 0 to 255 is ignored.
    void DoSearch(std::span<const std::uint8_t> ram);
    // "New Search": forgets the candidates, then searches.
    void NewSearch(std::span<const std::uint8_t> ram);

    // The value of a text in base 10 or 16: optional leading white space, one optional sign,
    // in base 16 an optional 0x or 0X, then digits up to the end. Nothing when it is not one.
    static std::optional<long> ParseValue(std::string_view text, int base);
    // A new search over &0000-&7FFF when `candidates` is empty, else the candidates that now
    // hold `value`, in increasing address order.
    static std::vector<std::uint16_t> CheatSearch(const std::vector<std::uint16_t>& candidates, std::uint8_t value,
                                                  std::span<const std::uint8_t> ram);
    // Seven hex digits: a check digit (the sum of the other six, modulo 16), the byte, the
    // address.
    static std::uint32_t CheatCode(std::uint16_t address, std::uint8_t value);

    // What the results area shows: the headline, then a code per candidate when there are at
    // most eight (each with the byte at its address now).
    std::vector<std::string> ResultLines(std::span<const std::uint8_t> ram) const;

    std::vector<std::uint16_t> candidates;
    int radixChoice = kDecimal;
    std::string valueText;

    // The CheatFinderDialog table; its widgets point at the fields above.
    WidgetTable dialog;
};

// Widget type of the results area.
GuiResult CheatResults(MenuMode& menu, GuiMessage message, int x, int y, Widget& widget);

// Menu command "Find new...", and the dialog's two buttons.
void FindNewCheat(MenuMode& menu);
void DoSearch(MenuMode& menu);
void NewSearch(MenuMode& menu);

}  // namespace kestrove
