/*
 * Keeps settings as a map from name to value text, filled by Load from "name = value" lines and
 * written back whole by Save. Reading never stops the program: each problem appends to a mutable
 * warning list, and Warning folds that list into one line. Set and Remove mark the map changed
 * only when it really differs, so Save writes nothing otherwise. Load clears the map, the warnings
 * and the change mark, so any Set made before it is lost.
 */
#include "app/SettingsFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/AtomicFile.h"

namespace kestrove {

namespace {

constexpr char kDirectoryName[] = "kestrove";
constexpr char kFileName[] = "kestrove.cfg";

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    // Once a first non-blank is found, a last one exists too: " a \r" gives first 1 and last 1, so
    // substr(1, 1) is "a".
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Names are short words of letters, digits, '-', '_' and '.'.
bool ValidName(std::string_view name) {
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    });
}

// Values are printable text without control characters.
bool ValidValue(std::string_view value) {
    return value.size() <= SettingsFile::kMaxValueBytes &&
           std::all_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F; });
}

}  // namespace

std::string SettingsFile::DefaultPath() {
    // A relative $XDG_CONFIG_HOME is passed over. With no usable $HOME the path falls back to ".",
    // so it is taken relative to the working directory.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && home[0] ? home : ".") / ".config";
    }
    return (base / kDirectoryName / kFileName).string();
}

void SettingsFile::Warn(std::string what) const { warnings_.push_back(std::move(what)); }

std::string SettingsFile::Warning() const {
    if (warnings_.empty()) return {};
    std::string line = "settings file " + path_ + ": " + warnings_.front();
    if (warnings_.size() > 1) line += " (and " + std::to_string(warnings_.size() - 1) + " more)";
    return line + "; defaults used";
}

void SettingsFile::Load() {
    values_.clear();
    warnings_.clear();
    changed_ = false;

    struct stat info {};
    // A file that does not exist (ENOENT) is an empty set of settings and gives no warning; any
    // other stat failure does.
    if (::stat(path_.c_str(), &info) != 0) {
        if (errno != ENOENT) Warn(ErrnoReason(errno));
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        Warn(S_ISDIR(info.st_mode) ? ErrnoReason(EISDIR) : "not a regular file");
        return;
    }
    if (static_cast<std::size_t>(info.st_size) > kMaxFileBytes) {
        Warn("larger than a settings file can be");
        return;
    }
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        Warn(ErrnoReason(errno));
        return;
    }
    std::string text;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The size is checked before reading, but the file can grow between stat and the read, so the
    // text is cut to the limit again.
    if (text.size() > kMaxFileBytes) text.resize(kMaxFileBytes);

    std::size_t lineNumber = 0;
    for (std::size_t start = 0; start < text.size();) {
        // The last line may have no newline: find gives npos, min clamps it to the size, and start
        // then passes the size, which ends the loop.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = Trimmed(std::string_view(text).substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        if (line.empty() || line[0] == '#') continue;
        const std::size_t equals = line.find('=');
        const std::string_view name = equals == std::string_view::npos ? line : Trimmed(line.substr(0, equals));
        // "name =" is accepted with an empty value. A line with no '=' at all counts as damaged.
        const std::string_view value = equals == std::string_view::npos ? std::string_view() : Trimmed(line.substr(equals + 1));
        if (equals == std::string_view::npos || !ValidName(name) || !ValidValue(value)) {
            Warn("line " + std::to_string(lineNumber) + " is not \"name = value\"");
            continue;
        }
        // The limit counts distinct names. A name already held may still be replaced, and a
        // repeated name keeps its later line. Reaching the limit stops reading the rest of the
        // file.
        if (values_.size() >= kMaxSettings && !values_.count(std::string(name))) {
            Warn("more settings than any version of this program writes");
            break;
        }
        values_[std::string(name)] = std::string(value);
    }
}

bool SettingsFile::GetBool(const std::string& name, bool fallback) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return fallback;
    if (it->second == "on") return true;
    if (it->second == "off") return false;
    Warn(name + " is neither on nor off");
    return fallback;
}

int SettingsFile::GetInt(const std::string& name, int fallback, int min, int max) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return fallback;
    int value = 0;
    const std::string& text = it->second;
    // from_chars takes a leading '-' but not '+' or spaces. The end check refuses "12x", and "300"
    // with max 255 warns and gives the fallback.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < min || value > max) {
        Warn(name + " is not a number from " + std::to_string(min) + " to " + std::to_string(max));
        return fallback;
    }
    return value;
}

std::string SettingsFile::GetChoice(const std::string& name, std::string_view fallback,
                                    std::span<const std::string_view> choices) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return std::string(fallback);
    // Choices match exactly, so case counts.
    if (std::find(choices.begin(), choices.end(), it->second) != choices.end()) return it->second;
    Warn(name + " is not one of its choices");
    return std::string(fallback);
}

std::optional<std::string> SettingsFile::GetText(const std::string& name) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void SettingsFile::Remove(const std::string& name) {
    if (values_.erase(name) != 0) changed_ = true;
}

void SettingsFile::Set(const std::string& name, const std::string& value) {
    // Read back, it would be a damaged line.
    if (!ValidName(name) || !ValidValue(value) || Trimmed(value) != value) return;
    auto [it, inserted] = values_.try_emplace(name, value);
    // Setting the value already held leaves changed_ as it was, so Save does not rewrite an
    // unchanged file.
    if (!inserted && it->second == value) return;
    it->second = value;
    changed_ = true;
}

Status SettingsFile::Save() {
    if (!changed_) return Ok();
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::path(path_).parent_path();
    // An existing directory is not an error. Any failure to create one returns before the file is
    // touched.
    if (!directory.empty()) std::filesystem::create_directories(directory, error);
    if (error) return Error{error.message()};

    std::string text = "# Kestrove's settings, written by the program when they change in its menus.\n";
    // Lines come out in name order, since the map sorts them. Names this program never reads are
    // kept, but comments and damaged lines from the file read are not written back.
    for (const auto& [name, value] : values_) text += name + " = " + value + "\n";
    Status saved = WriteBytesAtomically(path_, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    // On failure changed_ stays set, so a later Save tries again.
    if (saved) changed_ = false;
    return saved;
}

}  // namespace kestrove
