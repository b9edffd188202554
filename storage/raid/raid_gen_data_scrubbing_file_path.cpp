// The data-scrubbing marker of a volume or array: "/.scrubbing" and the
// parts of its path joined with dots.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "raid_int.h"

// Builds the path of a marker file in the root folder from a volume or array path, and removes
// that marker. The path is split at slashes, empty parts are dropped and the rest are joined with
// dots, so "/volume1/data" becomes "/.scrubbing.volume1.data" and "/dev/md2" becomes
// "/.scrubbing.md2". Removal goes through the same builder, so both agree on the name.
int VEXARaidGenDataScrubbingFilePath(const char *szPath, char *buf, int cbBuf)
{
    if (!szPath || !buf || cbBuf <= 0) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    std::string marker = "/.scrubbing";
    std::string_view rest = szPath;
    bool first = true;
    bool any = false;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        // At the last part find() gives npos, and npos + 1 wraps to 0, so an unguarded substr
        // would return the same text and the loop would not end.
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty()) {
            continue;
        }
        any = true;
        // "/dev/md2" names its array, not the folder of devices.
        if (first && part.starts_with("dev")) {
            first = false;
            continue;
        }
        first = false;
        marker += '.';
        marker += part;
    }
    if (!any) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (!vlibc::FormatInto(buf, cbBuf, "%s", marker.c_str())) {
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}

int VEXARaidRemoveDataScrubbing(const char *szPath)
{
    if (!szPath) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    char marker[4095];
    if (VEXARaidGenDataScrubbingFilePath(szPath, marker, sizeof(marker)) != 0) {
        return -1;
    }
    struct stat st;
    // A link or folder at the name is left alone, and a missing marker still counts as success.
    if (lstat(marker, &st) == 0 && S_ISREG(st.st_mode)) {
        unlink(marker);
    }
    return 0;
}
