#pragma once

namespace kestrove {

class Emulator;

// The emulator's own menu, run to completion from the keyboard scan while F1 is held.
class MenuMode {
public:
    explicit MenuMode(Emulator& emulator) : emulator_(emulator) {}

    void EnterMenuMode();

private:
    Emulator& emulator_;
};

}  // namespace kestrove
