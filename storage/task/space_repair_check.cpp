// Whether a repair may run: every entry's disks are free and fit the array
// they go to.
#include <cstring>

#include "task_int.h"

namespace {

// Walks the repair list and returns 1 when every entry passes, or 0 at the first that does not; an
// empty list passes. Disks for a new array are held to the limits of its RAID level. For an
// existing array, ArrayOfSpace finds the record by path and VEXASpaceIsRaidCanDo says whether it
// takes the task and how many disks.
RAID_INFO *ArrayOfSpace(const SPACE_INFO *pSpace, const char *szPath)
{
    for (const RAID_LIST *node = pSpace->pRaidList; node; node = node->pNext) {
        if (node->pInfo && szPath && std::strcmp(node->pInfo->path, szPath) == 0) {
            return node->pInfo;
        }
    }
    return nullptr;
}

} // namespace

int VEXASpaceRepairCheck(int task, const SPACE_TASK_REQUEST *pRequest)
{
    if (!pRequest || !pRequest->pSpace) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return 0;
    }
    const SPACE_INFO *pSpace = pRequest->pSpace;
    for (const SPACE_REPAIR_ENTRY *entry = pRequest->pRepairList; entry; entry = entry->pNext) {
        if (!entry->pDisks || !entry->pArray) {
            VLIBC_LOG("bad parameters");
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            return 0;
        }
        if (VEXASpaceDiskIsInUse(entry->pDisks) != 0) {
            VLIBC_LOG("stop repairing space, because 1 of disk is in used.");
            return 0;
        }
        if (entry->pArray->blNew) {
            // A new array takes the level of the space's first one.
            const RAID_INFO *first = pSpace->pRaidList ? pSpace->pRaidList->pInfo : nullptr;
            SPACE_CAN_DO limits{};
            VEXASpaceRaidDiskLimitGet(first ? first->level : 0, &limits);
            if (VEXASpaceDiskCheckLimit(entry->pDisks, &limits) != 0) {
                VLIBC_LOG("disk count does not meet specification.");
                return 0;
            }
            // The lookup below must be skipped, because it refuses an entry whose path matches no
            // array of the space.
            continue;
        }
        const RAID_INFO *pRaid = ArrayOfSpace(pSpace, entry->pArray->szArrayPath);
        SPACE_CAN_DO answer{};
        // The call also fills the limits for the count check below. For a repair of a degraded
        // array with four raid disks and three in sync, that is exactly one disk.
        if (!pRaid || VEXASpaceIsRaidCanDo(task, pRaid, &answer) != 1) {
            VLIBC_LOG("RAID [%s] can NOT be [%d]", entry->pArray->szArrayPath ? entry->pArray->szArrayPath : "", task);
            return 0;
        }
        if (VEXASpaceDiskCheckLimit(entry->pDisks, &answer) != 0) {
            VLIBC_LOG("disk size or count is not enough.");
            return 0;
        }
    }
    return 1;
}
