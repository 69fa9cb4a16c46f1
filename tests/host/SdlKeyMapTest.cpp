// The SDL keyboard as set-1 key codes, and what the Electron's keyboard makes of them.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "host/sdl/SdlDisplay.h"
#include "host/sdl/SdlKeyMap.h"
#include "host/sdl/SdlKeyboard.h"
#include "input/KeyTables.h"
#include "tests/support/EmulatorTestSupport.h"

namespace kestrove::test {
namespace {

// code is the expected set-1 code, with 0 meaning the scancode has no mapping; key labels the
// failure message.
struct ScancodeCase {
    SDL_Scancode scancode;
    std::uint8_t code;
    const char* key;
};

// Backslash and the ISO hash key share 0x2B. Extended keys are their keypad twin's code plus 0x80:
// Left arrow 0xCB is Keypad 4's 0x4B, Delete 0xD3 is Keypad .'s 0x53, and Right Ctrl 0x9D is Left
// Ctrl's 0x1D.
constexpr ScancodeCase kScancodeCases[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, "Escape"},
    {SDL_SCANCODE_1, 0x02, "1"},
    {SDL_SCANCODE_3, 0x04, "3"},
    {SDL_SCANCODE_0, 0x0B, "0"},
    {SDL_SCANCODE_MINUS, 0x0C, "Minus"},
    {SDL_SCANCODE_EQUALS, 0x0D, "Equals"},
    {SDL_SCANCODE_BACKSPACE, 0x0E, "Backspace"},
    {SDL_SCANCODE_TAB, 0x0F, "Tab"},
    {SDL_SCANCODE_Q, 0x10, "Q"},
    {SDL_SCANCODE_P, 0x19, "P"},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, "Left bracket"},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, "Right bracket"},
    {SDL_SCANCODE_RETURN, 0x1C, "Return"},
    {SDL_SCANCODE_LCTRL, 0x1D, "Left Ctrl"},
    {SDL_SCANCODE_A, 0x1E, "A"},
    {SDL_SCANCODE_S, 0x1F, "S"},
    {SDL_SCANCODE_L, 0x26, "L"},
    {SDL_SCANCODE_SEMICOLON, 0x27, "Semicolon"},
    {SDL_SCANCODE_APOSTROPHE, 0x28, "Apostrophe"},
    {SDL_SCANCODE_GRAVE, 0x29, "Grave"},
    {SDL_SCANCODE_LSHIFT, 0x2A, "Left Shift"},
    {SDL_SCANCODE_BACKSLASH, 0x2B, "Backslash"},
    {SDL_SCANCODE_NONUSHASH, 0x2B, "ISO hash, the same position"},
    {SDL_SCANCODE_Z, 0x2C, "Z"},
    {SDL_SCANCODE_M, 0x32, "M"},
    {SDL_SCANCODE_COMMA, 0x33, "Comma"},
    {SDL_SCANCODE_PERIOD, 0x34, "Period"},
    {SDL_SCANCODE_SLASH, 0x35, "Slash"},
    {SDL_SCANCODE_RSHIFT, 0x36, "Right Shift"},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, "Keypad *"},
    {SDL_SCANCODE_SPACE, 0x39, "Space"},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, "Caps Lock"},
    {SDL_SCANCODE_F1, 0x3B, "F1"},
    {SDL_SCANCODE_KP_7, 0x47, "Keypad 7"},
    {SDL_SCANCODE_KP_9, 0x49, "Keypad 9"},
    {SDL_SCANCODE_KP_MINUS, 0x4A, "Keypad -"},
    {SDL_SCANCODE_KP_4, 0x4B, "Keypad 4"},
    {SDL_SCANCODE_KP_PLUS, 0x4E, "Keypad +"},
    {SDL_SCANCODE_KP_1, 0x4F, "Keypad 1"},
    {SDL_SCANCODE_KP_0, 0x52, "Keypad 0"},
    {SDL_SCANCODE_KP_PERIOD, 0x53, "Keypad ."},
    {SDL_SCANCODE_F12, 0x58, "F12"},
    {SDL_SCANCODE_RCTRL, 0x9D, "Right Ctrl"},
    {SDL_SCANCODE_UP, 0xC8, "Up arrow"},
    {SDL_SCANCODE_PAGEUP, 0xC9, "Page Up"},
    {SDL_SCANCODE_LEFT, 0xCB, "Left arrow"},
    {SDL_SCANCODE_RIGHT, 0xCD, "Right arrow"},
    {SDL_SCANCODE_DOWN, 0xD0, "Down arrow"},
    {SDL_SCANCODE_INSERT, 0xD2, "Insert"},
    {SDL_SCANCODE_DELETE, 0xD3, "Delete"},
    {SDL_SCANCODE_UNKNOWN, 0, "no key"},
    {SDL_SCANCODE_F13, 0, "F13, which a PC keyboard lacks"},
    {SDL_SCANCODE_AUDIOPLAY, 0, "a media key"},
};

