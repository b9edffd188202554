// What the store-path builders share: the working copy of a path and the
// shortening of a flat stream name.
#pragma once

#include <string>

#include "vexa/ea.h"
#include "vlibc/error_state.h"
#include "vlibc/log.h"

namespace shares::internal {

inline constexpr char kEaDirName[] = "@eaDir";
// The longest path the store builds, with its NUL.
inline constexpr std::size_t kEaPathMax = 4096;

// The path with one trailing '/' dropped.
std::string EaPathCopy(const char *szPath);

// The name (the text after the last '/', or all of it) cut to
// VEXA_EA_SHORT_NAME_MAX bytes with the tag that tells cut names apart and
// the extension kept; a shorter name is returned whole.
std::string EaShortName(const std::string &name);

} // namespace shares::internal
