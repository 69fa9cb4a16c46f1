#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrove {

// The places the program's data (roms/ and data.uef) is looked for, in this order: the
// directory it runs in, the directory the program itself is in, $XDG_DATA_HOME/kestrove
// (~/.local/share/kestrove), and share/kestrove of the prefix it is installed under (found from
// the program's own directory, then the prefix it was built for). Each place once; the program's
// directory is left out when it is unknown (empty).
std::vector<std::string> DataDirectories(const std::string& programDirectory);

// `directory`/`name`, or `name` alone for the working directory ".".
std::string InDirectory(const std::string& directory, const std::string& name);

// The first of `directories` in which `name` exists; nothing when none has it.
std::optional<std::string> FindDataFile(const std::vector<std::string>& directories, const std::string& name);

}  // namespace kestrove
