/*
 * Lists, in search order, the directories where the program's data may be kept, and finds a file
 * in the first one that holds it. FindDataFile joins each directory with the name through
 * InDirectory and tests whether the result exists.
 */
#include "app/DataFiles.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kestrove {

namespace {

constexpr char kDataDirectoryName[] = "kestrove";

}  // namespace

std::vector<std::string> DataDirectories(const std::string& programDirectory) {
    namespace fs = std::filesystem;
    std::vector<fs::path> places{"."};
    // An empty program directory is left out, along with its derived share directory below.
    if (!programDirectory.empty()) places.emplace_back(programDirectory);
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_DATA_HOME is to be ignored.
    if (dataHome && dataHome[0] == '/') places.push_back(fs::path(dataHome) / kDataDirectoryName);
    else if (home && home[0] == '/') places.push_back(fs::path(home) / ".local" / "share" / kDataDirectoryName);
    // lexically_normal turns "/usr/bin/../share" into "/usr/share/kestrove" for a program in
    // "/usr/bin".
    if (!programDirectory.empty())
        places.push_back((fs::path(programDirectory).parent_path() / "share" / kDataDirectoryName).lexically_normal());
    places.emplace_back(KESTROVE_INSTALL_DATADIR);

    std::vector<std::string> directories;
    for (const fs::path& place : places) {
        const std::string text = place.string();
        // Duplicates are compared as text, and each keeps its first position.
        if (std::find(directories.begin(), directories.end(), text) == directories.end()) directories.push_back(text);
    }
    return directories;
}

std::string InDirectory(const std::string& directory, const std::string& name) {
    return directory == "." ? name : (std::filesystem::path(directory) / name).string();
}

std::optional<std::string> FindDataFile(const std::vector<std::string>& directories, const std::string& name) {
    for (const std::string& directory : directories) {
        std::error_code error;
        const std::string path = InDirectory(directory, name);
        // An error while testing counts as absent, and the search moves on.
        if (std::filesystem::exists(path, error)) return path;
    }
    return std::nullopt;
}

}  // namespace kestrove
