/*
 * Holds the fixed tables that tie PC scan codes to the Electron keyboard: where each Electron key
 * sits in its matrix and which PC keys press it, which character each PC key gives the GUI's text
 * entry plain and shifted, and which key and modifier type a given character. The two character
 * arrays are built from one list of codes by BuildTable, one column each. KeyForCharacter searches
 * letters, line ends, the legends of the Electron's character keys and then the SHIFT and CTRL
 * characters of the cursor and COPY keys, in that order, and the first match wins.
 */
#include "input/KeyTables.h"

namespace kestrove {

// Columns are address lines A0-A13; rows D0-D3. Column 0 row D2 and column 2 row D3 have no key.
const std::array<MatrixKey, 54> kMatrixKeys{{
    {0, 0, {kPcRight}},                        // right arrow
    {0, 1, {kPcInsert}},                       // COPY
    {0, 3, {0x39}},                            // SPACE
    {1, 0, {kPcLeft}},                         // left arrow
    {1, 1, {kPcDown}},                         // down arrow
    {1, 2, {kPcReturn}},                       // RETURN
    {1, 3, {kPcBackspace}},                    // DELETE
    {2, 0, {0x0C}},                            // minus
    {2, 1, {kPcUp}},                           // up arrow
    {2, 2, {0x28}},                            // colon, on the apostrophe key
    {3, 0, {0x0B}},                            // 0
    {3, 1, {0x19}},                            // P
    {3, 2, {0x27}},                            // semicolon
    {3, 3, {0x35}},                            // slash
    {4, 0, {0x0A}},                            // 9
    {4, 1, {0x18}},                            // O
    {4, 2, {0x26}},                            // L
    {4, 3, {0x34}},                            // full stop
    {5, 0, {0x09}},                            // 8
    {5, 1, {0x17}},                            // I
    {5, 2, {0x25}},                            // K
    {5, 3, {0x33}},                            // comma
    {6, 0, {0x08}},                            // 7
    {6, 1, {0x16}},                            // U
    {6, 2, {0x24}},                            // J
    {6, 3, {0x32}},                            // M
    {7, 0, {0x07}},                            // 6
    {7, 1, {0x15}},                            // Y
    {7, 2, {0x23}},                            // H
    {7, 3, {0x31}},                            // N
    {8, 0, {0x06}},                            // 5
    {8, 1, {0x14}},                            // T
    {8, 2, {0x22}},                            // G
    {8, 3, {0x30}},                            // B
    {9, 0, {0x05}},                            // 4
    {9, 1, {0x13}},                            // R
    {9, 2, {0x21}},                            // F
    {9, 3, {0x2F}},                            // V
    {10, 0, {0x04}},                           // 3
    {10, 1, {0x12}},                           // E
    {10, 2, {0x20}},                           // D
    {10, 3, {0x2E}},                           // C
    {11, 0, {0x03}},                           // 2
    {11, 1, {0x11}},                           // W
    {11, 2, {0x1F}},                           // S
    {11, 3, {0x2D}},                           // X
    {12, 0, {0x02}},                           // 1
    {12, 1, {0x10}},                           // Q
    {12, 2, {0x1E}},                           // A
    {12, 3, {0x2C}},                           // Z
    {13, 0, {kPcEscape}},                      // ESCAPE
    {13, 1, {kPcTab}},                         // CAPS LK/FUNC
    {13, 2, {kPcLeftCtrl, kPcRightCtrl, kPcCapsLock}},  // CTRL
    {13, 3, {kPcLeftShift, kPcRightShift}},    // SHIFT
}};

namespace {

constexpr std::uint8_t kPound = 0x9C;  // Shift+3: the pound sign of the PC's code page

// One row of the character list: a PC key code and the characters it gives without and with Shift.
struct KeyChars {
    std::uint8_t code;
    std::uint8_t plain;
    std::uint8_t shifted;
};

// Codes not in this list stay 0 in the built tables, which reads as no character; every code here
// is below kCharacterKeyCount, since BuildTable indexes by it without a check.
constexpr std::array<KeyChars, 65> kCharacterKeys{{
    {0x02, '1', '!'}, {0x03, '2', '"'}, {0x04, '3', kPound}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'}, {0x0E, 8, 8}, {0x0F, 9, 9},
    {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'}, {0x13, 'r', 'R'}, {0x14, 't', 'T'},
    {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'}, {0x18, 'o', 'O'}, {0x19, 'p', 'P'},
    {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1C, 10, 10},
    {0x1E, 'a', 'A'}, {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'},
    {0x23, 'h', 'H'}, {0x24, 'j', 'J'}, {0x25, 'k', 'K'}, {0x26, 'l', 'L'},
    {0x27, ';', ':'}, {0x28, '\'', '@'}, {0x29, '#', '~'}, {0x2B, '|', '\\'},
    {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'}, {0x2F, 'v', 'V'}, {0x30, 'b', 'B'},
    {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'}, {0x34, '.', '>'}, {0x35, '/', '?'},
    {0x37, '*', '*'}, {0x39, ' ', ' '},
    {0x47, '7', '7'}, {0x48, '8', '8'}, {0x49, '9', '9'}, {0x4A, '-', '-'},
    {0x4B, '4', '4'}, {0x4C, '5', '5'}, {0x4D, '6', '6'}, {0x4E, '+', '+'},
    {0x4F, '1', '1'}, {0x50, '2', '2'}, {0x51, '3', '3'}, {0x52, '0', '0'}, {0x53, '.', '.'},
}};

// Picks one column through a pointer to member, so one loop builds both the plain and the shifted
// table.
template <std::uint8_t KeyChars::*kColumn>
constexpr std::array<std::uint8_t, kCharacterKeyCount> BuildTable() {
    std::array<std::uint8_t, kCharacterKeyCount> table{};
    // A later row with the same code would overwrite an earlier one; each code appears once in the
    // list.
    for (const KeyChars& key : kCharacterKeys) table[key.code] = key.*kColumn;
    return table;
}

}  // namespace

// Both tables come from the same list, so a code has a plain character exactly when it has a
// shifted one.
const std::array<std::uint8_t, kCharacterKeyCount> kKeyCharsPlain = BuildTable<&KeyChars::plain>();
const std::array<std::uint8_t, kCharacterKeyCount> kKeyCharsShifted = BuildTable<&KeyChars::shifted>();

}  // namespace kestrove

namespace kestrove {

namespace {

// One Electron character key: the PC key that presses it and the characters it types without and
// with SHIFT.
struct Legend {
    std::uint8_t pcKey;
    char plain;
    char shifted;
};

// The legends of the Electron's character keys, by the PC key mapped onto each.
constexpr std::array<Legend, 17> kLegends{{
    {0x02, '1', '!'}, {0x03, '2', '"'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '&'}, {0x08, '7', '\''}, {0x09, '8', '('}, {0x0A, '9', ')'}, {0x0B, '0', '@'},
    {0x0C, '-', '='}, {0x28, ':', '*'}, {0x27, ';', '+'}, {0x35, '/', '?'}, {0x34, '.', '>'},
    {0x33, ',', '<'}, {0x39, ' ', ' '},
}};

// The characters the Electron types with SHIFT or CTRL and a cursor or COPY key.
struct EditingKeyLegend {
    // The PC key mapped onto a cursor key or COPY.
    std::uint8_t pcKey;
    // The character it types with SHIFT held.
    char shifted;
    // The character it types with CTRL held.
    char withCtrl;
};
// Searched only when no entry of kLegends matches the character.
constexpr std::array<EditingKeyLegend, 5> kEditingKeyLegends{{
    {kPcLeft, '^', '~'}, {kPcRight, '|', '\\'}, {kPcUp, '`', '{'}, {kPcDown, '_', '}'}, {kPcInsert, '[', ']'},
}};

// PC keys of the letters A-Z.
constexpr std::array<std::uint8_t, 26> kLetterKeys{0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                   0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                   0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

}  // namespace

std::optional<TypedKey> KeyForCharacter(char character) {
    // Indexed by the letter's distance from 'A', so 'C' takes entry 2; capitals and small letters
    // use the same key, small letters with SHIFT added.
    if (character >= 'A' && character <= 'Z') return TypedKey{kLetterKeys[character - 'A']};
    if (character >= 'a' && character <= 'z') return TypedKey{kLetterKeys[character - 'a'], Modifier::kShift};
    // Both line-end characters type RETURN, so "\r\n" types it twice.
    if (character == '\n' || character == '\r') return TypedKey{kPcReturn};
    // Within one legend the plain character is tried first, so space, listed as both, types
    // without SHIFT.
    for (const Legend& legend : kLegends) {
        if (legend.plain == character) return TypedKey{legend.pcKey};
        if (legend.shifted == character) return TypedKey{legend.pcKey, Modifier::kShift};
    }
    for (const EditingKeyLegend& legend : kEditingKeyLegends) {
        // For example '^' gives the left arrow key with SHIFT, and '\\' the right arrow key with
        // CTRL.
        if (legend.shifted == character) return TypedKey{legend.pcKey, Modifier::kShift};
        if (legend.withCtrl == character) return TypedKey{legend.pcKey, Modifier::kCtrl};
    }
    // A tab, for one, has no entry in any table and ends here.
    return std::nullopt;
}

}  // namespace kestrove
