// The device paths of every array the kernel knows.
#include <glob.h>

#include <cstdio>

#include "raid_int.h"

// Lists the md entries in sysfs, turns each name into a "/dev/mdN" path and appends those the
// kernel reports as running. The caller supplies the list, and paths added before a failure stay
// in it. No md entries at all is a success.
int VEXARaidPathEnum(VLIBC_SZ_LIST **ppSzList)
{
    if (!ppSzList || !*ppSzList) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    constexpr const char *kPattern = "/sys/block/md*";
    glob_t found{};
    // Taking ownership before the call frees the results on every return path.
    const vlibc::Owned<glob_t, globfree> foundOwner(&found);
    const int rc = glob(kPattern, 0, nullptr, &found);
    if (rc == GLOB_NOMATCH) {
        return 0;
    }
    if (rc != 0) {
        VLIBC_LOG_DEBUG("failed to glob '%s', errno=%m", kPattern);
        VLIBC_ERR(VEXA_ERR_RAID_KERNEL_CALL);
        return -1;
    }
    for (std::size_t i = 0; i < found.gl_pathc; ++i) {
        // Partitionable arrays (md_d0) have folders of their own here.
        int minor = -1;
        char tail = '\0';
        // The extra %c catches trailing text: "md2" converts one value and passes, "md2x" converts
        // two and "md_d0" none.
        if (std::sscanf(found.gl_pathv[i], "/sys/block/md%d%c", &minor, &tail) != 1 || minor < 0) {
            VLIBC_LOG_DEBUG("Failed to parse raid path %s, errno=%m", found.gl_pathv[i]);
            continue;
        }
        char path[32];
        if (!vlibc::FormatInto(path, sizeof(path), "/dev/md%d", minor)) {
            continue;
        }
        if (VEXARaidIsDetected(path) == 1 && VLIBCSzListPush(ppSzList, path) < 0) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
    }
    return 0;
}
