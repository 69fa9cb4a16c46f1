// The sideways banks dialog: a bank for a ROM image to go into, or to come out of.
#include "gui/RomBankDialog.h"

#include "gui/FileBrowser.h"
#include "gui/GuiScreen.h"
#include "gui/MenuMode.h"
#include "gui/SaveDialog.h"

namespace kestrove {

namespace {

constexpr int kBanks = 16;
constexpr int kBanksPerColumn = 8;
// Bank b goes in column b / 8: banks 0 to 7 at x 20, banks 8 to 15 at x 330.
constexpr int kColumnLeft[] = {20, 330};
constexpr int kFirstRow = 80;
constexpr int kRowPitch = 40;
constexpr int kBox = 25;

}  // namespace

void RomBankDialog::Open(MenuMode& menu, Kind chosen) {
    kind = chosen;
    const bool load = kind == Kind::kLoad;
    // The table is built again: the layers must not hold the old one.
    menu.ShowAboutPanel();
    // Both calls come before the assignment below, which destroys the old rows.
    ReleaseTable(menu, dialog);
    dialog = {
        {0, 28, 640, 511, 0, Frame, {}, {}},
        {0, 37, 639, 62, kRampRed, CentredLabel,
         std::string_view(load ? "Load ROM image into bank" : "Remove ROM from bank"), {}},
    };
    for (int b = 0; b < kBanks; ++b) {
        // An empty holder is shown as "free".
        const std::string holder = menu.services().BankHolder(b);
        const int x = kColumnLeft[b / kBanksPerColumn];
        // Bank 11 sits in column 1, at y = 80 + (11 % 8) * 40 = 200.
        const int y = kFirstRow + (b % kBanksPerColumn) * kRowPitch;
        // Each radio button's param is its bank number and its Toggle points at bank, so choosing
        // one sets bank. The value kept from the last opening stays ticked.
        dialog.push_back({x, y, x + kBox, y + kBox, b, Radio,
                          "Bank " + std::to_string(b) + ": " + (holder.empty() ? std::string("free") : holder),
                          Toggle{&bank, nullptr}});
    }
    dialog.push_back({322, 440, 639, 471, kRampText, Button,
                      std::string_view(load ? "Choose ROM image..." : "Remove ROM"),
                      Command{load ? ChooseRomImage : RemoveChosenRom}});
    dialog.push_back({322, 480, 639, 511, kRampText, Button, std::string_view("Cancel"), Command{CancelDialog}});
    dialog.push_back({});
    menu.ClosePullDown();
    menu.ShowDialog(dialog);
}

void OpenLoadRomDialog(MenuMode& menu) { menu.romBanks.Open(menu, RomBankDialog::Kind::kLoad); }
void OpenRemoveRomDialog(MenuMode& menu) { menu.romBanks.Open(menu, RomBankDialog::Kind::kRemove); }

void ChooseRomImage(MenuMode& menu) {
    // The browser is told the bank before it opens, so the image chosen goes into the bank ticked
    // in the dialog.
    menu.browser.romBank = menu.romBanks.bank;
    menu.browser.OpenFor(menu, FileBrowser::Purpose::kRomBank);
}

void RemoveChosenRom(MenuMode& menu) {
    const int bank = menu.romBanks.bank;
    const Status removed = menu.services().RemoveRomFromBank(bank);
    // The result is reported either way, then the about panel replaces the dialog.
    menu.ShowMessage(removed ? "Removed the ROM from bank " + std::to_string(bank)
                             : "Cannot remove the ROM: " + removed.reason());
    menu.ShowAboutPanel();
}

}  // namespace kestrove
