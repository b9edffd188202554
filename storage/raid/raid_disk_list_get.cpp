// The members of an array from its sysfs entries.
#include <glob.h>

#include "raid_int.h"

// Lists an array's members by matching the "dev-" entries of its sysfs folder and building a
// record from each. The caller receives the finished list and must free it; on failure its pointer
// is not set by this code.
int VEXARaidDiskListGet(const char *szPath, RAID_DISK **ppMembers)
{
    int minor = 0;
    if (!storage::internal::RaidReadArgsCheck(szPath, ppMembers, &minor)) {
        return -1;
    }
    char pattern[64];
    if (!vlibc::FormatInto(pattern, sizeof(pattern), "/sys/block/md%d/md/dev-*", minor)) {
        VLIBC_ERR(VEXA_ERR_RAID_BAD_PATH);
        return -1;
    }
    glob_t found{};
    // Releases the glob result on every return path below, the failing ones included.
    const vlibc::Owned<glob_t, globfree> foundOwner(&found);
    const int rc = glob(pattern, 0, nullptr, &found);
    // Has to be tested before the general failure, because an array without members is a success
    // with an empty list.
    if (rc == GLOB_NOMATCH) {
        *ppMembers = nullptr;
        return 0;
    }
    if (rc != 0) {
        VLIBC_LOG_DEBUG("failed to glob '%s', errno=%m", pattern);
        VLIBC_ERR(VEXA_ERR_RAID_KERNEL_CALL);
        return -1;
    }
    RAID_DISK *pList = nullptr;
    for (std::size_t i = 0; i < found.gl_pathc; ++i) {
        RAID_DISK *pDisk = nullptr;
        // An entry that cannot be read is skipped, so the list may be shorter than the matches.
        if (VEXARaidDiskCreate(found.gl_pathv[i], &pDisk) != 0) {
            VLIBC_LOG_DEBUG("Failed to create disk info from %s ,errno=0X%X", found.gl_pathv[i], VLIBCErrorCodeGet());
            continue;
        }
        VEXARaidDiskListPush(&pList, pDisk);
    }
    *ppMembers = pList;
    return 0;
}
