#pragma once

#include <array>
#include <string_view>

namespace kestrove {

// The Electrons Kestrove can be: the machine alone, or with the expansions its owners plugged
// into its port. Every place that names one (the --machine flag, the settings file, the
// settings dialog, snapshots) takes it from this table.
struct MachineConfiguration {
    std::string_view name;     // the word for it: "plus1+plus3"
    std::string_view caption;  // as the settings dialog shows it
    bool plus1 = false;        // the Plus 1: cartridge slots, joystick and printer ports
    bool plus3 = false;        // the Plus 3: the disc interface with ADFS
};

inline constexpr std::array<MachineConfiguration, 4> kMachineConfigurations{{
    {"electron", "Configuration: Electron"},
    {"plus1", "Configuration: Plus 1", true, false},
    {"plus3", "Configuration: Plus 3", false, true},
    {"plus1+plus3", "Configuration: Plus 1 and Plus 3", true, true},
}};

// An Electron with both: the machine whose ROMs (plus1.rom, adfs.rom) are loaded when present.
inline constexpr int kDefaultConfiguration = 3;

// The index of the configuration with (or without) each expansion.
inline constexpr int ConfigurationIndex(bool plus1, bool plus3) { return (plus1 ? 1 : 0) + (plus3 ? 2 : 0); }
static_assert(kMachineConfigurations[ConfigurationIndex(true, false)].plus1 &&
              !kMachineConfigurations[ConfigurationIndex(true, false)].plus3);
static_assert(kMachineConfigurations[ConfigurationIndex(true, true)].plus1 &&
              kMachineConfigurations[ConfigurationIndex(true, true)].plus3);
static_assert(!kMachineConfigurations[ConfigurationIndex(false, true)].plus1 &&
              kMachineConfigurations[ConfigurationIndex(false, true)].plus3);

// The configuration of that name, or nothing.
inline const MachineConfiguration* FindConfiguration(std::string_view name) {
    for (const MachineConfiguration& configuration : kMachineConfigurations)
        if (configuration.name == name) return &configuration;
    return nullptr;
}

}  // namespace kestrove
