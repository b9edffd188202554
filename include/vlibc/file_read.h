// The one read of a whole file into memory, as cat gives it.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace vlibc {

// The whole content of the file, every byte (NUL bytes too): nullopt when
// it cannot be opened or read, errno telling why. Nothing is recorded or
// logged: what a missing file means is the caller's to say.
std::optional<std::string> ReadFile(const char *path);

// The same for the rest of a stream the caller holds open (under a lock, or
// to rewrite it after): false, errno set, on a read error.
bool ReadFile(FILE *in, std::string *pText);

} // namespace vlibc
