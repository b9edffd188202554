// The per-disk block of a space, its blocks written to all its disks, and
// their erasing.
#include "vexa/sblock.h"
#include "vexa/space.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

int VEXASpaceBlockGet(const SPACE_INFO *pSpace, VEXA_BLOCK *pBlock)
{
    if (!pSpace || !pBlock) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (pSpace->deviceType == SPACE_DEVICE_DISK) {
        return VEXASpaceDiskBlockGet(pSpace->path, pBlock);
    }
    // The arrays of one space carry the same block; an array whose members
    // have lost theirs does not hide the next array's.
    for (const RAID_LIST *pNode = pSpace->pRaidList; pNode; pNode = pNode->pNext) {
        if (pNode->pInfo && VEXASpaceRaidBlockGet(pNode->pInfo, pBlock) == 1) {
            return 1;
        }
    }
    VEXASpaceBlockReset(pBlock);
    return 0;
}
