// What the system settings functions share: the two files and the cached
// switches.
#pragma once

#include <cstddef>

inline constexpr const char *kVlibcConfInfoPath = "/etc/vexainfo.conf";
inline constexpr const char *kVlibcConfDefaultsPath = "/etc.defaults/vexainfo.conf";
inline constexpr const char *kVlibcConfKeyReader = "/bin/get_key_value";

// One switch, asked at most once per process and never refreshed.
struct VlibcConfSwitch {
    bool asked;
    int answer;
};

// Asks the key reader for the switch unless it was asked before. `cbLine`
// is the size of the buffer its first output line is read into;
// `logPopenFailure` logs a failed start.
int VlibcConfCachedSwitch(VlibcConfSwitch *pSwitch, const char *szCommand, std::size_t cbLine,
                          bool logPopenFailure);
