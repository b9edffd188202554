// The member disks of a space: the whole disks under its arrays, where
// their blocks live.
#include "vexa/disk.h"
#include "vexa/sblock.h"
#include "vexa/space.h"
#include "vlibc/log.h"

// Collects the disks behind a space into the caller's existing list: the space's own path for a
// single-disk space, otherwise the members of each array. Every path is first reduced to its whole
// disk. Returns the size of the list, including any entries it held on entry, or -1.
int VEXASpaceDiskEnum(const SPACE_INFO *pSpace, VLIBC_SZ_LIST **ppList)
{
    if (!pSpace || !ppList || !*ppList) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // False only when the push fails, which is why both callers report out of memory. A path that
    // cannot be reduced is logged and skipped.
    const auto add = [&](const char *szPath) {
        char disk[32] = "";
        if (VEXADiskPartitionNumRemove(szPath, disk, sizeof(disk)) != 0) {
            VLIBC_LOG("Bad disk path: %s", szPath);
            return true;
        }
        // Two partitions of one disk reduce to the same path, so the disk is listed once.
        if (VLIBCSzListFind(*ppList, disk) >= 0) {
            return true;
        }
        return VLIBCSzListPush(ppList, disk) >= 0;
    };
    if (pSpace->deviceType == SPACE_DEVICE_DISK) {
        if (!add(pSpace->path)) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
    } else {
        for (const RAID_LIST *pNode = pSpace->pRaidList; pNode; pNode = pNode->pNext) {
            for (const RAID_DISK *pDisk = pNode->pInfo ? pNode->pInfo->pDisks : nullptr; pDisk; pDisk = pDisk->pNext) {
                if (!add(pDisk->path)) {
                    VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
                    return -1;
                }
            }
        }
    }
    VLIBCSzListSort(*ppList, VLIBC_SZ_LIST_SORT_BYTE);
    return (*ppList)->count;
}