TEST(SdlKeyMap, ScancodesGiveTheirSetOneCodes) {
    for (const ScancodeCase& c : kScancodeCases)
        EXPECT_EQ(PcKeyForScancode(c.scancode), c.code) << c.key << " (scancode " << c.scancode << ")";
    // SDL_NUM_SCANCODES is one past the last scancode, so it and -1 test both ends of the range:
    // each must give 0.
    EXPECT_EQ(PcKeyForScancode(SDL_NUM_SCANCODES), 0) << "a scancode past the end";
    EXPECT_EQ(PcKeyForScancode(-1), 0) << "a negative scancode";
}

// A linear search of every scancode. Code 0 would always match some unmapped scancode, so callers
// must skip it.
bool SomeScancodeGives(std::uint8_t code) {
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s)
        if (PcKeyForScancode(s) == code) return true;
    return false;
}

// Three sets are checked: each nonzero PC code in the matrix table, each code that has a plain
// character, and the emulator's own F1, Page Up and F12 keys.
TEST(SdlKeyMap, EveryKeyTheEmulatorUsesHasAHostKey) {
    for (const MatrixKey& key : kMatrixKeys) {
        for (std::uint8_t code : key.pcKeys) {
            // A zero in pcKeys marks an unused slot; checking it would pass vacuously.
            if (!code) continue;
            EXPECT_TRUE(SomeScancodeGives(code)) << "matrix column " << int(key.column) << " row " << int(key.row)
                                                 << ": no host key gives code 0x" << std::hex << int(code);
        }
    }
    // kKeyCharsPlain is indexed by set-1 code, and a zero entry means the code types no character.
    for (int code = 0; code < kCharacterKeyCount; ++code) {
        if (!kKeyCharsPlain[code]) continue;
        EXPECT_TRUE(SomeScancodeGives(static_cast<std::uint8_t>(code)))
            << "no host key types '" << kKeyCharsPlain[code] << "' (code 0x" << std::hex << code << ")";
    }
    for (std::uint8_t code : {kPcF1, kPcPageUp, kPcF12})
        EXPECT_TRUE(SomeScancodeGives(code)) << "no host key gives the emulator's own key 0x" << std::hex << int(code);
}

