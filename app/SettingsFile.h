#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"

namespace kestrove {

// The choices a user makes in the menus, kept between runs as "name = value" lines in a small
// text file. Reading never fails: a missing file holds nothing, and whatever cannot be used (a
// damaged line, a value out of range, a file too large or not a file) gives the default and a
// warning. Writing replaces the file whole or not at all.
class SettingsFile {
public:
    // $XDG_CONFIG_HOME/kestrove/kestrove.cfg, or ~/.config/kestrove/kestrove.cfg.
    static std::string DefaultPath();

    explicit SettingsFile(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }
    // Reads the file, replacing whatever was read before.
    void Load();
    // One line naming the file and the first thing that could not be used, or empty.
    std::string Warning() const;

    bool GetBool(const std::string& name, bool fallback) const;
    int GetInt(const std::string& name, int fallback, int min, int max) const;
    // One of `choices`, or the fallback.
    std::string GetChoice(const std::string& name, std::string_view fallback, std::span<const std::string_view> choices) const;
    std::string GetChoice(const std::string& name, std::string_view fallback,
                          std::initializer_list<std::string_view> choices) const {
        return GetChoice(name, fallback, std::span<const std::string_view>(choices.begin(), choices.size()));
    }

    // The text of a line (a path), or nothing when the file has none.
    std::optional<std::string> GetText(const std::string& name) const;

    // A value the file cannot hold (a control character, more than kMaxValueBytes) is not set.
    void Set(const std::string& name, const std::string& value);
    void Remove(const std::string& name);
    void SetBool(const std::string& name, bool value) { Set(name, value ? "on" : "off"); }
    void SetInt(const std::string& name, int value) { Set(name, std::to_string(value)); }

    // Writes the file (and its directory) if anything changed since it was read or written.
    [[nodiscard]] Status Save();

    // No settings file comes near these; more is not a settings file.
    static constexpr std::size_t kMaxFileBytes = 64 * 1024;
    static constexpr std::size_t kMaxSettings = 256;
    static constexpr std::size_t kMaxValueBytes = 1024;

private:
    void Warn(std::string what) const;

    std::string path_;
    std::map<std::string, std::string> values_;
    bool changed_ = false;
    mutable std::vector<std::string> warnings_;
};

}  // namespace kestrove
