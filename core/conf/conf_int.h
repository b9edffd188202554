// What the system settings functions share: the two files and the cached
// switches.
#pragma once

#include <cstddef>

namespace core::internal {

inline constexpr const char *kConfKeyReader = "/bin/get_key_value";

// One switch, asked at most once per process and never refreshed.
struct ConfSwitch {
    bool asked;
    int answer;
};

// Asks the key reader for the key of the platform defaults unless the
// switch was asked before. `cbLine` is the size of the buffer its first
// output line is read into; `logPopenFailure` logs a failed start.
int CachedSwitch(ConfSwitch *pSwitch, const char *szKey, std::size_t cbLine, bool logPopenFailure);

} // namespace core::internal
