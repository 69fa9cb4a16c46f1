/*
 * Gives the C library's wording for an errno value as an owned string.
 */
#include "core/Result.h"

#include <cstring>

namespace kestrove {

// Copies strerror's text at once, before a later strerror call can overwrite it.
std::string ErrnoReason(int error) { return std::strerror(error); }

}  // namespace kestrove