// SDL's key events for the keys a test holds, made as SDL makes them and turned into the
// keyboard's events as SdlKeyboard turns them.
class ScancodeKeyboard final : public HostKeyboard {
public:
    // No window is needed, so opening cannot fail.
    bool Open() override { return true; }
    // Queued SDL events go through the same conversion SdlKeyboard uses. The queue is then
    // emptied, so each event is delivered once.
    void Poll(std::vector<KeyEvent>& events) override {
        for (const SDL_Event& event : sdl) KeyEventsFromSdl(event, events);
        sdl.clear();
    }
    // An event is queued only when a key's state changes, so setting an already-held key down
    // twice yields a single press. Timestamps and the repeat flag stay 0.
    void Set(std::initializer_list<SDL_Scancode> scancodes, bool down) {
        for (SDL_Scancode s : scancodes) {
            if (held[s] == down) continue;
            held[s] = down;
            SDL_Event event{};
            event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.keysym.scancode = s;
            sdl.push_back(event);
        }
    }
    // Exactly these keys down: the others are released.
    void HoldOnly(std::initializer_list<SDL_Scancode> scancodes) {
        // Releases are queued before presses, so within one frame a released key's event comes
        // ahead of any new press.
        for (int s = 0; s < SDL_NUM_SCANCODES; ++s)
            if (held[s] && std::find(scancodes.begin(), scancodes.end(), s) == scancodes.end())
                Set({static_cast<SDL_Scancode>(s)}, false);
        Set(scancodes, true);
    }
    // Indexed by scancode; it is the source of truth for what Set considers held.
    std::array<bool, SDL_NUM_SCANCODES> held{};
    // Filled by Set and drained by Poll.
    std::vector<SDL_Event> sdl;
};

// An emulator whose keyboard is the one above.
struct KeyboardRig {
    ScratchDirectory directory;
    HeadlessHost host;
    ScancodeKeyboard keyboard;
    // Members are built in declaration order, so host and keyboard exist before emu's initializer
    // takes references from them. Moving emu above them would hand it objects not yet constructed.
    Emulator emu{Platform{host.display, keyboard, host.audio, host.clock, host.alert}};

    KeyboardRig() { EXPECT_TRUE(emu.pcKeyboard.Open()); }
    // The end of a frame: the matrix is rebuilt from the keys held.
    void Frame(std::initializer_list<SDL_Scancode> held) {
        // The held set is brought up to date first, so ScanFrame's poll sees this frame's presses
        // and releases along with the machine's keyboard reads.
        keyboard.HoldOnly(held);
        emu.pcKeyboard.ScanFrame(emu.machine.TakeKeyboardReads());
    }
    // What a read selecting only `column` returns.
    std::uint8_t Column(int column) const {
        // Fourteen address bits select columns, and only the wanted column's bit is cleared.
        // Column 13 gives 0x8000 | 0x1FFF = 0x9FFF; column 0 gives 0xBFFE.
        return emu.electronKeyboard.ReadKeyboard(static_cast<std::uint16_t>(0x8000 | (0x3FFF & ~(1 << column))));
    }
};

struct MatrixCase {
    std::initializer_list<SDL_Scancode> held;
    int column;
    std::uint8_t rows;
    const char* what;
};

// Each case gets a fresh rig, so no key from an earlier case is still held.
TEST(SdlKeyboardMatrix, HeldKeysSetTheirMatrixBits) {
    const MatrixCase cases[] = {
        {{SDL_SCANCODE_RIGHT, SDL_SCANCODE_SPACE}, 0, 0x09, "Right arrow and Space"},
        {{SDL_SCANCODE_INSERT}, 0, 0x02, "Insert is COPY"},
        {{SDL_SCANCODE_LCTRL}, 13, 0x04, "Left Ctrl is CTRL"},
        {{SDL_SCANCODE_RCTRL}, 13, 0x04, "Right Ctrl is CTRL"},
        {{SDL_SCANCODE_CAPSLOCK}, 13, 0x04, "Caps Lock is CTRL"},
        {{SDL_SCANCODE_LSHIFT, SDL_SCANCODE_ESCAPE}, 13, 0x09, "Left Shift and Escape"},
        {{SDL_SCANCODE_RSHIFT, SDL_SCANCODE_TAB}, 13, 0x0A, "Right Shift and Tab (CAPS LK/FUNC)"},
        {{SDL_SCANCODE_APOSTROPHE, SDL_SCANCODE_UP, SDL_SCANCODE_MINUS}, 2, 0x07, "colon, up arrow and minus"},
        {{SDL_SCANCODE_A, SDL_SCANCODE_Q, SDL_SCANCODE_1, SDL_SCANCODE_Z}, 12, 0x0F, "the whole of column 12"},
        {{SDL_SCANCODE_KP_1, SDL_SCANCODE_F2, SDL_SCANCODE_HOME, SDL_SCANCODE_LALT}, 12, 0x00,
         "keys the Electron does not have"},
    };
    for (const MatrixCase& c : cases) {
        KeyboardRig rig;
        rig.Frame(c.held);
        EXPECT_EQ(rig.Column(c.column), c.rows) << c.what << ", column " << c.column;
        int total = 0;
        // The bits set across all columns must equal those expected in one column. For Right arrow
        // and Space that is 0x09, two bits, so the total must be 2.
        for (std::uint8_t rows : rig.emu.electronKeyboard.matrix()) total += __builtin_popcount(rows);
        EXPECT_EQ(total, __builtin_popcount(c.rows)) << c.what << ": bits set in other columns too";
    }
}

