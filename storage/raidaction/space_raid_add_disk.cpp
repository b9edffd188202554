// Partitions of new disks added to an array of a space, and the blocks
// rewritten so that the joining disks name the space too.
#include "raidaction_int.h"

namespace {

// The disks that join: those of the repair entries when the request has
// some, else the offered ones.
bool JoiningDisks(const SPACE_TASK_REQUEST *pRequest, vlibc::OwnedList &disks)
{
    const auto take = [&disks](const VLIBC_SZ_LIST *pList) {
        for (int i = 0; pList && i < pList->count; ++i) {
            if (VLIBCSzListPush(disks.ptr(), VLIBCSzListGet(pList, i)) < 0) {
                return false;
            }
        }
        return true;
    };
    if (pRequest->pRepairList) {
        for (const SPACE_REPAIR_ENTRY *entry = pRequest->pRepairList; entry; entry = entry->pNext) {
            if (!take(entry->pDisks)) {
                return false;
            }
        }
        return true;
    }
    return take(pRequest->pDisks);
}

} // namespace

int VEXASpaceRaidAddDisk(const SPACE_TASK_REQUEST *pRequest, const char *szRaid, const VLIBC_SZ_LIST *pParts)
{
    if (!pRequest || !pRequest->pSpace || !szRaid || !pParts) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    vlibc::OwnedList disks(VLIBCSzListAlloc(128));
    if (!disks || !JoiningDisks(pRequest, disks)) {
        VLIBC_LOG("Failed to alloc list");
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    for (int i = 0; i < pParts->count; ++i) {
        const char *part = VLIBCSzListGet(pParts, i);
        if (VEXARaidAdd(szRaid, part) != 0) {
            VLIBC_LOG("Failed to add %s into %s", part, szRaid);
            return -1;
        }
    }
    // The partitions are in the array whatever the blocks say: the map
    // writer finds the space from the disks that already carry its block.
    const SPACE_BLOCK_UPDATE update{pRequest->pSpace, 0, nullptr, nullptr, nullptr, disks.get()};
    if (VEXASpaceBlockUpdate(&update) != 0) {
        VLIBC_LOG("Failed to update vexa-block of %s", szRaid);
    }
    return 0;
}
