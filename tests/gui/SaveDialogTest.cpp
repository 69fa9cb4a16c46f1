// The names the save dialogs take, and the files they give.
#include "gui/SaveDialog.h"

#include <gtest/gtest.h>

namespace kestrove::test {
namespace {

TEST(SaveDialog, ATypedNameIsAFileInTheCurrentDirectoryOrIsRefusedWithTheReason) {
    using Kind = SaveDialog::Kind;
    // A state save gets .uef and a grab gets .pcx unless the name already ends in that kind's
    // extension, .png also counting for a grab, in any case of letters; any other extension is
    // kept with the default added after it. Names are refused when empty, when they hold a slash
    // or two dots anywhere, or when they hold bytes other than letters, digits and punctuation.
    const struct {
        const char* typed;
        Kind kind;
        const char* file;    // null: refused
        const char* reason;  // part of the reason
    } cases[] = {
        {"mine", Kind::kState, "mine.uef", nullptr},
        {"mine.uef", Kind::kState, "mine.uef", nullptr},
        {"Mine.UEF", Kind::kState, "Mine.UEF", nullptr},
        {"mine.png", Kind::kState, "mine.png.uef", nullptr},
        {"game 2 (level 3)", Kind::kState, "game 2 (level 3).uef", nullptr},
        {".quiet", Kind::kState, ".quiet.uef", nullptr},
        {"shot", Kind::kGrab, "shot.pcx", nullptr},
        {"shot.png", Kind::kGrab, "shot.png", nullptr},
        {"shot.PNG", Kind::kGrab, "shot.PNG", nullptr},
        {"shot.Pcx", Kind::kGrab, "shot.Pcx", nullptr},
        {"shot.bmp", Kind::kGrab, "shot.bmp.pcx", nullptr},
        {"", Kind::kState, nullptr, "type a name first"},
        {"a/b", Kind::kState, nullptr, "saves go in the current directory"},
        {"/etc/passwd", Kind::kGrab, nullptr, "saves go in the current directory"},
        {"..", Kind::kState, nullptr, "saves go in the current directory"},
        {"x..y", Kind::kGrab, nullptr, "saves go in the current directory"},
        {"tab\there", Kind::kState, nullptr, "letters, digits and punctuation"},
        {"line\n", Kind::kState, nullptr, "letters, digits and punctuation"},
        {"\x9c" "5", Kind::kState, nullptr, "letters, digits and punctuation"},
    };
    for (const auto& c : cases) {
        // On success the result holds the file name; on refusal reason() gives the text a user
        // would see.
        const Result<std::string> file = SaveDialog::FileFor(c.typed, c.kind);
        if (c.file) {
            // ASSERT stops at the first wrong case, so the comparison below never reads a refused
            // result.
            ASSERT_TRUE(file) << "'" << c.typed << "': " << file.reason();
            EXPECT_EQ(*file, c.file) << c.typed;
        } else {
            ASSERT_FALSE(file) << "'" << c.typed << "' gave " << *file;
            // Only a fragment of the reason is matched, so the rest of the wording may change.
            EXPECT_NE(file.reason().find(c.reason), std::string::npos) << file.reason();
        }
    }
}

}  // namespace
}  // namespace kestrove::test