// CTRL's bit, 0x04 in column 13, tracks whether any of the three keys is held, not the last press
// or release. It clears only once all three are up.
TEST(SdlKeyboardMatrix, CtrlStaysDownWhileAnyOfItsThreeKeysIs) {
    KeyboardRig rig;
    rig.Frame({SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL, SDL_SCANCODE_CAPSLOCK});
    EXPECT_EQ(rig.Column(13), 0x04);
    rig.Frame({SDL_SCANCODE_RCTRL, SDL_SCANCODE_CAPSLOCK});
    EXPECT_EQ(rig.Column(13), 0x04) << "Left Ctrl released, two others held";
    rig.Frame({SDL_SCANCODE_CAPSLOCK});
    EXPECT_EQ(rig.Column(13), 0x04) << "only Caps Lock held";
    rig.Frame({});
    EXPECT_EQ(rig.Column(13), 0x00) << "all released";
}

struct CharCase {
    std::initializer_list<SDL_Scancode> held;
    std::uint8_t character;
    const char* what;
};

TEST(SdlKeyboardMatrix, KeysGiveTheGuiTheirCharacters) {
    const CharCase cases[] = {
        {{SDL_SCANCODE_LSHIFT, SDL_SCANCODE_3}, 0x9C, "Shift and 3: the pound sign"},
        {{SDL_SCANCODE_A, SDL_SCANCODE_S}, 's', "A and S: the higher code wins"},
        {{SDL_SCANCODE_RSHIFT, SDL_SCANCODE_A}, 'A', "Right Shift and A"},
        {{SDL_SCANCODE_LSHIFT, SDL_SCANCODE_EQUALS}, '+', "Shift and equals"},
        {{SDL_SCANCODE_GRAVE}, '#', "grave"},
        {{SDL_SCANCODE_BACKSLASH}, '|', "backslash"},
        {{SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LEFTBRACKET}, '{', "Shift and left bracket"},
        {{SDL_SCANCODE_KP_7}, '7', "keypad 7"},
        {{SDL_SCANCODE_LSHIFT, SDL_SCANCODE_KP_PERIOD}, '.', "Shift and keypad ."},
        {{SDL_SCANCODE_KP_MULTIPLY}, '*', "keypad *"},
        {{SDL_SCANCODE_RETURN}, 10, "Return"},
        {{SDL_SCANCODE_F12, SDL_SCANCODE_RIGHT}, 0, "keys without characters"},
    };
    // Keys are set and polled directly, without ScanFrame. For A and S, S's 0x1F beats A's 0x1E.
    for (const CharCase& c : cases) {
        KeyboardRig rig;
        rig.keyboard.Set(c.held, true);
        rig.emu.pcKeyboard.Poll();
        EXPECT_EQ(rig.emu.pcKeyboard.KeyToChar(), c.character) << c.what;
    }
}

