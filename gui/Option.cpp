/*
 * Brings a raw value into the range an option's kind allows, and gives the settings dialog's name
 * for each page.
 */
#include "gui/Option.h"

#include <algorithm>

namespace kestrove {

int ValidOptionValue(const Option& option, int value) {
    switch (option.kind) {
        case OptionKind::kSwitch: return value != 0 ? 1 : 0;
        case OptionKind::kChoice:
            return option.choices.empty() ? 0 : std::clamp(value, 0, static_cast<int>(option.choices.size()) - 1);
        case OptionKind::kNumber: {
            const int step = std::max(option.step, 1);
            // When max is below min, raising it to min keeps std::clamp's bounds in order, and
            // every value comes out as min.
            const int within = std::clamp(value, option.min, std::max(option.min, option.max));
            // Integer division drops the remainder. With min 0, step 5 and value 13, within is 13
            // and the result is 0 + 13 / 5 * 5 = 10.
            return option.min + (within - option.min) / step * step;
        }
    }
    // Reached only for a kind outside the three enumerators.
    return option.defaultValue;
}

std::string_view PageCaption(OptionPage page) {
    switch (page) {
        case OptionPage::kMachine: return "Machine";
        case OptionPage::kDisplay: return "Display";
        case OptionPage::kSound: return "Sound";
        case OptionPage::kKeyboard: return "Keyboard";
        case OptionPage::kTape: return "Tape";
        case OptionPage::kScreenMode: return "Screen mode";
    }
    return {};
}

}  // namespace kestrove
