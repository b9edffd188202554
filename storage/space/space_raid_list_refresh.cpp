// The arrays of a space as the kernel runs them now.
#include <cstring>

#include "space_int.h"

RAID_LIST *VEXASpaceRaidListRefresh(const RAID_LIST *pList)
{
    RAID_LIST *pFresh = nullptr;
    for (const RAID_LIST *pNode = pList; pNode; pNode = pNode->pNext) {
        if (!pNode->pInfo) {
            continue;
        }
        RAID_INFO *pInfo = nullptr;
        if (VEXARaidInfoGet(pNode->pInfo->path, &pInfo) <= 0 || !pInfo) {
            // An array the kernel does not run (now) is no part of the space.
            continue;
        }
        // The kernel does not tell the UUID; the map does.
        std::memcpy(pInfo->uuid, pNode->pInfo->uuid, sizeof(pInfo->uuid));
        if (VEXARaidListPush(&pFresh, pInfo) != 0) {
            VEXARaidInfoFree(pInfo);
        }
    }
    if (pFresh) {
        // One holder so far; each record that shares the list adds one.
        pFresh->useCount = 1;
    }
    return pFresh;
}