TEST(SdlKeyboardMatrix, NewKeyPressedOncePerPressOfACharacterKey) {
    KeyboardRig rig;
    // Each call polls once, so the result reflects only the events queued since the previous call.
    auto pollNew = [&] {
        rig.emu.pcKeyboard.Poll();
        return rig.emu.pcKeyboard.NewKeyPressed();
    };
    EXPECT_FALSE(pollNew()) << "nothing held";
    rig.keyboard.Set({SDL_SCANCODE_A}, true);
    EXPECT_TRUE(pollNew()) << "A went down";
    EXPECT_FALSE(pollNew()) << "A still down";
    rig.keyboard.Set({SDL_SCANCODE_A}, false);
    EXPECT_FALSE(pollNew()) << "A released";
    rig.keyboard.Set({SDL_SCANCODE_A}, true);
    EXPECT_TRUE(pollNew()) << "A pressed again";
    // F12 (0x58), Right arrow (0xCD), Page Up (0xC9) and Right Ctrl (0x9D) are all above 0x53 and
    // never count as new presses. Each is released again so it does not stay held into the next
    // check.
    for (SDL_Scancode high : {SDL_SCANCODE_F12, SDL_SCANCODE_RIGHT, SDL_SCANCODE_PAGEUP, SDL_SCANCODE_RCTRL}) {
        rig.keyboard.Set({high}, true);
        EXPECT_FALSE(pollNew()) << "code 0x" << std::hex << int(PcKeyForScancode(high)) << " is above 0x53";
        rig.keyboard.Set({high}, false);
    }
}

TEST(SdlKeyboard, WithoutTheWindowNoKeyIsRead) {
    // The display is never opened, so there is no window to read from.
    SdlDisplay display(false);
    SdlKeyboard keyboard(display);
    EXPECT_FALSE(keyboard.Open()) << "no window to take keys from";
    std::vector<KeyEvent> events;
    keyboard.Poll(events);
    EXPECT_TRUE(events.empty()) << "keys read without the window";
}

// A nonzero repeat marks SDL's auto-repeat of a held key, which the conversion drops.
SDL_Event SdlKey(Uint32 type, SDL_Scancode scancode, Uint32 timestamp, Uint8 repeat = 0) {
    SDL_Event event{};
    event.type = type;
    event.key.timestamp = timestamp;
    event.key.keysym.scancode = scancode;
    event.key.repeat = repeat;
    return event;
}

TEST(SdlKeyMap, SdlEventsBecomeKeyEventsWithTheirTimes) {
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.timestamp = 40;
    // Three bytes are copied into SDL's fixed text buffer. Each byte becomes its own kText event,
    // in order, carrying the event's timestamp of 40.
    std::strcpy(text.text.text, "*\xc2\xa3");
    const struct {
        const char* what;
        SDL_Event event;
        std::vector<KeyEvent> expected;
    } cases[] = {
        {"a press", SdlKey(SDL_KEYDOWN, SDL_SCANCODE_A, 17), {{KeyEvent::Kind::kPress, 0x1E, 0, false, 17}}},
        {"a release", SdlKey(SDL_KEYUP, SDL_SCANCODE_UP, 18), {{KeyEvent::Kind::kRelease, kPcUp, 0, false, 18}}},
        {"the repeat of a key held", SdlKey(SDL_KEYDOWN, SDL_SCANCODE_A, 19, 1), {}},
        {"a key the PC keyboard lacks", SdlKey(SDL_KEYDOWN, SDL_SCANCODE_F13, 20), {}},
        {"text, a byte at a time",
         text,
         {{KeyEvent::Kind::kText, 0, '*', false, 40},
          {KeyEvent::Kind::kText, 0, '\xc2', false, 40},
          {KeyEvent::Kind::kText, 0, '\xa3', false, 40}}},
        {"the pointer", [] {
             // A non-keyboard event must produce nothing.
             SDL_Event motion{};
             motion.type = SDL_MOUSEMOTION;
             return motion;
         }(), {}},
    };
    for (const auto& c : cases) {
        // A fresh vector for each case, because KeyEventsFromSdl appends; the comparison then sees
        // exactly what one event produced.
        std::vector<KeyEvent> events;
        KeyEventsFromSdl(c.event, events);
        EXPECT_EQ(events, c.expected) << c.what;
    }
}

}  // namespace
}  // namespace kestrove::test
