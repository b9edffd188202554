// Whether an array is clean.
#include <cstring>

#include "raid_int.h"

// Returns 1 when the array_state attribute in sysfs begins with "clean", 0 for another state such
// as "active", and -1 when the path is bad or the attribute cannot be read.
int VEXARaidCheckActive(const char *szPath)
{
    int minor = 0;
    if (!storage::internal::RaidParseMdPath(szPath, &minor)) {
        VLIBC_LOG_DEBUG("invalide path %s, errno=%m", szPath ? szPath : "(null)");
        VLIBC_ERR(VEXA_ERR_RAID_BAD_PATH);
        return -1;
    }
    char path[64];
    if (!vlibc::FormatInto(path, sizeof(path), "/sys/block/md%d/md/array_state", minor)) {
        VLIBC_ERR(VEXA_ERR_RAID_BAD_PATH);
        return -1;
    }
    const vlibc::UniqueFile fp(std::fopen(path, "re"));
    if (!fp) {
        VLIBC_LOG_DEBUG("Failed to open %s, errno=%m", path);
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    char line[512] = "";
    if (!std::fgets(line, sizeof(line), fp.get())) {
        VLIBC_LOG_DEBUG("Fail to get result from [%s]", path);
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }
    // Comparing five characters leaves the newline that fgets keeps out of the match.
    return std::strncmp(line, "clean", 5) == 0 ? 1 : 0;
}
